#pragma once

#include "support/PlayerManagerFixture.h"

#include "app/AppServices.h"
#include "metadata/ArtworkManager.h"
#include "playback/LyricsManager.h"
#include "playback/NowPlayingManager.h"
#include "playback/PlaybackProgressManager.h"
#include "playback/RadioManager.h"

#include <QApplication>
#include <QDir>
#include <QMouseEvent>
#include <QWidget>

#include <memory>

// The player views over the real managers: a library file, the queue, the player on the offline
// output, and the now-playing mirror, progress, radio and artwork managers made over them.
class PlayerViewsFixture : public player_fixture::PlayerManagerFixture {
protected:
    void SetUp() override {
        PlayerManagerFixture::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        // Lyrics lookups of the now-playing mirror fail at once on a closed local port.
        const QString folder = qEnvironmentVariable("XDG_CONFIG_HOME") + "/Velmora";
        QDir().mkpath(folder);
        QFile conf(folder + "/services.conf");
        ASSERT_TRUE(conf.open(QIODevice::WriteOnly));
        conf.write("lrclib.baseUrl = http://127.0.0.1:9\n");
        conf.close();
        beforeManagers();
        if (HasFatalFailure()) {
            return;
        }
        nowPlaying = std::make_unique<NowPlayingManager>(
            NowPlayingManager::Dependencies{player(), queue, artwork, lyrics, library.db()});
        progress = std::make_unique<PlaybackProgressManager>(player());
        radio = std::make_unique<RadioManager>(library.db(), queue,
                                               [this](const Track& track) { player().playTrack(track); });
    }

    void TearDown() override {
        radio.reset();
        progress.reset();
        nowPlaying.reset();
        PlayerManagerFixture::TearDown();
    }

    // Runs before the player exists: a test that plays through a sound server sets `output` here.
    virtual void beforeManagers() {}

    AppServices services() {
        AppServices s;
        s.database = &library.db();
        s.preferences = &preferences;
        s.nowPlaying = nowPlaying.get();
        s.player = &player();
        s.queue = &queue;
        s.progress = progress.get();
        s.radio = radio.get();
        s.artwork = &artwork;
        return s;
    }

    // The player's work done and the mirrors' notices delivered.
    void settleViews() {
        settle();
        player_fixture::spin(30);
        settle();
        player_fixture::spin(30);
    }

    // A library track of its own copy of `file` (the 10 s tone by default) with these tags.
    Track libraryTrack(const QString& name, std::optional<QString> album = std::nullopt,
                       std::optional<QString> artist = std::nullopt, std::optional<QString> albumArtist = std::nullopt,
                       const QString& file = {}, double seconds = player_fixture::kFileSeconds) {
        AudioMetadata m = TestLibrary::metadata(name, name);
        m.filePath = dir.filePath(name + ".flac");
        QFile::copy(file.isEmpty() ? sourceFile : file, m.filePath);
        m.album = std::move(album);
        m.artist = std::move(artist);
        m.albumArtist = std::move(albumArtist);
        m.duration = seconds;
        m.sampleRate = player_fixture::kRate;
        m.formatName = QStringLiteral("FLAC"); // what the scanner stores for the fixture files
        m.bitDepth = 16;
        return TrackDAO(library.db()).getTrack(library.addTrack(m)).value();
    }

    // A long quiet-ish file for seeks: 200 s of a low tone at 8 kHz mono.
    static QString longFile() {
        AudioFixtures::Spec spec;
        spec.sampleRate = 8000;
        spec.channels = 1;
        spec.frames = 200 * 8000;
        spec.frequency = 220;
        return AudioFixtures::cached(spec).value_or(QString());
    }

    static void mouse(QWidget* widget, QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, QPointF(at), QPointF(widget->mapToGlobal(at)), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(widget, &event);
    }

    ArtworkManager artwork{library.db()};
    LyricsManager lyrics;
    std::unique_ptr<NowPlayingManager> nowPlaying;
    std::unique_ptr<PlaybackProgressManager> progress;
    std::unique_ptr<RadioManager> radio;
};
