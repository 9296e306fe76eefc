#pragma once

#include "playback/PlayerManager.h"

#include "audio/engine/AudioEngine.h"
#include "audio/engine/AudioMixerNode.h"
#include "audio/engine/AudioPlayer.h"
#include "audio/output/AudioOutput.h"
#include "audio/output/OfflineOutputBackend.h"
#include "effects/EffectChainManager.h"
#include "platform/Keychain.h"
#include "playback/QueueManager.h"
#include "playback/QueueTrackLoader.h"
#include "settings/LastFMManager.h"
#include "shared/DispatchQueue.h"
#include "shared/NotificationCenter.h"
#include "shared/Notifications.h"
#include "shared/Preferences.h"
#include "support/AudioFixtures.h"
#include "support/Polling.h"
#include "support/TestLibrary.h"
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <thread>

namespace player_fixture {

constexpr int kRate = 44100;
constexpr double kFileSeconds = 10.0;

inline void spin(int ms) {
    Polling::runFor(ms);
}

inline bool waitUntil(const std::function<bool()>& done, int ms = 5000) {
    return Polling::until(done, ms);
}

// The player's own notices, in order, with whether they arrived on the main thread.
struct PlayerNotices {
    QObject owner;
    QStringList entries;
    // Time notices of seeks only: the half-second progress tick's notice also carries "duration",
    // and a slow machine can fit a tick between a seek and the check.
    QStringList seekTimes;
    bool allOnMain = true;

    PlayerNotices() {
        auto& center = NotificationCenter::defaultCenter();
        auto record = [this](const QString& entry) {
            allOnMain = allOnMain && QThread::currentThread() == QCoreApplication::instance()->thread();
            entries << entry;
        };
        center.addObserver(&owner, Notifications::playbackStateChanged, [record](const Notification& n) {
            record("state:" + n.userInfo.value("state").toString());
        });
        center.addObserver(&owner, Notifications::trackDidChange, [record](const Notification& n) {
            if (!n.userInfo.contains("trackIndex")) { // the queue's own notice carries its index
                record("track");
            }
        });
        center.addObserver(&owner, Notifications::playbackTimeChanged, [this, record](const Notification& n) {
            const QString entry =
                "time:" + QString::number(n.userInfo.value("currentTime").toDouble(), 'f', 2);
            record(entry);
            if (!n.userInfo.contains("duration")) {
                seekTimes << entry;
            }
        });
        center.addObserver(&owner, Notifications::volumeChanged, [record](const Notification& n) {
            record("volume:" + QString::number(n.userInfo.value("volume").toFloat(), 'f', 2));
        });
        center.addObserver(&owner, Notifications::trackFavoriteChanged, [record](const Notification& n) {
            record(QString("favorite:") + (n.userInfo.value("isFavorite").toBool() ? "1" : "0"));
        });
    }
    QStringList take() {
        QStringList out = entries;
        entries.clear();
        seekTimes.clear();
        return out;
    }
};

class PlayerManagerFixture : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        audioFile = new QTemporaryDir;
        AudioFixtures::Spec spec;
        spec.frames = static_cast<std::int64_t>(kFileSeconds * kRate);
        sourceFile = AudioFixtures::make(spec, audioFile->path(), QStringLiteral("tone")).value_or(QString());
    }
    static void TearDownTestSuite() { delete audioFile; }

    void SetUp() override { ASSERT_FALSE(sourceFile.isEmpty()) << "the FLAC fixture could not be made"; }

    void TearDown() override {
        if (manager) {
            manager->stop();
            settle();
            manager.reset();
        }
        spin(20);
    }

    PlayerManager& player() {
        if (!manager) {
            manager = std::make_unique<PlayerManager>(
                PlayerManager::Dependencies{queue, library.db(), preferences, output, outputManager, effects,
                                            lastFM, playCountDelay, cleanupDelay});
        }
        return *manager;
    }

    // Every request so far has run, and what it posted on the main queue has been delivered.
    void settle() {
        for (int i = 0; i < 3; ++i) {
            manager->playerQueue().sync([] {});
            spin(10);
        }
    }

    // A library track of the fixture file (or a copy under another name), `seconds` long.
    Track addTrack(const QString& name, std::optional<QString> path = std::nullopt,
                   double seconds = kFileSeconds) {
        AudioMetadata m = TestLibrary::metadata(name, name);
        m.filePath = path.value_or(sourceFile);
        if (!path) {
            m.filePath = dir.filePath(name + ".flac");
            QFile::copy(sourceFile, m.filePath);
        }
        m.duration = seconds;
        m.sampleRate = kRate;
        const std::int64_t id = library.addTrack(m);
        return TrackDAO(library.db()).getTrack(id).value();
    }

    Track missingTrack(const QString& name) { return addTrack(name, dir.filePath(name + "-gone.flac")); }

    // Renders the output until the current player has moved `seconds` on (or finished). Small
    // blocks, each once audio is buffered: right after a seek the ring may still be refilling.
    void render(double seconds) {
        auto current = player().audioPlayer();
        ASSERT_TRUE(current);
        const double target = current->currentTime() + seconds - 1e-6;
        QElapsedTimer timer;
        timer.start();
        while (current->currentTime() < target && !current->hasFinished() && timer.elapsed() < 10000) {
            current->waitForBufferedAudio(5);
            (void)output->renderOffline(kRate / 20);
        }
    }

    void playAndSettle(const Track& track) {
        player().playTrack(track);
        settle();
        ASSERT_EQ(player().playbackState(), PlaybackState::playing);
    }

    QString scalar(const QString& sql, const DatabaseParams& params = {}) {
        return library.scalar(sql, params);
    }

    static inline QTemporaryDir* audioFile = nullptr;
    static inline QString sourceFile;

    QTemporaryDir dir;
    TestLibrary library;
    Preferences preferences{dir.filePath("preferences.json"), 0.0};
    QueueManager queue{preferences, [this](const QList<std::int64_t>& ids) {
                           return QueueTrackLoader::load(library.db(), ids);
                       }};
    std::shared_ptr<AudioOutput> output =
        AudioOutput::create(std::make_unique<OfflineOutputBackend>(), kRate).value();
    EffectChainManager effects;
    Keychain keychain;
    // Signed out (no key in services.conf) and never started: the player's calls send nothing.
    LastFMManager lastFM{{}, {library.db(), preferences, keychain, HttpClient::shared()}};
    PlayerNotices notices;
    // Set before the first player() call to change what the player is made with; both delays are
    // shortened for speed, a test about either delay sets the real one.
    AudioOutputManager* outputManager = nullptr;
    double playCountDelay = 0.3;
    double cleanupDelay = 0.05;
    std::unique_ptr<PlayerManager> manager;
};

} // namespace player_fixture
