/*
 * Works the equaliser's pane by mouse, wheel, preset menu and accessibility actions, and reads the
 * outcome from the manager, the labels and the preferences. Values run both ways: a gain set on
 * the manager has to show in the pane, and a drag or a chosen preset has to arrive in the manager.
 * The fixture gives each test its own rig and a view already on screen, and the helpers turn a
 * band and a height into a point to press.
 */
#include "effects/EQPreset.h"
#include "effects/EffectChainTestRig.h"
#include "effects/views/EQBandSlider.h"
#include "effects/views/EQView.h"
#include "effects/views/SavePresetAlert.h"
#include "support/QtPrinters.h"
#include "ui/ToggleSwitch.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

using Rig = EffectChainTestRig;

class EQViewGuiTest : public ::testing::Test {
protected:
    // The view has to be on screen: one test presses through its window handle, and points are
    // mapped from laid-out bands.
    void SetUp() override {
        view.resize(460, 380);
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    }

    EQBandSlider& band(int i) { return *view.band(i); }
    // Middle of the band's width, at a height in the band's own coordinates; the fraction is cut
    // off, so 62.3 becomes 62.
    QPoint at(int i, double y) { return QPoint(band(i).width() / 2, int(y)); }
    void chooseInMenu(const QString& name) {
        QComboBox* menu = view.presetMenu();
        const int row = menu->findText(name);
        ASSERT_GE(row, 0) << name.toStdString();
        menu->setCurrentIndex(row);
        // setCurrentIndex does not emit activated, which Qt keeps for a choice by the user, so the
        // signal is sent by hand.
        Q_EMIT menu->activated(row);
    }
    QStringList menuEntries() const {
        QStringList out;
        QComboBox* menu = view.presetMenu();
        for (int i = 0; i < menu->count(); ++i) {
            // QComboBox marks its separators with this description; they are listed as a dash so
            // that their places can be compared too.
            out << (menu->itemData(i, Qt::AccessibleDescriptionRole).toString() == "separator"
                        ? QStringLiteral("—")
                        : menu->itemText(i));
        }
        return out;
    }

    // The order matters: eq is bound to the rig's manager and the view is built on eq, so the rig
    // comes first and is destroyed last.
    Rig rig;
    EQManager& eq = *rig.eq;
    EQView view{eq};
};

TEST_F(EQViewGuiTest, TheKnobSitsWhereTheGainPutsItAndAPressAtTheCentreGivesExactlyZero) {
    // The three points fit a straight line of 83 pixels for 12 dB, with 7 pixels left over at
    // either end of the 180 pixel height.
    EXPECT_EQ(EQBandSlider::knobY(12), 7.0);
    EXPECT_EQ(EQBandSlider::knobY(0), 90.0);
    EXPECT_EQ(EQBandSlider::knobY(-12), 173.0);
    EXPECT_EQ(band(0).height(), 180);

    chooseInMenu("Flat");
    EXPECT_EQ(view.presetMenu()->currentText(), "Flat");
    ASSERT_TRUE(rig.prefs->contains("eqSelectedPresetId"));
    // Flat is chosen again after this direct change, so the press below starts with a preset in
    // force.
    eq.setGain(5, 0.0f);
    chooseInMenu("Flat");
    // A press on the knob without any movement is already a change.
    QTest::mousePress(&band(5), Qt::LeftButton, {}, at(5, 90));
    EXPECT_EQ(eq.gains().at(5), 0.0f);
    // -0.0f compares equal to 0.0f, so the check above cannot tell them apart; the sign is tested
    // by itself.
    EXPECT_FALSE(std::signbit(eq.gains().at(5)));
    EXPECT_EQ(view.presetMenu()->currentText(), "Custom");
    EXPECT_FALSE(rig.prefs->contains("eqSelectedPresetId"));

    // The event carries the left button as held, which makes it part of the drag. Height -60 is
    // far above the knob's top position of 7, so the gain has to stop at 12.
    QMouseEvent above(QEvent::MouseMove, QPointF(at(5, -60)), band(5).mapToGlobal(QPointF(at(5, -60))),
                      Qt::NoButton, Qt::LeftButton, {});
    QCoreApplication::sendEvent(&band(5), &above);
    EXPECT_EQ(eq.gains().at(5), 12.0f);
    QMouseEvent below(QEvent::MouseMove, QPointF(at(5, 400)), band(5).mapToGlobal(QPointF(at(5, 400))),
                      Qt::NoButton, Qt::LeftButton, {});
    QCoreApplication::sendEvent(&band(5), &below);
    EXPECT_EQ(eq.gains().at(5), -12.0f);
    QTest::mouseRelease(&band(5), Qt::LeftButton, {}, at(5, 400));
    EXPECT_EQ(view.valueLabel(5)->text(), "-12");
}

TEST_F(EQViewGuiTest, TheTrackAndTheWheelChangeNothing) {
    eq.setGain(2, 3.0f);
    const QList<float> before = eq.gains();
    // At 3 dB the knob sits at about 69, so presses at 20 and 170 miss it above and below. The
    // third is at the knob's height but at the band's edge, x = 1.
    QTest::mouseClick(&band(2), Qt::LeftButton, {}, at(2, 20));
    QTest::mouseClick(&band(2), Qt::LeftButton, {}, at(2, 170));
    QTest::mouseClick(&band(2), Qt::LeftButton, {}, QPoint(1, int(EQBandSlider::knobY(3))));
    QWheelEvent wheel(QPointF(at(2, 90)), band(2).mapToGlobal(QPointF(at(2, 90))), {}, QPoint(0, 120),
                      Qt::NoButton, {}, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(&band(2), &wheel);
    EXPECT_EQ(eq.gains(), before);
}

TEST_F(EQViewGuiTest, ValueLabelsAndTheAccessibleBandsReadTheGains) {
    // The sign comes from the gain and not from the rounded number: -0.4 rounds to zero and still
    // reads -0. A half does not round up here: 0.5 reads +0.
    const std::pair<float, const char*> labels[] = {
        {0.0f, "+0"}, {-0.4f, "-0"}, {11.6f, "+12"}, {0.5f, "+0"}, {-12.0f, "-12"}};
    for (const auto& [gain, text] : labels) {
        eq.setGain(5, gain);
        EXPECT_EQ(view.valueLabel(5)->text(), text) << gain;
    }
    eq.setGain(5, 3.0f);
    QAccessibleInterface* access = QAccessible::queryAccessibleInterface(&band(5));
    ASSERT_TRUE(access);
    EXPECT_EQ(access->text(QAccessible::Name), "Band 1K");
    EXPECT_EQ(access->text(QAccessible::Value), "+3 dB");
    EXPECT_EQ(access->role(), QAccessible::Slider);
    QAccessibleActionInterface* actions = access->actionInterface();
    ASSERT_TRUE(actions);
    // A step is 1 dB and is cut at the limit: 11.5 would go to 12.5 and has to stop at 12.
    eq.setGain(5, 11.5f);
    actions->doAction(QAccessibleActionInterface::increaseAction());
    EXPECT_EQ(eq.gains().at(5), 12.0f);
    actions->doAction(QAccessibleActionInterface::increaseAction());
    EXPECT_EQ(eq.gains().at(5), 12.0f);
    eq.setGain(5, -12.0f);
    actions->doAction(QAccessibleActionInterface::decreaseAction());
    EXPECT_EQ(eq.gains().at(5), -12.0f);
    // Steps are relative, without snapping to whole numbers: 0.25 less 1 is -0.75, which a float
    // holds exactly.
    eq.setGain(5, 0.25f);
    actions->doAction(QAccessibleActionInterface::decreaseAction());
    EXPECT_EQ(eq.gains().at(5), -0.75f);
}

TEST_F(EQViewGuiTest, ThePresetMenuListsCustomTheBuiltInsAndOnceThereAreSomeTheUsersOwn) {
    QStringList builtIns;
    for (const EQPreset& p : EQPreset::builtInPresets()) {
        builtIns << p.name;
    }
    EXPECT_EQ(menuEntries(), QStringList({"Custom", "—"}) + builtIns);
    EXPECT_EQ(view.presetMenu()->width(), 140);
    chooseInMenu("Rock");
    EXPECT_EQ(eq.gains(), EQPreset::find("rock", {})->gains);
    const QList<float> rock = eq.gains();
    chooseInMenu("Custom"); // changes nothing, and the menu goes on showing the preset in force
    EXPECT_EQ(eq.gains(), rock);
    EXPECT_EQ(view.presetMenu()->currentText(), "Rock");

    view.saveButton()->click();
    SavePresetAlert* alert = view.saveAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->windowTitle(), "Save Preset");
    EXPECT_EQ(alert->nameField()->placeholderText(), "Preset name");
    EXPECT_FALSE(alert->saveButton()->isEnabled());
    // Blanks and tabs alone do not count as a name; around a real name they are trimmed, as the
    // saved "My Curve" shows.
    alert->nameField()->setText(" \t ");
    EXPECT_FALSE(alert->saveButton()->isEnabled());
    alert->nameField()->setText("  My Curve\t");
    EXPECT_TRUE(alert->saveButton()->isEnabled());
    alert->saveButton()->click();
    // The alert is gone from the view as soon as the click returns, so the old pointer is not used
    // again.
    EXPECT_FALSE(view.saveAlert());
    ASSERT_EQ(eq.customPresets().size(), 1u);
    EXPECT_EQ(eq.customPresets().front().name, "My Curve");
    EXPECT_EQ(eq.customPresets().front().gains, rock);
    EXPECT_EQ(menuEntries(), QStringList({"Custom", "—"}) + builtIns + QStringList({"—", "My Curve"}));
    EXPECT_EQ(view.presetMenu()->currentText(), "My Curve");

    // A second alert starts empty; a name in use adds a second preset of that name.
    view.saveButton()->click();
    ASSERT_TRUE(view.saveAlert());
    EXPECT_EQ(view.saveAlert()->nameField()->text(), "");
    view.saveAlert()->nameField()->setText("My Curve");
    view.saveAlert()->saveButton()->click();
    EXPECT_EQ(eq.customPresets().size(), 2u);
    EXPECT_EQ(menuEntries().count("My Curve"), 2);
}

TEST_F(EQViewGuiTest, WithTheEqualiserOffTheBandsAreDimmedAndInertWhileTheHeaderWorks) {
    eq.setEnabled(false);
    eq.setGain(3, 4.0f);
    EXPECT_TRUE(view.isBlockDimmed());
    EXPECT_FALSE(view.enabledSwitch()->isChecked());
    // The point is in the view's coordinates, because the presses below go to the window and Qt
    // finds the widget under them, as for a real mouse.
    const QPoint knob = band(3).mapTo(&view, at(3, EQBandSlider::knobY(4)));
    QTest::mousePress(view.windowHandle(), Qt::LeftButton, {}, knob);
    QTest::mouseRelease(view.windowHandle(), Qt::LeftButton, {}, knob);
    EXPECT_EQ(eq.gains().at(3), 4.0f);

    view.resetButton()->click();
    EXPECT_EQ(eq.gains(), EQPreset::flat().gains);
    EXPECT_EQ(view.presetMenu()->currentText(), "Flat");
    EXPECT_FALSE(eq.isEnabled());

    view.enabledSwitch()->click();
    EXPECT_TRUE(eq.isEnabled());
    EXPECT_FALSE(view.isBlockDimmed());
    eq.setGain(3, 4.0f);
    QTest::mousePress(view.windowHandle(), Qt::LeftButton, {}, knob);
    QTest::mouseRelease(view.windowHandle(), Qt::LeftButton, {}, knob);
    // The press lands on a whole pixel, worth about 0.14 dB: the knob for 4 dB is at 62.3 and the
    // press at 62, hence the tolerance. While the bands were inert the gain stayed exactly 4.
    EXPECT_NEAR(eq.gains().at(3), 4.0f, 0.2f);
    EXPECT_TRUE(rig.prefs->boolForKey("eqEnabled"));
}

} // namespace
