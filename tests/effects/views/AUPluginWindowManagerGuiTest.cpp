#include "app/AppMenus.h"
#include "audio/lv2/Lv2Node.h"
#include "effects/AUPluginSlot.h"
#include "effects/EffectChainTestRig.h"
#include "effects/views/AUParameterSlider.h"
#include "effects/views/AUPluginPanel.h"
#include "effects/views/AUPluginWindowManager.h"
#include "effects/views/AudioEffectsWindowManager.h"
#include "effects/views/GenericAUParameterView.h"
#include "support/Lv2TestBundles.h"
#include "support/QtPrinters.h"
#include "support/SignalAnalysis.h"
#include "ui/Symbols.h"

#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>
#include <QUndoStack>

#include <gtest/gtest.h>

#include <cmath>

namespace {

using Rig = EffectChainTestRig;

class AUPluginWindowManagerGuiTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { Lv2TestBundles::install(); }

    void SetUp() override {
        rig.make();
        windows = std::make_unique<AUPluginWindowManager>(*rig.chain);
        amp = std::make_shared<AUPluginSlot>(Lv2TestBundles::kAmp, "Simple amplifier", "Steve Harris");
        rig.chain->setSlot(0, amp);
    }
    void TearDown() override { windows.reset(); }

    static bool connected(const Rig::Engine& e) {
        return e.engine->inputConnectionPoint(e.engine->mainMixerNode(), 0).has_value();
    }
    Rig::Engine playing() {
        Rig::Engine e = rig.attach(GeneratedSignalNode::sine(1000, Rig::kRate));
        EXPECT_TRUE(Rig::spinUntil([&] { return connected(e); }));
        return e;
    }
    static double levelDb(Rig::Engine& e) {
        std::vector<float> side = SignalAnalysis::channel(e.engine->renderOffline(22050), 2, 0);
        side.erase(side.begin(), side.begin() + 11025);
        return 20 * std::log10(SignalAnalysis::sineAmplitude(side) / 0.5);
    }
    AUPluginPanel* opened(const std::shared_ptr<AUPluginSlot>& slot) {
        EXPECT_TRUE(Rig::spinUntil([&] { return windows->panel(slot->id()) != nullptr; }));
        return windows->panel(slot->id());
    }
    // The panel's gain slider set to -6 dB, as far as its positions allow.
    static void setGainInPanel(AUPluginPanel& panel, double db) {
        ASSERT_TRUE(panel.genericView());
        QSlider* slider = panel.genericView()->rows().at(0)->slider();
        slider->setValue(int(std::lround((db + 70) / 140 * AUParameterSlider::fineSteps)));
    }

    Rig rig;
    std::unique_ptr<AUPluginWindowManager> windows;
    std::shared_ptr<AUPluginSlot> amp;
};

TEST_F(AUPluginWindowManagerGuiTest, WithoutAnInstanceInTheEngineGivenThePlaceholderIsShown) {
    windows->openWindow(amp, nullptr);
    AUPluginPanel* panel = windows->panel(amp->id());
    ASSERT_TRUE(panel); // no look-up: at once
    EXPECT_EQ(panel->content(), AUPluginPanel::Content::placeholder);
    EXPECT_EQ(panel->windowTitle(), "Simple amplifier");
    EXPECT_EQ(panel->size(), QSize(360, 320));
    EXPECT_TRUE(panel->windowFlags().testFlag(Qt::Tool));
    EXPECT_TRUE(panel->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_EQ(panel->findChild<QLabel*>("pluginNotLoadedText")->text(), "Plugin not loaded");
    EXPECT_EQ(Symbols::symbolName(panel->findChild<QLabel*>("pluginNotLoadedSymbol")),
              "exclamationmark.triangle");
    panel->close();
    EXPECT_FALSE(windows->panel(amp->id()));

    // Its only node lives in another engine than the one passed.
    Rig::Engine first = playing();
    Rig::Engine other = rig.attach(GeneratedSignalNode::sine(1000, Rig::kRate));
    rig.chain->removeEngine(*other.engine);
    rig.chain->detachEffects(*other.engine);
    ASSERT_FALSE(amp->audioUnit(other.engine->key()));
    windows->openWindow(amp, other.engine.get());
    ASSERT_TRUE(windows->panel(amp->id()));
    EXPECT_EQ(windows->panel(amp->id())->content(), AUPluginPanel::Content::placeholder);
    windows->panel(amp->id())->close();

    // Without an engine, any node will do.
    windows->openWindow(amp, nullptr);
    AUPluginPanel* generic = opened(amp);
    ASSERT_TRUE(generic);
    EXPECT_EQ(generic->content(), AUPluginPanel::Content::genericView);
}

// Faults mended: a second request while the first looks the plug-in up opens nothing more; an open
// panel is raised and the plug-in not asked again; closing saves the chain with the panel's gain.
TEST_F(AUPluginWindowManagerGuiTest, OnePanelPerSlotAndClosingItSavesWhatWasSet) {
    Rig::Engine e = playing();
    QSignalSpy shown(windows.get(), &AUPluginWindowManager::panelShown);
    windows->openWindow(amp, e.engine.get());
    EXPECT_TRUE(windows->isLookingUp(amp->id()));
    windows->openWindow(amp, e.engine.get());
    AUPluginPanel* panel = opened(amp);
    ASSERT_TRUE(panel);
    Rig::spin(100);
    EXPECT_EQ(shown.count(), 1);
    EXPECT_EQ(windows->panelCount(), 1);
    EXPECT_EQ(panel->content(), AUPluginPanel::Content::genericView);
    EXPECT_EQ(panel->size(), QSize(360, 320));

    windows->openWindow(amp, nullptr);
    EXPECT_FALSE(windows->isLookingUp(amp->id()));
    EXPECT_EQ(windows->panel(amp->id()), panel);
    Rig::spin(100);
    EXPECT_EQ(shown.count(), 1);

    setGainInPanel(*panel, -6);
    EXPECT_NEAR(levelDb(e), -6, 0.1);
    const int savesBefore = rig.saves;
    panel->close();
    EXPECT_FALSE(windows->panel(amp->id()));
    EXPECT_EQ(rig.saves, savesBefore + 1);

    windows.reset();
    e = {};
    rig.chain.reset();
    rig.make();
    Rig::Engine restarted = playing();
    EXPECT_NEAR(levelDb(restarted), -6, 0.1);
}

// Fault mended: the panel works through the slot, so it outlives the instance it was opened on
// and reaches the next track's; a slot that leaves the chain takes its panel with it.
TEST_F(AUPluginWindowManagerGuiTest, ThePanelReachesTheNextTracksInstanceAndClosesWithItsSlot) {
    Rig::Engine e = playing();
    windows->openWindow(amp, e.engine.get());
    QPointer<AUPluginPanel> panel = opened(amp);
    ASSERT_TRUE(panel);
    setGainInPanel(*panel, -3);

    // The next track: the old engine retired, its instance freed, a new one made.
    rig.chain->removeEngine(*e.engine);
    rig.chain->detachEffects(*e.engine);
    e = {};
    ASSERT_FALSE(amp->anyAudioUnit());
    Rig::spin(2 * AUPluginPanel::tickMs);
    Rig::Engine next = playing();
    EXPECT_NEAR(levelDb(next), -3, 0.1);
    setGainInPanel(*panel, -6);
    EXPECT_NEAR(levelDb(next), -6, 0.1);

    rig.chain->removeSlot(0);
    EXPECT_TRUE(Rig::spinUntil([&] { return !panel; }));
    EXPECT_EQ(windows->panelCount(), 0);

    // A slot replaced on its position goes the same way; a moved one stays.
    auto second = std::make_shared<AUPluginSlot>(Lv2TestBundles::kAmp, "Simple amplifier", "Steve Harris");
    rig.chain->setSlot(2, second);
    windows->openWindow(second, nullptr);
    QPointer<AUPluginPanel> moved = opened(second);
    rig.chain->moveSlot(2, 5);
    Rig::spin(50);
    EXPECT_TRUE(moved);
    rig.chain->setSlot(5, std::make_shared<AUPluginSlot>(Lv2TestBundles::kMdaDelay, "MDA Delay", "mda"));
    EXPECT_TRUE(Rig::spinUntil([&] { return !moved; }));
}

TEST_F(AUPluginWindowManagerGuiTest, TheEffectsWindowKeyWorksInAPanel) {
    AudioEffectsWindowManager effects;
    QUndoStack undo;
    AppMenus::Commands commands;
    commands.toggleAudioEffects = [&] { effects.toggle(); };
    AppMenus menus(commands, nullptr, &undo);
    QMainWindow main;
    menus.install(&main);
    main.show();
    windows->openWindow(amp, nullptr);
    AUPluginPanel* panel = windows->panel(amp->id());
    ASSERT_TRUE(panel);
    panel->activateWindow();
    QApplication::setActiveWindow(panel);
    ASSERT_TRUE(QTest::qWaitForWindowActive(panel));
    QTest::keyClick(panel, Qt::Key_E, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(Rig::spinUntil([&] { return effects.isVisible(); }, 2000));
}

} // namespace

namespace {

// Off X11 (a native Wayland session; here the offscreen platform) nothing is embedded: a plug-in
// with its own X11 UI gets the generic view of its ports.
TEST_F(AUPluginWindowManagerGuiTest, WithoutAnXServerAPlugInsOwnUiGivesWayToTheGenericView) {
    auto eq = std::make_shared<AUPluginSlot>(Lv2TestBundles::kThreeBandEq, "3 Band EQ", "DISTRHO");
    rig.chain->setSlot(1, eq);
    Rig::Engine e = playing();
    windows->openWindow(eq, e.engine.get());
    AUPluginPanel* panel = opened(eq);
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->content(), AUPluginPanel::Content::genericView);
    EXPECT_FALSE(panel->pluginUi());
    ASSERT_TRUE(panel->genericView());
    EXPECT_EQ(panel->genericView()->rows().size(), 6u);
}

} // namespace

// The panel opens beside the effects window, so the chain's rows (and their bypass switches) stay in
// view: to its right, else to its left, else over its right end, never off the screen.
TEST(AUPluginPanelPlacementTest, APanelGoesBesideTheWindowWhereTheScreenHasRoom) {
    const QRect screen(0, 0, 1920, 1080);
    const QSize panel(360, 320);
    struct Case {
        QRect anchor;
        QPoint expected;
    };
    const Case cases[] = {
        {{100, 100, 700, 400}, {808, 100}},   // right
        {{1200, 50, 700, 400}, {832, 50}},    // left
        {{0, 900, 1900, 500}, {1560, 760}},   // neither: over the right end, pulled up onto the screen
        {{300, -40, 700, 400}, {1008, 0}},    // a window partly above the screen
    };
    for (const Case& c : cases) {
        const QPoint at = AUPluginPanel::besidePosition(c.anchor, panel, screen);
        EXPECT_EQ(at.x(), c.expected.x()) << "anchor at " << c.anchor.x() << "," << c.anchor.y();
        EXPECT_EQ(at.y(), c.expected.y()) << "anchor at " << c.anchor.x() << "," << c.anchor.y();
    }
}

TEST_F(AUPluginWindowManagerGuiTest, APanelOpensBesideTheWindowItIsOpenedFrom) {
    QWidget effects;
    effects.setGeometry(20, 40, 300, 200); // room at its right on the smallest test screen (800x600)
    effects.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&effects));
    windows->openWindow(amp, nullptr, &effects);
    AUPluginPanel* panel = opened(amp);
    ASSERT_TRUE(panel);
    EXPECT_FALSE(panel->frameGeometry().intersects(effects.frameGeometry()))
        << "panel at " << panel->x() << "," << panel->y();
    EXPECT_GT(panel->frameGeometry().left(), effects.frameGeometry().right()) << "to its right";
    EXPECT_LE(std::abs(panel->frameGeometry().top() - effects.frameGeometry().top()), 4) << "top edges aligned";
}
