/*
 * Moves a PositionSlider and checks that a position update repaints only a narrow strip, and that
 * the screen built up from such strips equals a full redraw. An event filter records the painted
 * regions, one grab reads what is on screen and another draws the window afresh. Repaints are
 * queued, so each step clears the record, changes the slider and then processes events before it
 * looks.
 */
#include "ui/PositionSlider.h"

#include <QApplication>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QImage>
#include <QPaintEvent>
#include <QScreen>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

// Collects the areas the slider is asked to draw.
class PaintRecorder : public QObject {
public:
    // One entry per paint event, oldest first, so the size counts the repaints.
    std::vector<QRegion> regions;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            regions.push_back(static_cast<QPaintEvent*>(event)->region());
        }
        // Returning true would swallow the paint event, and the slider would not be drawn at all.
        return false;
    }
};

struct SliderWindow {
    QWidget window;
    PositionSlider* slider;
    PaintRecorder recorder;

    SliderWindow() {
        auto* layout = new QHBoxLayout(&window);
        layout->setContentsMargins(10, 10, 10, 10);
        slider = new PositionSlider(&window);
        slider->setRange(0, 420000); // seven minutes in milliseconds, as the seek bars use it
        layout->addWidget(slider);
        window.resize(320, 40);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        QApplication::processEvents();
        // Installed after the window is exposed and its events are handled, which keeps the first
        // full paint out of the record.
        slider->installEventFilter(&recorder);
    }

    // What the window's backing store holds: the sum of every repaint so far.
    QImage shown() const { return window.screen()->grabWindow(window.winId()).toImage(); }
    // The window drawn afresh, as a full repaint would show it.
    QImage drawnWhole() { return window.grab().toImage(); }
};

} // namespace

TEST(PositionSliderGuiTest, PositionUpdatesRedrawOnlyAroundTheHandleAndLeaveWhatAFullRepaintWouldShow) {
    SliderWindow w;
    const int width = w.slider->width();
    int unchanged = 0;
    // Half-second steps across the first minute of a seven-minute track.
    for (int ms = 500; ms <= 60000; ms += 500) {
        // With 10 px margins in a 320 px window the slider has about 300 px, so 500 of 420000 ms
        // moves the handle by some 0.36 px: on some steps it shifts by a pixel, on others not at
        // all.
        const QRect before = w.slider->handleRect();
        w.recorder.regions.clear();
        w.slider->setValue(ms);
        QApplication::processEvents();
        const QRect after = w.slider->handleRect();
        if (before == after) {
            EXPECT_TRUE(w.recorder.regions.empty()) << "at " << ms << " ms the handle did not move";
            ++unchanged;
            continue;
        }
        ASSERT_EQ(w.recorder.regions.size(), 1u) << "at " << ms << " ms";
        const QRect painted = w.recorder.regions.front().boundingRect();
        // The strip must cover the old place as well as the new one, or a piece of the old handle
        // would stay on screen.
        EXPECT_TRUE(painted.contains(before.united(after))) << "at " << ms << " ms";
        EXPECT_LT(painted.width(), width / 4) << "at " << ms << " ms";
    }
    EXPECT_GT(unchanged, 0) << "a handle moving under a pixel a step stays put on some steps";
    EXPECT_EQ(w.shown(), w.drawnWhole());
}

TEST(PositionSliderGuiTest, AfterAChangeOfRangeSizeOrDirectionTheScreenStillMatchesAFullRepaint) {
    SliderWindow w;
    w.slider->setValue(100000);
    QApplication::processEvents();
    const struct {
        const char* change;
        std::function<void(PositionSlider&)> apply;
    } cases[] = {
        {"range", [](PositionSlider& s) { s.setRange(0, 200000); }},
        {"size", [](PositionSlider& s) { s.setFixedWidth(s.width() - 40); }},
        {"direction", [](PositionSlider& s) { s.setLayoutDirection(Qt::RightToLeft); }},
    };
    // The changes add up on one slider: the direction case runs with the shorter range and the
    // narrower width already set.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.change);
        c.apply(*w.slider);
        QApplication::processEvents();
        // The first update after a change may repaint more; the record is cleared on each step, so
        // only the second one is held to the narrow strip.
        for (int step = 0; step < 2; ++step) {
            w.recorder.regions.clear();
            w.slider->setValue(w.slider->value() + 5000);
            QApplication::processEvents();
        }
        ASSERT_FALSE(w.recorder.regions.empty());
        EXPECT_LT(w.recorder.regions.back().boundingRect().width(), w.slider->width() / 2)
            << "position updates are back to the handle's strip";
        EXPECT_EQ(w.shown(), w.drawnWhole());
    }
}
