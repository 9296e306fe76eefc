#pragma once

// The real playing stack over a library of the test's own: the player on the offline output, the
// queue, the now-playing state with the real artwork and lyrics services, and the playback
// position, handed to the views as the program hands in the shared ones. The lyrics service asks
// a local server that knows no lyrics.

#include "support/PlayerManagerFixture.h"

#include "app/AppServices.h"
#include "library/AudioMetadataReader.h"
#include "metadata/ArtworkManager.h"
#include "playback/LyricsManager.h"
#include "playback/NowPlayingManager.h"
#include "playback/PlaybackProgressManager.h"
#include "support/LocalHttpServer.h"
#include "views/player/ImmersiveWindowManager.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>

#include <memory>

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
        nowPlaying = std::make_unique<NowPlayingManager>(
            NowPlayingManager::Dependencies{player(), queue, artwork, lyrics, library.db()});
        progress = std::make_unique<PlaybackProgressManager>(player());
        ImmersiveWindowManager::shared().setServices(services());
    }

    void TearDown() override {
        ImmersiveWindowManager::shared().close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ImmersiveWindowManager::shared().setServices(AppServices{});
        if (manager) {
            manager->stop();
            settle();
        }
        progress.reset();
        nowPlaying.reset();
        PlayerManagerFixture::TearDown();
    }

    AppServices services() {
        AppServices s;
        s.database = &library.db();
        s.preferences = &preferences;
        s.nowPlaying = nowPlaying.get();
        s.player = &player();
        s.queue = &queue;
        s.progress = progress.get();
        s.artwork = &artwork;
        return s;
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
    LyricsManager lyrics;
    ArtworkManager artwork{library.db()};
    std::unique_ptr<NowPlayingManager> nowPlaying;
    std::unique_ptr<PlaybackProgressManager> progress;
};
