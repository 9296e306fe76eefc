/*
 * Holds TimeLabel to the pixels of a plain QLabel given the same font, colour, alignment, size and
 * text. SideBySide puts one of each on its own Stage, a small coloured window, and difference()
 * turns two pictures of those windows into a message that is empty when they match. The tests run
 * through looks() and texts() with fresh drawings, repaints on screen, double density and
 * right-to-left layout. drawsGlyphsItself() tells whether TimeLabel did the drawing or left it to
 * QLabel, so a match cannot come from the wrong path unnoticed.
 */
#include "ui/TimeLabel.h"

#include "ui/Theme.h"

#include <QApplication>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QImage>
#include <QScreen>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace {

// The settings the time labels of the player views use.
struct Look {
    const char* name;
    QFont font;
    QColor colour;
    Qt::Alignment alignment;
    QSize size;
};

std::vector<Look> looks() {
    const QFont caption2 = Theme::font(Theme::TextStyle::caption2);
    const QFont caption = Theme::font(Theme::TextStyle::caption);
    const QFontMetrics small(caption2);
    // Wide enough for eight characters of hours, minutes and seconds, and never under 32, so the
    // box does not depend on the text being shown.
    const QSize barSize(std::max(32, small.horizontalAdvance(QStringLiteral("00:00:00"))), small.height());
    const QSize immersiveSize(44, QFontMetrics(caption).height());
    const QColor secondary = Theme::secondary(QApplication::palette());
    const QColor translucentWhite(255, 255, 255, 153);
    return {
        {"control bar elapsed", caption2, secondary, Qt::AlignRight | Qt::AlignVCenter, barSize},
        {"control bar length", caption2, secondary, Qt::AlignLeft | Qt::AlignVCenter, barSize},
        {"immersive elapsed", caption, translucentWhite, Qt::AlignRight | Qt::AlignVCenter, immersiveSize},
        {"immersive total", caption, translucentWhite, Qt::AlignLeft | Qt::AlignVCenter, immersiveSize},
        {"centred, top", caption, Qt::black, Qt::AlignHCenter | Qt::AlignTop, QSize(60, 30)},
        {"bottom", caption2, QColor(200, 30, 30), Qt::AlignLeft | Qt::AlignBottom, QSize(50, 25)},
        // Texts wider and taller than the label: QLabel clips them to itself.
        {"too small", caption, Qt::black, Qt::AlignHCenter | Qt::AlignVCenter, QSize(17, 7)},
    };
}

const QStringList& texts() {
    // Static because the function hands out a reference, which has to outlive the call.
    static const QStringList list = {"0:00", "0:01", "1:23",  "-5:37",   "10:59",   "59:59",   "7:07",
                                     "4:44", "6:46", "-0:00", "1:02:03", "9:58:17", "-1:11:11"};
    return list;
}

// A label on a coloured window, as the player views show them.
class Stage {
public:
    Stage(QLabel* label, const Look& look) {
        window_.setAutoFillBackground(true);
        QPalette back = window_.palette();
        back.setColor(QPalette::Window, QColor(40, 70, 110));
        window_.setPalette(back);
        auto* row = new QHBoxLayout(&window_);
        row->setContentsMargins(7, 5, 7, 5);
        // The window becomes the label's parent and deletes it, which is why callers pass a bare
        // new and never delete.
        label->setParent(&window_);
        label->setTextFormat(Qt::PlainText);
        label->setFont(look.font);
        QPalette palette = label->palette();
        // WindowText is the palette role a QLabel takes its text colour from.
        palette.setColor(QPalette::WindowText, look.colour);
        label->setPalette(palette);
        label->setAlignment(look.alignment);
        // Fixed, so the layout cannot size the two labels by their own size hints; both get the
        // same box even where the text does not fit.
        label->setFixedSize(look.size);
        row->addWidget(label);
    }

    void show() {
        window_.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window_));
        // Lets paints still queued after the window is exposed run before anything is grabbed.
        QApplication::processEvents();
    }

    // What the window's backing store holds after the label's own repaints.
    QImage shown() const { return window_.screen()->grabWindow(window_.winId()).toImage(); }
    // Renders the widgets anew, so it works without show() but cannot reveal a missed repaint;
    // shown() is for that.
    QImage drawn() { return window_.grab().toImage(); }
    // The window drawn at twice the density, as on a high-density screen.
    QImage drawnDense() {
        // Twice the pixels at a ratio of 2 keep the logical size equal to the window's, so the
        // layout is the same and only the glyphs get denser.
        QImage image(window_.size() * 2, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(2);
        // A new QImage holds undefined pixels, and any that the render left alone would differ at
        // random.
        image.fill(Qt::transparent);
        window_.render(&image);
        return image;
    }
    void setLayoutDirection(Qt::LayoutDirection direction) { window_.setLayoutDirection(direction); }

private:
    QWidget window_;
};

// A QLabel and a TimeLabel of the same look, each on a window of its own.
struct SideBySide {
    explicit SideBySide(const Look& look) : expected(plain, look), actual(time, look) {}
    void setText(const QString& text) {
        plain->setText(text);
        time->setText(text);
    }

    // The labels must stay declared above the stages: members are initialised in this order, and
    // each Stage constructor uses its label at once.
    QLabel* plain = new QLabel;
    TimeLabel* time = new TimeLabel;
    Stage expected;
    Stage actual;
};

// Where two drawings differ, for a failure message that says more than "not equal".
std::string difference(const QImage& a, const QImage& b) {
    if (a.size() != b.size()) {
        return "sizes differ";
    }
    QRect box;
    int count = 0;
    // One common format, so that only colours are compared and not how each picture stores them.
    const QImage x = a.convertToFormat(QImage::Format_ARGB32);
    const QImage y = b.convertToFormat(QImage::Format_ARGB32);
    for (int row = 0; row < x.height(); ++row) {
        for (int col = 0; col < x.width(); ++col) {
            if (x.pixel(col, row) != y.pixel(col, row)) {
                ++count;
                // Grows the box to take in this pixel: differences at (3,2) and (5,2) end as "2
                // pixels differ within 3,2 3x1".
                box |= QRect(col, row, 1, 1);
            }
        }
    }
    if (count == 0) {
        return {};
    }
    return std::to_string(count) + " pixels differ within " + std::to_string(box.x()) + "," +
           std::to_string(box.y()) + " " + std::to_string(box.width()) + "x" + std::to_string(box.height());
}

} // namespace

TEST(TimeLabelGuiTest, DrawsThePixelsOfAQLabelWithTheSameFontColourAndAlignment) {
    for (const Look& look : looks()) {
        // The same window with no text, to prove below that something was drawn; two empty labels
        // would match as well.
        Stage empty(new QLabel, look);
        const QImage blank = empty.drawn();
        for (const QString& text : texts()) {
            SCOPED_TRACE(std::string(look.name) + " / " + text.toStdString());
            SideBySide pair(look);
            pair.setText(text);
            // Without this, a TimeLabel that left the text to QLabel would pass the comparison
            // without testing its own drawing.
            EXPECT_TRUE(pair.time->drawsGlyphsItself());
            const QImage drawn = pair.actual.drawn();
            EXPECT_EQ(difference(drawn, pair.expected.drawn()), "");
            EXPECT_NE(drawn, blank) << "the text is drawn";
        }
    }
}

TEST(TimeLabelGuiTest, ATextChangeRepaintsTheLabelAsAQLabelWouldShowIt) {
    for (const Look& look : looks()) {
        SCOPED_TRACE(look.name);
        // Kept for all the texts, so each change must also erase the one before: digits left from
        // "59:59" around "7:07" would show as a difference.
        SideBySide pair(look);
        pair.expected.show();
        pair.actual.show();
        for (const QString& text : texts()) {
            SCOPED_TRACE(text.toStdString());
            pair.setText(text);
            // setText only schedules a repaint; it has to run before the screen is read.
            QApplication::processEvents();
            EXPECT_EQ(difference(pair.actual.shown(), pair.expected.shown()), "");
        }
    }
}

TEST(TimeLabelGuiTest, DrawsAsAQLabelInARightToLeftLayoutAndAtTwiceTheDensity) {
    for (const Look& look : looks()) {
        SCOPED_TRACE(look.name);
        SideBySide pair(look);
        pair.setText(QStringLiteral("-5:37"));
        EXPECT_EQ(difference(pair.actual.drawnDense(), pair.expected.drawnDense()), "");
        // The direction passes down to the label, where left and right alignment swap sides, so a
        // right-aligned time is now expected at the left.
        pair.expected.setLayoutDirection(Qt::RightToLeft);
        pair.actual.setLayoutDirection(Qt::RightToLeft);
        EXPECT_EQ(difference(pair.actual.drawn(), pair.expected.drawn()), "");
    }
}

TEST(TimeLabelGuiTest, LeavesTextsItCannotPlaceExactlyToQLabel) {
    // A copy, because the vector from looks() is gone after this statement.
    const Look look = looks().front();
    struct Case {
        const char* name;
        QString text;
        // Takes a QLabel so that the same change can be made to both labels.
        std::function<void(QLabel*)> setUp;
    };
    const std::vector<Case> cases = {
        {"letters", QStringLiteral("Live"), [](QLabel*) {}},
        {"empty", QString(), [](QLabel*) {}},
        {"rich text", QStringLiteral("<b>1:23</b>"), [](QLabel* l) { l->setTextFormat(Qt::RichText); }},
        {"margin", QStringLiteral("1:23"), [](QLabel* l) { l->setMargin(2); }},
        {"indent", QStringLiteral("1:23"), [](QLabel* l) { l->setIndent(4); }},
        {"frame", QStringLiteral("1:23"), [](QLabel* l) { l->setFrameShape(QFrame::Box); }},
        {"disabled", QStringLiteral("1:23"), [](QLabel* l) { l->setEnabled(false); }},
        {"underlined", QStringLiteral("1:23"),
         [](QLabel* l) {
             QFont f = l->font();
             f.setUnderline(true);
             l->setFont(f);
         }},
        {"style sheet", QStringLiteral("1:23"),
         [](QLabel* l) { l->setStyleSheet("QLabel { color: red; }"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SideBySide pair(look);
        // Runs after Stage has applied the look, so a case can override it, as rich text does with
        // the plain format set there.
        c.setUp(pair.plain);
        c.setUp(pair.time);
        pair.setText(c.text);
        EXPECT_FALSE(pair.time->drawsGlyphsItself());
        // Leaving the text to QLabel must still give the same picture.
        EXPECT_EQ(difference(pair.actual.drawn(), pair.expected.drawn()), "");
    }
}
