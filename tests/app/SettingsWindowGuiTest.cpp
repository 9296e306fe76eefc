// The settings window as the main window opens it: where it opens, Escape, and how its ReplayGain
// segments and the remote control's switch read in both looks.
#include "app/AppAppearance.h"
#include "app/SettingsWindowManager.h"
#include "settings/views/PlaybackSettingsTab.h"
#include "settings/views/SettingsView.h"
#include "support/PlayerManagerFixture.h"
#include "ui/SegmentButton.h"
#include "ui/ToggleSwitch.h"
#include "ui/Theme.h"

#include <QApplication>
#include <QButtonGroup>
#include <QScreen>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Relative luminance of an sRGB colour, from 0 for black to 1 for white. Each channel is made
// linear first, by a straight line near black and a power curve above it: 0.5 becomes about 0.21.
// The weights add up to 1, with green counting most.
double luminance(const QColor& colour) {
    const auto channel = [](double c) { return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF()) + 0.0722 * channel(colour.blueF());
}

// Contrast ratio, from 1 for equal colours to 21 for black on white (1.05 / 0.05). The larger
// value is put on top, so the order of the arguments does not matter, and the added 0.05 keeps the
// divisor above zero.
double contrast(const QColor& a, const QColor& b) {
    const double la = luminance(a) + 0.05;
    const double lb = luminance(b) + 0.05;
    return std::max(la, lb) / std::min(la, lb);
}

class SettingsWindowGuiTest : public player_fixture::PlayerManagerFixture {
protected:
    // Made anew at each call from pointers to the fixture's own objects, so a window using them
    // must be gone before the fixture is. Services not named here keep their defaults.
    SettingsServices services() {
        SettingsServices s;
        s.preferences = &preferences;
        s.player = &player();
        s.queue = &queue;
        return s;
    }
};

} // namespace

TEST_F(SettingsWindowGuiTest, OpensCentredOverTheWindowItCameFromAndEscapeClosesIt) {
    QWidget main;
    main.setWindowTitle("Velmora");
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // Placed near the top left corner, so that on a wide screen the middle of this window and the
    // middle of the screen are clearly different places.
    main.setGeometry(screen.left() + 20, screen.top() + 40, 700, 500);
    main.show();
    // The settings are to open over this window, so it must be active before show() is called.
    QApplication::setActiveWindow(&main);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&main));

    SettingsWindowManager windows([this] { return services(); });
    windows.show();
    QWidget* settings = windows.settingsWindow();
    ASSERT_NE(settings, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(settings));
    // A few pixels are allowed, since one side is measured without its window frame and the other
    // with it.
    EXPECT_NEAR(settings->geometry().center().x(), main.frameGeometry().center().x(), 8)
        << "over the main window, not at the screen's edge";
    EXPECT_GE(settings->geometry().left(), screen.left());
    EXPECT_LE(settings->geometry().right(), screen.right());
    EXPECT_GE(settings->geometry().top(), screen.top());

    // Escape from a control inside closes the window; it opens again as it was left.
    QApplication::setActiveWindow(settings);
    ASSERT_TRUE(QTest::qWaitForWindowActive(settings));
    windows.settingsView()->selectTab(SettingsTab::playback);
    // Focus goes to a child, so the key press has to travel up from a control to the window before
    // it can close it.
    windows.settingsView()->tabs()->tabBar()->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    // The same pointer is read after closing and after reopening, so closing must hide the window
    // and not delete it. That is also why the chosen tab is still there at the end.
    EXPECT_FALSE(settings->isVisible());
    windows.show();
    EXPECT_TRUE(settings->isVisible());
    EXPECT_EQ(windows.settingsView()->selectedTab(), SettingsTab::playback);
}

// The chosen ReplayGain segment is filled with the accent, the others are not, in both looks; the
// switch's off track stands 3:1 from the card it sits on.
TEST_F(SettingsWindowGuiTest, TheChosenSegmentAndTheSwitchReadInBothLooks) {
    SettingsWindowManager windows([this] { return services(); });
    windows.show(SettingsTab::playback);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(windows.settingsWindow()));
    const QList<SegmentButton*> segments = windows.settingsView()->playbackTab()->findChildren<SegmentButton*>();
    // Stops the test unless there are exactly three, because segments[1] is used from here on.
    ASSERT_EQ(segments.size(), 3);
    segments[1]->click(); // Track
    for (const char* look : {"light", "dark"}) {
        const QPalette palette = AppAppearance::palette(*AppAppearance::colorScheme(QString::fromLatin1(look)));
        QApplication::setPalette(palette);
        // Lets the widgets handle the palette change before they are grabbed; otherwise the
        // picture could still show the previous look.
        QApplication::processEvents();
        for (SegmentButton* segment : segments) {
            const bool chosen = segment->isChecked();
            EXPECT_EQ(chosen, segment == segments[1]);
            const QImage picture = segment->grab().toImage();
            // Beside the centred text, inside the outline.
            const QColor fill = picture.pixelColor(6, picture.height() / 2);
            // Ties the drawn pixel to fillColour(), so the ratios below, which are worked out from
            // the colour functions, also hold for what is on screen.
            EXPECT_EQ(fill, SegmentButton::fillColour(palette, chosen)) << look << " " << segment->text().toStdString();
            EXPECT_GE(contrast(SegmentButton::fillColour(palette, chosen), SegmentButton::textColour(palette, chosen)), 3.0)
                << look;
        }
        EXPECT_GE(contrast(SegmentButton::fillColour(palette, true), SegmentButton::fillColour(palette, false)), 1.5)
            << look << ": the chosen segment stands out from the others";
        // The second argument is the switch's state; false asks for the off track, the one that
        // could fade into the card.
        EXPECT_GE(contrast(ToggleSwitch::trackColour(palette, false), Theme::controlBackground(palette)), 3.0) << look;
        EXPECT_GE(contrast(Qt::white, ToggleSwitch::trackColour(palette, false)), 1.5) << look << ": the knob";
    }
}
