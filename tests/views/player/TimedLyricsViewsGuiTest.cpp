// The panel's and the immersive window's lyrics views over the same texts and positions.
#include "views/player/ImmersiveLyricsContent.h"
#include "views/player/SyncedLyricsView.h"

#include "support/Polling.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

using Kind = LyricsRows::Kind;

QString manyLines(int count, double step = 2.0) {
    QString text;
    for (int i = 0; i < count; ++i) {
        const double t = i * step + 1;
        text += QStringLiteral("[%1:%2.00] line %3\n")
                    .arg(static_cast<int>(t) / 60, 2, 10, QLatin1Char('0'))
                    .arg(static_cast<int>(t) % 60, 2, 10, QLatin1Char('0'))
                    .arg(i);
    }
    return text;
}

// A lyrics view in a scroll area of its own, as its hosts place it.
template <class View> struct Hosted {
    QScrollArea area;
    // The scroll area takes ownership in setWidget and deletes the view with itself, so the plain
    // pointer must not be deleted here.
    View* view = new View;

    Hosted() {
        area.setWidgetResizable(true);
        area.setWidget(view);
        // Kept low so that a long text overflows and the scroll bar has a range to move in.
        area.resize(280, 200);
        area.show();
        // Delivers the show and layout events, so that tests start from a view that has its real
        // size.
        QApplication::processEvents();
    }
};

std::vector<Kind> kinds(const TimedLyricsView& view) {
    std::vector<Kind> out;
    for (int i = 0; i < view.rows()->rowCount(); ++i) {
        out.push_back(view.rows()->rowKind(i));
    }
    return out;
}

TEST(TimedLyricsViewsGuiTest, BothViewsReadTheSameLinesAndFindTheSameCurrentLine) {
    // The texts cover unsorted lines with a shared time, fractions of one to three digits, too few
    // timed lines to be synced, and no text at all.
    const QStringList texts = {
        QStringLiteral("[00:09.00] c\n[00:01.00] a\nplain\n[00:05.00] b1\n[00:05.00] b2\n[ar:x]"),
        QStringLiteral("[00:01.5] tenths\n[00:02.25] hundredths\n[00:03.125] thousandths"),
        QStringLiteral("[00:01.00] a\n[00:02.00] b\nplain"),
        QString(),
    };
    for (const QString& text : texts) {
        SyncedLyricsView panel;
        ImmersiveLyricsContent immersive;
        panel.setLyrics(text);
        immersive.setLyrics(text);
        ASSERT_EQ(panel.isSynced(), immersive.isSynced()) << text.toStdString();
        // Fatal because the loop below indexes both lists by the size of the first.
        ASSERT_EQ(panel.parsedLines().size(), immersive.parsedLines().size());
        for (qsizetype i = 0; i < panel.parsedLines().size(); ++i) {
            EXPECT_EQ(panel.parsedLines()[i].text, immersive.parsedLines()[i].text);
            EXPECT_DOUBLE_EQ(panel.parsedLines()[i].time, immersive.parsedLines()[i].time);
        }
        // The positions include exact starts such as 1.5 and 3.125, one just short of a start
        // (8.999), and ones before the first and after the last line.
        for (double t : {0.0, 1.0, 1.5, 2.0, 3.125, 5.0, 8.999, 9.0, 500.0}) {
            panel.setCurrentTime(t);
            immersive.setCurrentTime(t);
            EXPECT_EQ(panel.currentLineIndex(), immersive.currentLineIndex()) << t;
            if (panel.isSynced()) {
                EXPECT_EQ(kinds(panel), kinds(immersive)) << t;
            }
        }
    }
}

TEST(TimedLyricsViewsGuiTest, RowsAreStyledByTheirPlaceAgainstTheCurrentLine) {
    Hosted<SyncedLyricsView> panel;
    panel.view->setLyrics(QStringLiteral("[00:10.00] a\n[00:20.00] b\n[00:30.00] c\n[00:40.00] d"));
    struct Case {
        double time;
        std::vector<Kind> kinds;
    };
    // The cases run in order on one view, so each also tests the step from the case before it. At
    // 25 s line b (20 s) has begun and c (30 s) has not, which makes row 1 current, row 0 before
    // and the rest after.
    const Case cases[] = {
        {0, {Kind::after, Kind::after, Kind::after, Kind::after}},
        {10, {Kind::current, Kind::after, Kind::after, Kind::after}},
        {25, {Kind::before, Kind::current, Kind::after, Kind::after}},
        {99, {Kind::before, Kind::before, Kind::before, Kind::current}},
        {5, {Kind::after, Kind::after, Kind::after, Kind::after}}, // sought back before the first line
    };
    for (const Case& c : cases) {
        panel.view->setCurrentTime(c.time);
        EXPECT_EQ(kinds(*panel.view), c.kinds) << c.time;
    }
    // Each view draws its rows in its own look.
    panel.view->setCurrentTime(25);
    panel.view->rows()->finishAnimation();
    const LyricsRowStyle& current = panel.view->rows()->targetStyle(1);
    EXPECT_EQ(current.pixelSize, 16);
    EXPECT_EQ(current.weight, QFont::DemiBold);
    // At 25 s row 0 is before the current line and row 2 after it. In the panel the lines to come
    // are the fainter ones, at 0.6 of the opacity of those already sung; in the immersive view
    // below it is the other way round, 0.3 before and 0.5 after.
    EXPECT_NEAR(panel.view->rows()->targetStyle(2).colour.alphaF(),
                panel.view->rows()->targetStyle(0).colour.alphaF() * 0.6, 0.01);

    ImmersiveLyricsContent immersive;
    immersive.setLyrics(panel.view->lyrics());
    immersive.setCurrentTime(25);
    EXPECT_EQ(immersive.rows()->targetStyle(1).pixelSize, 22);
    EXPECT_EQ(immersive.rows()->targetStyle(1).weight, QFont::Bold);
    EXPECT_EQ(immersive.rows()->targetStyle(1).colour, QColor(Qt::white));
    EXPECT_NEAR(immersive.rows()->targetStyle(0).colour.alphaF(), 0.3, 0.01);
    EXPECT_NEAR(immersive.rows()->targetStyle(2).colour.alphaF(), 0.5, 0.01);
    EXPECT_EQ(immersive.rows()->targetStyle(2).pixelSize, 17);
}

TEST(TimedLyricsViewsGuiTest, TextsWithFewerThanThreeTimedLinesAreShownAsTheyStandAsPlainText) {
    // Only two lines are timed, one short of the three that make a text synced. The markup is
    // there because a QLabel left to detect the format itself could render it instead of showing
    // the characters.
    const QString text = QStringLiteral("[00:01.00] <b>bold?</b>\nplain words\n[00:02.00] <img src=x>");
    SyncedLyricsView panel;
    ImmersiveLyricsContent immersive;
    for (TimedLyricsView* view : {static_cast<TimedLyricsView*>(&panel), static_cast<TimedLyricsView*>(&immersive)}) {
        view->setLyrics(text);
        EXPECT_FALSE(view->isSynced());
        EXPECT_EQ(view->plainLabel()->text(), text);
        EXPECT_EQ(view->plainLabel()->textFormat(), Qt::PlainText);
        // The views are never shown, so isVisible would be false for the label and the rows alike;
        // isHidden still tells them apart.
        EXPECT_FALSE(view->plainLabel()->isHidden());
        EXPECT_TRUE(view->rows()->isHidden());
    }
}

TEST(TimedLyricsViewsGuiTest, APositionUpdateRestylesOnlyTheRowsThatChangedAndNeverParses) {
    Hosted<SyncedLyricsView> panel;
    panel.view->setLyrics(manyLines(200));
    ASSERT_EQ(panel.view->rows()->rowCount(), 200);
    panel.view->setCurrentTime(100.5);
    panel.view->rows()->finishAnimation();
    // Each parse hands out new ids, so an unchanged id of the first line shows that the text was
    // not parsed again.
    const QUuid firstId = panel.view->parsedLines().first().id;
    (void)panel.view->rows()->takeLayoutCount();

    panel.view->setCurrentTime(101); // the same line
    panel.view->setCurrentTime(103); // the next line
    panel.view->rows()->finishAnimation();
    EXPECT_LE(panel.view->rows()->takeLayoutCount(), 4); // two rows, at most twice each
    EXPECT_EQ(panel.view->parsedLines().first().id, firstId);
    panel.view->setLyrics(panel.view->lyrics()); // the same text again is no new parse
    EXPECT_EQ(panel.view->parsedLines().first().id, firstId);
    panel.view->setLyrics(manyLines(200, 3.0));
    EXPECT_NE(panel.view->parsedLines().first().id, firstId);
}

TEST(TimedLyricsViewsGuiTest, ANewCurrentLineIsScrolledToTheMiddleButNotOnFirstSight) {
    Hosted<SyncedLyricsView> panel;
    panel.view->setLyrics(manyLines(60));
    // Second 0 lies before the first line at 1 s, so there is no current line to scroll to yet.
    panel.view->setCurrentTime(0);
    Polling::runFor(50);
    EXPECT_EQ(panel.view->lastScrolledRow(), std::nullopt);
    QScrollBar* bar = panel.area.verticalScrollBar();
    // If all rows fitted the area the bar could not move, and the checks of its position below
    // would prove nothing.
    ASSERT_GT(bar->maximum(), 0);

    panel.view->setCurrentTime(61); // line 30
    // Runs the event loop for longer than the scroll lasts, so that the bar has come to rest
    // before its value is read.
    Polling::runFor(TimedLyricsView::scrollDurationMs + 150);
    EXPECT_EQ(panel.view->lastScrolledRow(), 30);
    const QRect row = panel.view->rows()->rowRect(30);
    // mapTo gives the row's centre within the whole view, and taking off the bar's value turns
    // that into a height within the visible part. A centre at 900 with the bar at 800 stands 100
    // below the top, the middle of a viewport 200 high.
    const int centre = panel.view->rows()->mapTo(panel.view, row.center()).y() - bar->value();
    EXPECT_NEAR(centre, panel.area.viewport()->height() / 2, row.height());

    const int before = bar->value();
    panel.view->setCurrentTime(0); // back before the first line: no highlight, no scroll
    Polling::runFor(TimedLyricsView::scrollDurationMs + 100);
    EXPECT_EQ(panel.view->currentLineIndex(), std::nullopt);
    EXPECT_EQ(bar->value(), before);
}

// Between the host's position updates (half a second apart) the view picks out the next line
// itself when its time is heard, at the clock's rate; never before.
TEST(TimedLyricsViewsGuiTest, WhilePlayingEachLineIsPickedOutWhenItsTimeIsReached) {
    // The aim is 30 ms; a loaded machine's event loop adds to it.
    constexpr double kLateLimitSeconds = 0.150;
    for (const double rate : {1.0, 1.5, 0.75}) {
        SCOPED_TRACE(testing::Message() << "rate " << rate);
        Hosted<SyncedLyricsView> panel;
        panel.view->setLyrics(QStringLiteral("[00:00.30] a\n[00:00.60] b\n[00:00.90] c\n[00:01.20] d"));
        QElapsedTimer elapsed;
        elapsed.start();
        // The playing position is simulated as wall time multiplied by the rate: at 1.5 the line
        // at 0.30 s is due after 0.2 s of real time.
        auto position = [&] { return static_cast<double>(elapsed.nsecsElapsed()) / 1e9 * rate; };
        panel.view->setClock({position, [rate] { return rate; }});
        panel.view->setPlaying(true);
        panel.view->setCurrentTime(position()); // the host's one update
        std::vector<double> changedAt;
        std::optional<int> shown = panel.view->currentLineIndex();
        // The loop gives the view no further positions, so each change seen here comes from its
        // own waiting. The last line is due at 1.20 s, and the bound of 2.0 ends the loop if one
        // never changes.
        while (changedAt.size() < 4 && position() < 2.0) {
            Polling::awaitEvents(1);
            if (panel.view->currentLineIndex() != shown) {
                shown = panel.view->currentLineIndex();
                changedAt.push_back(position());
                EXPECT_EQ(shown, static_cast<int>(changedAt.size()) - 1);
            }
        }
        ASSERT_EQ(changedAt.size(), 4u);
        for (std::size_t i = 0; i < changedAt.size(); ++i) {
            const double due = 0.3 * static_cast<double>(i + 1);
            EXPECT_GE(changedAt[i], due) << "line " << i;
            // The lateness is measured in track seconds, and dividing by the rate turns it into
            // real time: 0.15 s of the track at rate 1.5 is 0.1 s late.
            EXPECT_LE((changedAt[i] - due) / rate, kLateLimitSeconds) << "line " << i;
        }
        EXPECT_FALSE(panel.view->isWaitingForNextLine()) << "after the last line nothing is due";
    }
}

TEST(TimedLyricsViewsGuiTest, NothingIsWaitedForWhilePausedHiddenOrWithoutAClock) {
    Hosted<SyncedLyricsView> panel;
    panel.view->setLyrics(manyLines(10));
    // The clock given to the view below reads this variable, so time stands still until the test
    // moves it.
    double now = 0;
    panel.view->setPlaying(true);
    panel.view->setCurrentTime(0);
    EXPECT_FALSE(panel.view->isWaitingForNextLine()) << "no clock";
    panel.view->setClock({[&] { return now; }, [] { return 1.0; }});
    // Setting the clock on a view that is already playing starts the wait at once, with no new
    // position from the host.
    EXPECT_TRUE(panel.view->isWaitingForNextLine());
    panel.view->setPlaying(false);
    EXPECT_FALSE(panel.view->isWaitingForNextLine());
    panel.view->setPlaying(true);
    panel.area.hide();
    EXPECT_FALSE(panel.view->isWaitingForNextLine());
    now = 3.5; // played on while hidden: shown again, the view catches up at once
    panel.area.show();
    QApplication::processEvents();
    EXPECT_EQ(panel.view->currentLineIndex(), 1);
    EXPECT_TRUE(panel.view->isWaitingForNextLine());
}

} // namespace
