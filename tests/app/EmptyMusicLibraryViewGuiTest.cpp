/*
 * Checks the page shown for an empty library: its content in both contexts, the folder panels its
 * button opens, and the pulse of its symbol. Some tests build the view alone, others take it from
 * a whole window's content view, because the pulse depends on whether the window can be seen. The
 * fades are measured from the symbol's own pixmap: densestPixel picks one point on the full
 * picture, and later frames are compared at that same point. Window changes are followed by
 * processEvents, so that the view has had its events before isPulsing is read.
 */
#include "WindowFixture.h"

#include "app/EmptyMusicLibraryView.h"
#include "library/views/AddFolderPanel.h"
#include "ui/Symbols.h"

#include <QGraphicsEffect>
#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QTimeLine>

#include <gtest/gtest.h>

namespace {

// The symbol's most opaque pixel, where a fade shows best.
QPoint densestPixel(const QImage& image) {
    // The search starts at the top left pixel and moves only to a strictly more opaque one, so the
    // first of several equals wins and a fully transparent picture gives (0, 0).
    QPoint densest;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(image.pixel(x, y)) > qAlpha(image.pixel(densest))) {
                densest = {x, y};
            }
        }
    }
    return densest;
}

// Sorting makes the lists of two views comparable whatever order their labels are found in. Labels
// without text, such as one that holds only a picture, are left out.
QStringList texts(const QWidget& view) {
    QStringList result;
    for (const QLabel* label : view.findChildren<QLabel*>()) {
        if (!label->text().isEmpty()) {
            result << label->text();
        }
    }
    result.sort();
    return result;
}

} // namespace

TEST(EmptyMusicLibraryViewGuiTest, BothContextsShowTheSameContentAtTheirOwnSizes) {
    using Context = EmptyMusicLibraryView::EmptyStateContext;
    struct Case {
        Context context;
        int spacing;
        int circle;
        int symbol;
        int titlePixels;
    };
    const Case cases[] = {{Context::mainWindow, 24, 144, 80, 26}, {Context::settings, 20, 108, 60, 17}};
    WindowFixture f;
    QStringList firstTexts;
    // Each pass builds and drops its own view. The first stores its texts and the second must
    // match them, so only the sizes in the table may differ between contexts.
    for (const Case& c : cases) {
        EmptyMusicLibraryView view(c.context, f.services().scanner);
        view.show();
        EXPECT_EQ(view.layout()->spacing(), c.spacing);
        EXPECT_EQ(view.findChild<QLabel*>("iconCircle")->size(), QSize(c.circle, c.circle));
        auto* symbol = view.findChild<QLabel*>("symbol");
        EXPECT_EQ(Symbols::symbolName(symbol), "folder.badge.plus");
        EXPECT_EQ(symbol->pixmap().size(), QSize(c.symbol, c.symbol));
        auto* title = view.findChild<QLabel*>("title");
        EXPECT_EQ(title->text(), "No Music Added Yet");
        EXPECT_EQ(title->font().pixelSize(), c.titlePixels);
        auto* button = view.findChild<QPushButton*>("addMusicFolder");
        EXPECT_EQ(button->text(), "Add Music Folder");
        EXPECT_EQ(Symbols::symbolName(button), "plus.circle.fill");
        // The pulse runs while it is shown.
        EXPECT_TRUE(view.isPulsing());
        if (firstTexts.isEmpty()) {
            firstTexts = texts(view);
        } else {
            EXPECT_EQ(texts(view), firstTexts);
        }
    }
    EXPECT_TRUE(firstTexts.contains("You can also drag and drop folders into the window"));
    EXPECT_TRUE(firstTexts.contains("Supported formats: FLAC, ALAC, WAV, AIFF, MP3, AAC, OGG, WMA, DSD"));
    EXPECT_EQ(f.scannerUses, 0); // showing it asks the scanner nothing
}

TEST(EmptyMusicLibraryViewGuiTest, TheButtonOpensAPanelPerPressWithoutBlocking) {
    WindowFixture f;
    auto window = f.window();
    auto* button = window->contentView()->placeholder()->findChild<QPushButton*>("addMusicFolder");
    button->click();
    button->click(); // returns at once: a second panel
    // The search goes through the window's whole tree of children, so the panels count wherever
    // below the window they are parented. The assertion stops the test before panels[0] and
    // panels[1] are read from a shorter list.
    QList<AddFolderPanel*> panels = window->findChildren<AddFolderPanel*>();
    ASSERT_EQ(panels.size(), 2);
    for (AddFolderPanel* panel : panels) {
        EXPECT_TRUE(panel->isVisible());
        EXPECT_TRUE(panel->testOption(QFileDialog::DontUseNativeDialog));
        EXPECT_EQ(panel->fileMode(), QFileDialog::Directory);
        EXPECT_EQ(panel->labelText(QFileDialog::Accept), "Add Music Folder");
        EXPECT_EQ(panel->windowTitle(), "Select folders containing your music collection");
    }
    // Cancelled: nothing changes.
    panels[0]->reject();
    EXPECT_EQ(f.count("library_paths"), "0");
    // Confirmed: its folder is added and scanned.
    const QString folder = f.musicFolder("picked");
    // The panel is first moved to the parent directory, so that the new folder can be selected as
    // an entry in it.
    panels[1]->setDirectory(f.dir.path());
    panels[1]->selectFile(folder);
    // QFileDialog declares accept as protected, while QDialog has it public. The cast only gets
    // past the access check: the call is virtual and still runs the panel's own accept.
    static_cast<QDialog*>(panels[1])->accept();
    EXPECT_EQ(f.library.scalar("SELECT path FROM library_paths"), folder);
    // The row in library_paths is there as soon as the panel is accepted, but the tracks come from
    // the scan, so the test waits for that and then polls for the one track.
    f.scanner->waitForScans();
    EXPECT_TRUE(Polling::until([&] { return f.count("tracks") == "1"; }));
}

TEST(EmptyMusicLibraryViewGuiTest, ThePulseRunsSlowlyAndOnlyWhileItCanBeSeen) {
    WindowFixture f;
    auto window = f.window();
    window->show();
    QApplication::processEvents();
    EmptyMusicLibraryView* view = window->contentView()->placeholder();
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->isPulsing());
    // A slow fade at a modest frame rate: no more than about ten frames a second.
    EXPECT_GE(view->findChild<QTimeLine*>("pulse")->updateInterval(), 100);

    // Minimising and hiding are tried apart because Qt still reports a minimised window as
    // visible: a pulse that went by isVisible alone would pass the second check and fail this one.
    window->showMinimized();
    QApplication::processEvents();
    EXPECT_FALSE(view->isPulsing()) << "minimised";
    window->showNormal();
    QApplication::processEvents();
    EXPECT_TRUE(view->isPulsing());
    window->hide();
    QApplication::processEvents();
    EXPECT_FALSE(view->isPulsing()) << "hidden";
    window->show();
    QApplication::processEvents();
    EXPECT_TRUE(view->isPulsing());
}

// The symbol breathes from full opacity to 0.45 and back; the frames are its own picture faded, so
// a frame repaints the symbol alone (no opacity effect over the page behind it).
TEST(EmptyMusicLibraryViewGuiTest, ThePulseFadesTheSymbolToAboutHalfAndBack) {
    WindowFixture f;
    EmptyMusicLibraryView view(EmptyMusicLibraryView::EmptyStateContext::mainWindow, f.services().scanner);
    view.show();
    auto* symbol = view.findChild<QLabel*>("symbol");
    auto* pulse = view.findChild<QTimeLine*>("pulse");
    EXPECT_EQ(symbol->graphicsEffect(), nullptr);
    // The reference picture is taken before the time line is moved by hand, so every step below is
    // measured against full opacity.
    const QImage full = symbol->pixmap().toImage();
    const QPoint densest = densestPixel(full);
    // Kept as a double so that the ratio below is not cut to a whole number.
    const double fullAlpha = qAlpha(full.pixel(densest));
    // With an alpha above 200, the tolerance of 0.02 is worth more than four alpha levels, so
    // rounding in the faded picture cannot fail a step.
    ASSERT_GT(fullAlpha, 200);
    struct Step {
        int milliseconds;
        double opacity;
    };
    // The fade spans 0.55, so halfway down and halfway up both give 1 - 0.275 = 0.725. The last
    // step pins the shape of the curve: at 1875 ms a straight line would have reached 0.45 + 0.55
    // × 0.875 = 0.931, while a cosine curve gives 0.979, which is within the tolerance of 0.98.
    for (const Step step : {Step{500, 0.725}, Step{1000, 0.45}, Step{1500, 0.725}, Step{1875, 0.98}}) {
        pulse->setCurrentTime(step.milliseconds);
        const QImage shown = symbol->pixmap().toImage();
        EXPECT_EQ(shown.size(), full.size());
        EXPECT_NEAR(qAlpha(shown.pixel(densest)) / fullAlpha, step.opacity, 0.02)
            << step.milliseconds << " ms";
    }
}

// A screen left alone must idle: the symbol breathes a few times each time it comes into sight,
// then rests at full opacity until it is seen again.
TEST(EmptyMusicLibraryViewGuiTest, ThePulseRestsAfterAFewBreathsUntilSeenAgain) {
    WindowFixture f;
    auto window = f.window();
    EmptyMusicLibraryView* view = window->contentView()->placeholder();
    ASSERT_NE(view, nullptr);
    auto* symbol = view->findChild<QLabel*>("symbol");
    auto* pulse = view->findChild<QTimeLine*>("pulse");
    // Taken before the window is shown, so it is the symbol at rest that later pictures must
    // equal.
    const QImage full = symbol->pixmap().toImage();
    const QPoint densest = densestPixel(full);
    const int fullAlpha = qAlpha(full.pixel(densest));
    ASSERT_GT(fullAlpha, 200);

    // A breath is counted each time the shown symbol sinks below two-thirds of its opacity.
    int breaths = 0;
    bool faint = false;
    QObject::connect(pulse, &QTimeLine::valueChanged, view, [&] {
        // Only the step from clear to faint adds a breath, so the many frames spent below the
        // limit count once. With a full alpha of 255 the limit is 170 and the lowest point, at
        // 0.45, is about 115, so each breath crosses it.
        const bool nowFaint = qAlpha(symbol->pixmap().toImage().pixel(densest)) < fullAlpha * 2 / 3;
        breaths += nowFaint && !faint ? 1 : 0;
        faint = nowFaint;
    });
    // Expects a round that has just begun and counts it from zero. The flag faint needs no reset,
    // since each new value of the time line overwrites it.
    const auto breatheUntilRest = [&] {
        breaths = 0;
        EXPECT_TRUE(view->isPulsing());
        EXPECT_TRUE(Polling::until([&] { return !view->isPulsing(); }, 30'000, 10)) << "still breathing";
        EXPECT_EQ(breaths, EmptyMusicLibraryView::breathsBeforeRest);
        EXPECT_EQ(symbol->pixmap().toImage(), full) << "rests at full opacity";
        EXPECT_EQ(pulse->state(), QTimeLine::NotRunning) << "no timer left running";
    };

    window->show();
    QApplication::processEvents();
    breatheUntilRest();

    // Out of sight, at rest or mid-breath, nothing moves; back in sight, a fresh round of breaths.
    for (const bool minimise : {false, true}) {
        const auto outOfSight = [&] {
            if (minimise) {
                window->showMinimized();
            } else {
                window->hide();
            }
            QApplication::processEvents();
        };
        outOfSight();
        // showNormal brings back a hidden window as well as a minimised one, so both passes share
        // it.
        window->showNormal();
        QApplication::processEvents();
        EXPECT_TRUE(view->isPulsing()) << "back in sight at rest";
        // Waiting for a faint symbol makes sure the next loss of sight falls in the middle of a
        // breath. The final round must still have its full count, so the interrupted breath may
        // not be carried over.
        ASSERT_TRUE(Polling::until([&] { return faint; }, 30'000, 10));
        outOfSight();
        EXPECT_FALSE(view->isPulsing()) << (minimise ? "minimised" : "hidden");
        EXPECT_EQ(pulse->state(), QTimeLine::NotRunning);
        window->showNormal();
        QApplication::processEvents();
        breatheUntilRest();
    }
}
