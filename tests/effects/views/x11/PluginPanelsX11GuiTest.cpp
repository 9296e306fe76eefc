#include "audio/lv2/Lv2UiInstance.h"
#include "audio/lv2/Lv2World.h"
#include "effects/AUPluginSlot.h"
#include "effects/EffectChainTestRig.h"
#include "effects/views/AUPluginPanel.h"
#include "effects/views/AUPluginWindowManager.h"
#include "platform/X11WindowSize.h"
#include "support/LogCapture.h"
#include "support/Lv2TestBundles.h"
#include "support/PrivateXServer.h"
#include "support/QtPrinters.h"

#include <QImage>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using Rig = EffectChainTestRig;

bool connected(const Rig::Engine& e) {
    return e.engine->inputConnectionPoint(e.engine->mainMixerNode(), 0).has_value();
}

// The panel's area of a screenshot of the whole screen.
QImage panelArea(const QString& screenshot, const QWidget& panel) {
    const QImage screen(screenshot);
    return screen.copy(QRect(panel.mapToGlobal(QPoint(0, 0)), panel.size()));
}

int distinctColours(const QImage& image) {
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); y += 2) {
        for (int x = 0; x < image.width(); x += 2) {
            colours.insert(image.pixel(x, y));
        }
    }
    return int(colours.size());
}

// A chain holding one plug-in, playing, and its panel opened for the playing engine.
struct OpenPanel {
    Rig rig;
    std::unique_ptr<AUPluginWindowManager> windows;
    std::shared_ptr<AUPluginSlot> slot;
    Rig::Engine engine;
    AUPluginPanel* panel = nullptr;

    OpenPanel(const char* uri, const char* name, const char* maker) {
        Lv2TestBundles::install();
        rig.make();
        windows = std::make_unique<AUPluginWindowManager>(*rig.chain);
        slot = std::make_shared<AUPluginSlot>(uri, name, maker);
        rig.chain->setSlot(0, slot);
        engine = rig.attach(GeneratedSignalNode::sine(1000, Rig::kRate));
    }
    bool open() {
        if (!Rig::spinUntil([&] { return connected(engine); })) {
            return false;
        }
        windows->openWindow(slot, engine.engine.get());
        panel = Rig::spinUntil([&] { return windows->panel(slot->id()) != nullptr; })
                    ? windows->panel(slot->id())
                    : nullptr;
        return panel && QTest::qWaitForWindowExposed(panel);
    }
};

// The 3 Band EQ's own OpenGL UI, embedded in its panel: seen only in a screenshot of the X
// screen, since grabbing the widget does not show a foreign window.
TEST(PluginPanelsX11GuiTest, TheThreeBandEqualisersOwnUiIsEmbeddedAndFollowsTheSlot) {
    OpenPanel p(Lv2TestBundles::kThreeBandEq, "3 Band EQ", "DISTRHO");
    ASSERT_TRUE(p.open());
    AUPluginPanel* panel = p.panel;
    const std::shared_ptr<AUPluginSlot>& eq = p.slot;
    ASSERT_EQ(panel->content(), AUPluginPanel::Content::pluginUi);
    EXPECT_EQ(panel->windowTitle(), "3 Band EQ");
    // Sized as the UI made its window, not the 400 x 300 default.
    EXPECT_EQ(panel->uiContainer()->size(), X11WindowSize::of(panel->pluginUi()->window()));
    EXPECT_NE(panel->uiContainer()->size(), QSize(400, 300));
    Rig::spin(800);
    const QString before = PrivateXServer::current()->screenshot("plugin-panel-3-band-eq");
    ASSERT_FALSE(before.isEmpty());
    const QImage drawn = panelArea(before, *panel);
    EXPECT_GT(distinctColours(drawn), 50); // the UI's own drawing, not an empty window

    // A value set elsewhere reaches the UI within a tick of the panel.
    eq->setParameter("low", 12);
    Rig::spin(800);
    const QString after = PrivateXServer::current()->screenshot("plugin-panel-3-band-eq-low-12");
    ASSERT_FALSE(after.isEmpty());
    EXPECT_NE(panelArea(after, *panel), drawn);

    // The UI's writes go to the slot, and from there to the live instance.
    panel->pluginUi()->write(4, -9); // port 4 is "low"
    EXPECT_FLOAT_EQ(eq->parameter("low").value_or(0), -9);

    p.rig.chain->removeSlot(0);
    EXPECT_TRUE(Rig::spinUntil([&] { return p.windows->panelCount() == 0; }));
}

// The generic view, for the record: a plug-in without its own UI.
TEST(PluginPanelsX11GuiTest, TheAmplifierOpensWithTheGenericView) {
    OpenPanel p(Lv2TestBundles::kAmp, "Simple amplifier", "Steve Harris");
    p.slot->setParameter("gain", -6);
    ASSERT_TRUE(p.open());
    EXPECT_EQ(p.panel->content(), AUPluginPanel::Content::genericView);
    Rig::spin(300);
    EXPECT_FALSE(PrivateXServer::current()->screenshot("plugin-panel-generic-amp").isEmpty());
}

// A UI that will not load is named in one log line and the panel shows the generic view instead.
TEST(PluginPanelsX11GuiTest, AUiThatFailsToLoadGivesWayToTheGenericView) {
    Lv2TestBundles::install();
    auto eq = std::make_shared<AUPluginSlot>(Lv2TestBundles::kThreeBandEq, "3 Band EQ", "DISTRHO");
    Lv2PluginDescription description = *Lv2World::shared().describe(Lv2TestBundles::kThreeBandEq);
    ASSERT_TRUE(description.x11Ui);
    description.x11Ui->binaryPath = description.x11Ui->bundlePath + "/missing_ui.so";
    LogCapture log;
    AUPluginPanel panel(eq);
    EXPECT_FALSE(panel.showPluginUi(description));
    EXPECT_FALSE(panel.uiContainer());
    EXPECT_EQ(log.linesWith("editor could not be shown").size(), 1);
    panel.showGenericView(description.controls);
    EXPECT_EQ(panel.content(), AUPluginPanel::Content::genericView);
}

} // namespace
