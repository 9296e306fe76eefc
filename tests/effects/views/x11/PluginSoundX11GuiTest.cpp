// The player on a real X screen playing through a null sink of the test's own, with swh "amp" in the
// chain: the gain set in its panel's generic view is what the recording of the sink hears, on the
// playing track, on the next one and after the chain is restored from its file.
#include "effects/AUPluginSlot.h"
#include "effects/EffectChainTestRig.h"
#include "effects/views/AUParameterSlider.h"
#include "effects/views/AUPluginPanel.h"
#include "effects/views/AUPluginWindowManager.h"
#include "support/Lv2TestBundles.h"
#include "support/MonitorRecorder.h"
#include "support/PlayerManagerFixture.h"
#include "support/PrivateXServer.h"
#include "support/RecordedSink.h"
#include "support/SinkRecorder.h"

#include <QSlider>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

using namespace player_fixture;

namespace {

class PluginSoundX11GuiTest : public PlayerManagerFixture {
protected:
    void SetUp() override {
        PlayerManagerFixture::SetUp();
        if (HasFatalFailure())
            return;
        if (!SinkRecorder::serverAvailable())
            GTEST_SKIP() << "no sound server";
        Lv2TestBundles::install();
        const std::optional<QString> failed = sound.open(kRate);
        ASSERT_FALSE(failed) << failed->toStdString();
        output = sound.output();
        recorder = &sound.recorder();
    }

    void TearDown() override {
        windows.reset();
        PlayerManagerFixture::TearDown();
        sound.stop();
    }

    // A player over the rig's chain, as start-up makes one over the restored chain.
    PlayerManager& startPlayer() {
        manager = std::make_unique<PlayerManager>(
            PlayerManager::Dependencies{queue, library.db(), preferences, output, nullptr, *rig.chain, lastFM,
                                        playCountDelay, cleanupDelay});
        return *manager;
    }

    // The sink's level over a quarter second, `afterSeconds` from now, in dB of full scale.
    double levelDb(double afterSeconds = 0.8) {
        QString why;
        const std::vector<float> samples = recorder->heard(afterSeconds, 0.25, spin, &why);
        if (samples.empty()) {
            ADD_FAILURE() << why.toStdString();
            return -200;
        }
        double sum = 0;
        for (float v : samples)
            sum += double(v) * v;
        return 10 * std::log10(std::max(sum / double(samples.size()), 1e-20));
    }

    AUParameterSlider* gainRow(AUPluginPanel& panel) {
        for (AUParameterSlider* row : panel.findChildren<AUParameterSlider*>())
            if (row->port().symbol == QLatin1String("gain"))
                return row;
        return nullptr;
    }

    AUPluginPanel* openPanel(const std::shared_ptr<AUPluginSlot>& amp) {
        windows = std::make_unique<AUPluginWindowManager>(*rig.chain);
        windows->openWindow(amp, &manager->audioPlayer()->engine());
        if (!waitUntil([&] { return windows->panel(amp->id()) != nullptr; }))
            return nullptr;
        AUPluginPanel* panel = windows->panel(amp->id());
        return QTest::qWaitForWindowExposed(panel) ? panel : nullptr;
    }

    EffectChainTestRig rig;
    RecordedSink sound;
    MonitorRecorder* recorder = nullptr;
    std::unique_ptr<AUPluginWindowManager> windows;
};

TEST_F(PluginSoundX11GuiTest, TheGainSetInThePanelIsHeardOnThisTrackTheNextAndAfterARestart) {
    const Track first = addTrack("first"), second = addTrack("second");
    rig.make();
    auto amp = std::make_shared<AUPluginSlot>(Lv2TestBundles::kAmp, "Simple amplifier", "Steve Harris");
    rig.chain->setSlot(0, amp); // before the track starts
    queue.setQueue({first, second}, 0);
    startPlayer().play();
    settle();
    ASSERT_EQ(manager->playbackState(), PlaybackState::playing);
    const double unity = levelDb();
    ASSERT_GT(unity, -12) << "the tone reaches the sink through the plug-in";

    AUPluginPanel* panel = openPanel(amp);
    ASSERT_TRUE(panel);
    ASSERT_EQ(panel->content(), AUPluginPanel::Content::genericView);
    AUParameterSlider* gain = gainRow(*panel);
    ASSERT_TRUE(gain && gain->slider());
    // The slider's nearest step to -6 dB over its -70 ... 70 range.
    gain->slider()->setValue(std::lround(AUParameterSlider::fineSteps * 64 / 140.0));
    ASSERT_NEAR(amp->parameter("gain").value_or(0), -6, 0.02);
    spin(300);
    EXPECT_FALSE(PrivateXServer::current()->screenshot("plugin-panel-amp-minus-6-db").isEmpty());
    EXPECT_NEAR(levelDb() - unity, -6, 0.2);

    manager->next();
    settle();
    ASSERT_TRUE(waitUntil([&] { return queue.currentIndex() == 1; }));
    // After the skip's crossfade (3 s by default), where the two tracks' equal tones interfere.
    EXPECT_NEAR(levelDb(3.6) - unity, -6, 0.2) << "the next track's engine takes the same value";

    panel->close();
    ASSERT_TRUE(waitUntil([&] { return windows->panelCount() == 0; }));
    EXPECT_NEAR(amp->parameter("gain").value_or(0), -6, 0.02) << "closing the panel keeps the value";

    // A restart: the player and the chain go, and the chain comes back from what the close saved.
    manager->stop();
    settle();
    manager.reset();
    windows.reset();
    rig.make();
    queue.setQueue({first, second}, 0);
    startPlayer().play();
    settle();
    EXPECT_NEAR(levelDb(1.5) - unity, -6, 0.2) << "the restored chain plays at the saved gain";
}

} // namespace
