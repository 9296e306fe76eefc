/*
 * Runs AudioOutputManager against a PulseAudio server started for the test, while sound output
 * goes to an offline backend. Changes are made on the server with pactl, and the tests wait until
 * the manager's device list shows them; in the other direction, the manager selects a device and
 * pactl confirms it. Notices must arrive on the main thread even when the server is read in the
 * background. The last test uses an address without a server and expects empty answers.
 */
#include "playback/AudioOutputManager.h"

#include "audio/output/AudioOutput.h"
#include "audio/output/OfflineOutputBackend.h"
#include "shared/Preferences.h"
#include "support/Polling.h"
#include "support/PrivatePulseServer.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Takes a new device list on each call, which makes it usable as the condition of a wait. It
// matches the id, not the display name.
bool lists(const AudioOutputManager& manager, const QString& id) {
    const QList<AudioDevice> devices = manager.availableDevices();
    return std::any_of(devices.begin(), devices.end(), [&](const AudioDevice& d) { return d.id == id; });
}

// Every manager here talks to a private server, so changing its default sink disturbs no one.
class AudioOutputManagerIntegrationTest : public ::testing::Test {
protected:
    // The server has to run before the manager is created, because the manager is given its
    // address and, in the default mode, the tests read devices from it straight away.
    void SetUp() override {
        if (!server.start()) {
            GTEST_SKIP() << "no PulseAudio to start";
        }
        output = AudioOutput::create(std::make_unique<OfflineOutputBackend>(), 44100).value();
        manager = std::make_unique<AudioOutputManager>(preferences, output, server.address());
    }

    // The order of the members matters: preferences needs the directory's path, and the manager,
    // declared last, is destroyed first, while the server, output and preferences it was given
    // still exist.
    QTemporaryDir dir;
    Preferences preferences{dir.filePath(QStringLiteral("preferences.json")), 0};
    PrivatePulseServer server;
    std::shared_ptr<AudioOutput> output;
    std::unique_ptr<AudioOutputManager> manager;
};

TEST_F(AudioOutputManagerIntegrationTest, ListsTheSinksWithTheDefaultAndItsRate) {
    ASSERT_TRUE(lists(*manager, QStringLiteral("private")));
    ASSERT_TRUE(manager->currentDevice().has_value());
    EXPECT_EQ(manager->currentDevice()->id, "private");
    EXPECT_FALSE(manager->currentDevice()->name.isEmpty());
    EXPECT_FALSE(manager->currentDevice()->isAirPlay);
    // This is the rate of the server's sink; it happens to equal the rate the offline output was
    // created with.
    EXPECT_DOUBLE_EQ(manager->currentSampleRate(), 44100);
    EXPECT_FALSE(manager->isHogModeEnabled());
    EXPECT_EQ(preferences.boolValue(QStringLiteral("sampleRateSwitchingEnabled")), false)
        << "written at creation";
}

// The program's own manager reads the server off the main thread, so its start never waits for
// the sound server; what it finds arrives as change notices, and later changes still reach it.
TEST_F(AudioOutputManagerIntegrationTest, ABackgroundFirstReadPublishesTheDevicesOnTheMainThread) {
    auto deferred = AudioOutput::createDeferred(std::make_unique<OfflineOutputBackend>(),
                                                std::make_unique<OfflineOutputBackend>(), 48000);
    AudioOutputManager background(preferences, deferred, server.address(), nullptr,
                                  AudioOutputManager::FirstRead::inBackground);
    int deviceNotices = 0;
    // Starts true and is combined with each notice, so a single one on another thread leaves it
    // false. The count of 1 below makes sure that it was tested at all.
    bool onMainThread = true;
    // Without a context object the lambda runs directly on the emitting thread, which is what the
    // check needs to see. The connection is made after construction, so a notice sent inside the
    // constructor would be missed and the count would stay 0.
    QObject::connect(&background, &AudioOutputManager::currentDeviceChanged, [&] {
        ++deviceNotices;
        onMainThread = onMainThread && QThread::currentThread() == QCoreApplication::instance()->thread();
    });
    ASSERT_TRUE(Polling::until([&] { return background.currentDevice().has_value(); }, 10000));
    EXPECT_EQ(background.currentDevice()->id, "private");
    EXPECT_TRUE(lists(background, QStringLiteral("private")));
    EXPECT_EQ(deviceNotices, 1);
    EXPECT_TRUE(onMainThread);

    // A null sink needs no hardware, which makes it an easy way to add a device on demand.
    ASSERT_EQ(server.pactl({"load-module", "module-null-sink", "sink_name=second"}), 0);
    EXPECT_TRUE(Polling::until([&] { return lists(background, QStringLiteral("second")); }, 10000))
        << "the listener connected in the background hears later changes";
}

TEST_F(AudioOutputManagerIntegrationTest, ADeviceListChangeReachesTheManagerOnTheMainThread) {
    bool onMainThread = false;
    int changes = 0;
    QObject::connect(manager.get(), &AudioOutputManager::availableDevicesChanged, [&] {
        ++changes;
        onMainThread = QThread::currentThread() == QCoreApplication::instance()->thread();
    });
    // pactl prints the index of the loaded module, which is needed later to unload exactly this
    // one.
    QString module;
    ASSERT_EQ(server.pactl({"load-module", "module-null-sink", "sink_name=second",
                            "sink_properties=device.description=Second"},
                           &module),
              0);
    // qWaitFor processes events while it waits; a blocking sleep would hold back notices queued
    // for this thread.
    EXPECT_TRUE(QTest::qWaitFor([&] { return lists(*manager, QStringLiteral("second")); }, 10000));
    EXPECT_TRUE(onMainThread);
    const auto devices = manager->availableDevices();
    const auto second =
        std::find_if(devices.begin(), devices.end(), [](const AudioDevice& d) { return d.id == "second"; });
    ASSERT_NE(second, devices.end());
    // The display name comes from the sink's description and the id from sink_name.
    EXPECT_EQ(second->name, "Second");

    ASSERT_EQ(server.pactl({"unload-module", module.trimmed()}), 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !lists(*manager, QStringLiteral("second")); }, 10000));
    // At least one notice for the arrival and one for the removal; the server may cause more, so
    // the exact number is left open.
    EXPECT_GE(changes, 2);
}

TEST_F(AudioOutputManagerIntegrationTest, SelectingADeviceMakesItTheServersDefault) {
    ASSERT_EQ(server.pactl({"load-module", "module-null-sink", "sink_name=second"}), 0);
    // The new sink must be in the manager's list before it is selected, otherwise the test would
    // race with the change notice.
    ASSERT_TRUE(QTest::qWaitFor([&] { return lists(*manager, QStringLiteral("second")); }, 10000));
    EXPECT_TRUE(
        manager->selectOutputDevice(AudioDevice{QStringLiteral("second"), QStringLiteral("Second"), false}));
    // Read without a wait, so the manager must have updated its current device by the time
    // selectOutputDevice returns.
    EXPECT_EQ(manager->currentDevice()->id, "second");
    QString name;
    // Asking the server through pactl shows that the default really moved and not just the
    // manager's own record.
    ASSERT_EQ(server.pactl({"get-default-sink"}, &name), 0);
    EXPECT_EQ(name.trimmed(), "second");

    EXPECT_FALSE(manager->selectOutputDevice(
        AudioDevice{QStringLiteral("missing"), QStringLiteral("Missing"), false}));
    EXPECT_EQ(manager->currentDevice()->id, "second") << "a failed switch changes nothing";
}

TEST_F(AudioOutputManagerIntegrationTest, ExclusiveAccessToASinkWithoutACardFailsAndIsStoredOff) {
    // Starting from off, the toggle asks for exclusive access. It cannot be had here, so both the
    // state and the stored preference must show the outcome, not the request, and the output keeps
    // its offline backend.
    manager->toggleHogMode();
    EXPECT_FALSE(manager->isHogModeEnabled());
    EXPECT_EQ(preferences.boolValue(QStringLiteral("hogModeEnabled")), false);
    EXPECT_EQ(output->backendName(), "offline");
}

TEST_F(AudioOutputManagerIntegrationTest, ARateSwitchReopensOurStreamAtTheTrackRate) {
    // The sink offers one continuous range, given as its lowest and highest rate, and 96000 lies
    // inside it.
    const auto ranges = manager->availableSampleRates(QStringLiteral("private"));
    ASSERT_EQ(ranges.size(), 1u);
    EXPECT_LE(ranges.front().first, 44100);
    EXPECT_GE(ranges.front().second, 192000);
    EXPECT_TRUE(manager->setNominalSampleRate(QStringLiteral("private"), 96000));
    // Both sides must agree: the output has reopened at 96000, and the manager reports the same
    // rate for the device.
    EXPECT_DOUBLE_EQ(output->sampleRate(), 96000);
    EXPECT_DOUBLE_EQ(manager->nominalSampleRate(QStringLiteral("private")), 96000);
    EXPECT_FALSE(manager->setNominalSampleRate(QStringLiteral("missing"), 48000));
    EXPECT_TRUE(manager->availableSampleRates(QStringLiteral("missing")).empty());
}

// Does not use the fixture, so it runs even where PulseAudio cannot be started.
TEST(AudioOutputManagerNoServerTest, WithoutAServerThereAreNoDevices) {
    QTemporaryDir dir;
    Preferences preferences(dir.filePath(QStringLiteral("preferences.json")), 0);
    auto output = AudioOutput::create(std::make_unique<OfflineOutputBackend>(), 44100).value();
    // The address names a socket in a new temporary directory where nothing listens, so the
    // connection must fail.
    AudioOutputManager manager(preferences, output,
                               QStringLiteral("unix:") + dir.filePath(QStringLiteral("none")));
    EXPECT_TRUE(manager.availableDevices().isEmpty());
    EXPECT_FALSE(manager.currentDevice().has_value());
    EXPECT_DOUBLE_EQ(manager.currentSampleRate(), 0);
    EXPECT_FALSE(manager.deviceName(QStringLiteral("test")).has_value());
    manager.toggleHogMode();
    EXPECT_FALSE(manager.isHogModeEnabled());
}

} // namespace
