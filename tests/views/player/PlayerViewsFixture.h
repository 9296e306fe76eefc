#pragma once

#include "support/PlayerManagerFixture.h"

#include "app/AppServices.h"
#include "metadata/ArtworkManager.h"
#include "playback/LyricsManager.h"
#include "playback/NowPlayingManager.h"
#include "playback/PlaybackProgressManager.h"
#include "playback/RadioManager.h"
#include "library/AudioMetadataReader.h"
#include "support/LocalHttpServer.h"
#include "views/player/ImmersiveWindowManager.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QMouseEvent>
#include <QWidget>

#include <memory>

// The player views over the real managers: a library file, the queue, the player on the offline
// output, and the now-playing mirror, progress, radio and artwork managers made over them. The
// lyrics service asks a local server that knows no lyrics, so a track's own lyrics are shown.
class PlayerViewsFixture : public player_fixture::PlayerManagerFixture {
protected:
    void SetUp() override {
        PlayerManagerFixture::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        ASSERT_TRUE(server.start());
        server.setResponse("GET", "/api/get", {404, "{}", "application/json", {}, 0});
        const QString folder = qEnvironmentVariable("XDG_CONFIG_HOME") + "/Velmora";
        QDir().mkpath(folder);
        QFile conf(folder + "/services.conf");
        ASSERT_TRUE(conf.open(QIODevice::WriteOnly));
        conf.write("lrclib.baseUrl = " + server.baseUrl().toUtf8() + "\n");
        conf.close();
        lyrics.clearCache();
        beforeManagers();
        if (HasFatalFailure()) {
            return;
        }
        nowPlaying = std::make_unique<NowPlayingManager>(
            NowPlayingManager::Dependencies{player(), queue, artwork, lyrics, library.db()});
        progress = std::make_unique<PlaybackProgressManager>(player(), queue);
        radio = std::make_unique<RadioManager>(library.db(), queue,
                                               [this](const Track& track) { player().playTrack(track); });
        ImmersiveWindowManager::shared().setServices(services());
    }

    void TearDown() override {
        ImmersiveWindowManager::shared().close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ImmersiveWindowManager::shared().setServices(AppServices{});
        if (manager) {
            manager->stop();
            settle();
            // A retired player is let go by a delayed clean-up task; it must go while the output it
            // was made on still exists.
            player_fixture::spin(static_cast<int>(cleanupDelay * 1000) + 100);
        }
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

    // Plays `track` and waits until the now-playing state shows it with its artwork and lyrics
    // settled.
    bool playAndShow(const Track& track) {
        player().playTrack(track);
        settle();
        return player_fixture::waitUntil(
            [&] {
                const auto& current = nowPlaying->currentTrack();
                const auto art = nowPlaying->artworkState().kind;
                const auto words = nowPlaying->lyricsState().kind;
                return current && current->id == track.id && art != LoadingState::Kind::loading &&
                       words != LoadingState::Kind::loading && words != LoadingState::Kind::idle;
            },
            10000);
    }

    // A library track of a FLAC file made now, with its tags (LYRICS among them) and, when asked,
    // an embedded cover, read back as the scanner reads it.
    Track encodedTrack(const QString& name, const QMap<QString, QString>& tags, bool withCover) {
        AudioFixtures::Spec spec;
        spec.frames = static_cast<std::int64_t>(player_fixture::kFileSeconds * player_fixture::kRate);
        spec.tags = tags;
        if (withCover) {
            QImage cover(300, 300, QImage::Format_RGB32);
            QPainter painter(&cover);
            QLinearGradient fill(0, 0, 300, 300);
            fill.setColorAt(0, QColor(220, 90, 40));
            fill.setColorAt(1, QColor(60, 40, 160));
            painter.fillRect(cover.rect(), fill);
            painter.setBrush(QColor(250, 220, 90));
            painter.setPen(Qt::NoPen);
            painter.drawEllipse(QPoint(150, 150), 80, 80);
            painter.end();
            const QString picture = dir.filePath(name + "-cover.png");
            EXPECT_TRUE(cover.save(picture, "PNG"));
            spec.encoderArguments = {"--picture=" + picture};
        }
        const std::optional<QString> path = AudioFixtures::make(spec, dir.path(), name);
        EXPECT_TRUE(path.has_value());
        std::optional<AudioMetadata> metadata = AudioMetadataReader::readMetadata(path.value_or(QString()));
        EXPECT_TRUE(metadata.has_value());
        if (!metadata) {
            return {};
        }
        return TrackDAO(library.db()).getTrack(library.addTrack(*metadata)).value_or(Track{});
    }

    // Moves the position to `seconds` and lets the progress state publish it.
    void seekAndSettle(double seconds) {
        player().seek(seconds);
        settle();
        progress->refresh();
        QApplication::processEvents();
    }

    LocalHttpServer server;
    ArtworkManager artwork{library.db()};
    LyricsManager lyrics;
    std::unique_ptr<NowPlayingManager> nowPlaying;
    std::unique_ptr<PlaybackProgressManager> progress;
    std::unique_ptr<RadioManager> radio;
};
