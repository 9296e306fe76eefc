/*
 * Drives the delay, reverb and pitch and speed panes as real widgets over the managers of a test
 * rig, and checks the text formats they share. The traffic is tested both ways: a slider, menu or
 * button must reach the manager, and a value set on the manager must show in the pane without any
 * refresh call. The pane tests build their own rig, so no setting carries over from one to the
 * next. They end with or include a reset, which must restore the default texts and leave the
 * effect switched off.
 */
#include "effects/EffectChainTestRig.h"
#include "effects/views/DelayView.h"
#include "effects/views/EffectControlRow.h"
#include "effects/views/EffectValueText.h"
#include "effects/views/PitchSpeedView.h"
#include "effects/views/ReverbView.h"
#include "support/QtPrinters.h"
#include "ui/ToggleSwitch.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using Rig = EffectChainTestRig;

TEST(EffectPanesGuiTest, ValueTextsFollowTheirCFormats) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Percentages drop their fraction toward zero, so 49.9 reads 49%, and -0.5 reads 0% with no
    // minus sign. A value that is no number, or is too large for an int such as 3e9, gets a dash.
    // Semitone texts take cents: 1200 / 100 gives +12. The cutoff changes unit at 1000, and 22050
    // must read 22.0kHz, not 22.1kHz.
    const std::pair<QString, const char*> cases[] = {
        {EffectValueText::cutoff(1000), "1.0kHz"},
        {EffectValueText::cutoff(999), "999Hz"},
        {EffectValueText::cutoff(10), "10Hz"},
        {EffectValueText::cutoff(22050), "22.0kHz"},
        {EffectValueText::cutoff(15000), "15.0kHz"},
        {EffectValueText::wholePercent(-100), "-100%"},
        {EffectValueText::wholePercent(49.9f), "49%"},
        {EffectValueText::wholePercent(-0.5f), "0%"},
        {EffectValueText::wholePercent(float(nan)), "—"},
        {EffectValueText::wholePercent(float(1e300)), "—"},
        {EffectValueText::wholePercent(3e9f), "—"},
        {EffectValueText::semitones(0), "0 st"},
        {EffectValueText::semitones(1200), "+12 st"},
        {EffectValueText::semitones(-500), "-5 st"},
        {EffectValueText::semitones(2400), "+24 st"},
        {EffectValueText::semitones(100), "+1 st"},
        {EffectValueText::seconds(0.5), "0.50s"},
        {EffectValueText::seconds(2), "2.00s"},
        {EffectValueText::rate(0.25f), "0.25x"},
        {EffectValueText::rate(1.0f), "1.00x"},
        {EffectValueText::cutoff(float(nan)), "—"},
    };
    for (const auto& [shown, expected] : cases) {
        // The dash is not ASCII, so the expected bytes are decoded as UTF-8 before comparing.
        EXPECT_EQ(shown, QString::fromUtf8(expected));
    }
}

TEST(EffectPanesGuiTest, TheDelayPaneWritesEveryMoveResetsToItsDefaultsAndSurvivesBadValues) {
    Rig rig;
    DelayManager& delay = *rig.delay;
    DelayView view(delay);
    view.show();
    // Dimming follows the enabled state: the block is dimmed here and must stop being so once the
    // switch is clicked at the end.
    EXPECT_TRUE(view.isBlockDimmed());
    EXPECT_EQ(view.titleLabel()->text(), "Delay");
    // The time slider counts hundredths of a second, so position 150 is 1.5 s.
    view.timeRow()->slider()->setValue(150);
    EXPECT_DOUBLE_EQ(delay.delayTime(), 1.5);
    EXPECT_EQ(view.timeRow()->valueText(), "1.50s");
    view.cutoffRow()->slider()->setValue(view.cutoffRow()->slider()->maximum());
    EXPECT_EQ(delay.lowPassCutoff(), 22050.0f);
    EXPECT_EQ(view.cutoffRow()->valueText(), "22.0kHz");
    delay.setFeedback(49.9f);
    EXPECT_EQ(view.feedbackRow()->valueText(), "49%");

    // Values no control makes (a script, an edited preferences file) show and crash nothing.
    delay.setFeedback(std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(view.feedbackRow()->valueText(), "—");
    // The slider needs a whole position even when the value has none: NaN goes to 0, a huge value
    // to the maximum, and a negative time to 0.
    EXPECT_EQ(view.feedbackRow()->slider()->value(), 0);
    delay.setFeedback(float(1e300));
    EXPECT_EQ(view.feedbackRow()->valueText(), "—");
    EXPECT_EQ(view.feedbackRow()->slider()->value(), view.feedbackRow()->slider()->maximum());
    delay.setDelayTime(-5);
    EXPECT_EQ(view.timeRow()->slider()->value(), 0);

    view.resetButton()->click();
    EXPECT_EQ(view.timeRow()->valueText(), "0.50s");
    EXPECT_EQ(view.feedbackRow()->valueText(), "50%");
    EXPECT_EQ(view.mixRow()->valueText(), "20%");
    EXPECT_EQ(view.cutoffRow()->valueText(), "15.0kHz");
    EXPECT_FALSE(delay.isEnabled());
    // Switching the effect on after a reset must not disturb the values just restored, so the mix
    // is read again below.
    view.enabledSwitch()->click();
    EXPECT_TRUE(delay.isEnabled());
    EXPECT_FALSE(view.isBlockDimmed());
    EXPECT_EQ(view.mixRow()->valueText(), "20%");
}

TEST(EffectPanesGuiTest, TheReverbPaneOffersThirteenTypesAndResetsToASmallRoom) {
    Rig rig;
    ReverbManager& reverb = *rig.reverb;
    ReverbView view(reverb);
    QComboBox* menu = view.typeMenu();
    ASSERT_EQ(menu->count(), 13);
    EXPECT_EQ(menu->itemText(0), "Small Room");
    EXPECT_EQ(menu->itemText(8), "Cathedral");
    EXPECT_EQ(menu->itemText(12), "Large Hall 2");
    EXPECT_EQ(menu->width(), 180);
    menu->setCurrentIndex(8);
    // Setting the index from code does not make Qt emit activated, which stands for a choice by
    // the user, so the test emits it.
    Q_EMIT menu->activated(8);
    EXPECT_EQ(reverb.presetIndex(), 8);
    reverb.setWetDryMix(70);
    EXPECT_EQ(view.mixRow()->valueText(), "70%");
    reverb.setPresetIndex(40); // no such type: no item, nothing fails
    // An index of -1 is Qt's way of saying that no item is current; the reset below has to recover
    // from that state.
    EXPECT_EQ(menu->currentIndex(), -1);

    view.resetButton()->click();
    EXPECT_EQ(menu->currentText(), "Small Room");
    EXPECT_EQ(view.mixRow()->valueText(), "25%");
    EXPECT_FALSE(reverb.isEnabled());
}

TEST(EffectPanesGuiTest, ThePitchSpeedPaneStepsInSemitonesAndTintsTheButtonOfTheRate) {
    Rig rig;
    PitchSpeedManager& ps = *rig.pitch;
    PitchSpeedView view(ps);
    QStringList labels;
    for (QPushButton* b : view.presetButtons()) {
        labels << b->text();
    }
    EXPECT_EQ(labels, QStringList({"0.5x", "0.75x", "1x", "1.2x", "1.5x", "2x"}));
    EXPECT_EQ(view.tintedPreset(), view.presetButtons().at(2));

    // The label is shortened: the button reading 1.2x sets a rate of 1.25.
    view.presetButtons().at(3)->click();
    EXPECT_EQ(ps.rate(), 1.25f);
    EXPECT_EQ(view.speedRow()->valueText(), "1.25x");
    EXPECT_EQ(view.tintedPreset(), view.presetButtons().at(3));
    ps.setRate(1.10f);
    // A rate between the presets tints no button, not the nearest one.
    EXPECT_EQ(view.tintedPreset(), nullptr);

    QSlider* pitch = view.pitchRow()->slider();
    // One step is one semitone, or 100 cents, over -24 to +24. From the maximum, 25 steps down is
    // 24 - 25 = -1 semitone, which the manager holds as -100 cents.
    EXPECT_EQ(pitch->maximum() - pitch->minimum(), 48);
    pitch->setValue(pitch->maximum());
    EXPECT_EQ(ps.pitch(), 2400.0f);
    EXPECT_EQ(view.pitchRow()->valueText(), "+24 st");
    pitch->setValue(pitch->value() - 25);
    EXPECT_EQ(ps.pitch(), -100.0f);
    EXPECT_EQ(view.pitchRow()->valueText(), "-1 st");
    QSlider* speed = view.speedRow()->slider();
    speed->setValue(0);
    EXPECT_EQ(ps.rate(), 0.25f);

    view.resetButton()->click();
    EXPECT_EQ(view.pitchRow()->valueText(), "0 st");
    EXPECT_EQ(view.speedRow()->valueText(), "1.00x");
    EXPECT_EQ(view.tintedPreset(), view.presetButtons().at(2));
    EXPECT_FALSE(ps.isEnabled());
}

} // namespace
