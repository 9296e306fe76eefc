#include "library/ExternalTrackManager.h"

#include "database/DatabaseManager.h"
#include "library/AudioMetadataReader.h"
#include "library/OpenedFileCollector.h"
#include "playback/PlayerManager.h"
#include "playback/QueueManager.h"
#include "shared/DispatchQueue.h"
#include "shared/FilePathCodec.h"
#include "shared/Formatting.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QPointer>
#include <QThread>

#include <utility>

Q_LOGGING_CATEGORY(lcExternalTrack, "velmora.externaltrack")

#include <unistd.h>

namespace {

bool onMainThread() {
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

const char* unreadableReason(const QString& path) {
    if (path.isEmpty()) {
        return "it is not a local file";
    }
    if (::access(FilePathCodec::encode(path).constData(), R_OK) != 0) {
        return "it cannot be read";
    }
    return "it is damaged or holds no audio that can be played";
}

} // namespace

ExternalTrackManager& ExternalTrackManager::shared() {
    static ExternalTrackManager* instance = new ExternalTrackManager(
        Dependencies{DatabaseManager::shared(), QueueManager::shared(), PlayerManager::shared()});
    return *instance;
}

ExternalTrackManager::ExternalTrackManager(Dependencies dependencies)
    : dao_(dependencies.database), queue_(dependencies.queue), player_(dependencies.player),
      importQueue_(std::make_unique<DispatchQueue>(QStringLiteral("com.velmora.externaltrack"))) {
    reloadTracks();
    // Files taken off the list while the queue held them: the queue is restored by now, and what it
    // no longer holds can go.
    importQueue_->async([this] {
        if (alive_) {
            (void)dao_.deleteUnlisted(heldByQueue());
        }
    });
}

ExternalTrackManager::~ExternalTrackManager() {
    alive_ = false;
    importQueue_.reset(); // waits for an import in progress; it stops at its next file
}

void ExternalTrackManager::openFiles(const QList<QUrl>& urls) {
    importQueue_->async([this, urls] {
        if (!alive_) {
            return;
        }
        const QStringList paths = OpenedFileCollector::collect(urls);
        // The sound needs only the file: it starts before the listing, which waits for the database
        // queue (behind a scan's write batches, say), and the stored entries take its place after.
        std::optional<AudioMetadata> first;
        if (!paths.isEmpty() && player_.playbackState() == PlaybackState::stopped) {
            first = AudioMetadataReader::readMetadata(paths.first());
        }
        if (first) {
            DispatchQueue::main().async([self = QPointer(this), early = trackFor(*first, 0)] {
                if (self) {
                    self->playEarly(early);
                }
            });
        }
        const QList<Track> opened = importAll(paths, first);
        if (!alive_) {
            return;
        }
        DispatchQueue::main().async([self = QPointer(this), opened] {
            if (self) {
                self->playIfStopped(opened);
            }
        });
        reloadTracks(); // on the main queue, after the play request above
    });
}

QList<Track> ExternalTrackManager::importAll(const QStringList& paths,
                                             const std::optional<AudioMetadata>& first) {
    QList<Track> opened;
    for (qsizetype i = 0; i < paths.size(); ++i) {
        if (!alive_) {
            break;
        }
        const std::optional<Track> track =
            i == 0 && first ? importRead(*first) : importFile(FilePathCodec::fileUrl(paths[i]));
        if (track) {
            opened.append(*track);
        }
    }
    return opened;
}

std::optional<Track> ExternalTrackManager::importFile(const QUrl& url) {
    const QString path = OpenedFileCollector::localPath(url);
    const std::optional<AudioMetadata> metadata =
        path.isEmpty() ? std::nullopt : AudioMetadataReader::readMetadata(path);
    if (!metadata) {
        qCWarning(lcExternalTrack).noquote()
            << "Skipping" << (path.isEmpty() ? url.toDisplayString() : FilePathCodec::displayName(path))
            << "-" << unreadableReason(path);
        return std::nullopt;
    }
    return importRead(*metadata);
}

std::optional<Track> ExternalTrackManager::importRead(const AudioMetadata& metadata) {
    // Opening a listed file again plays that entry rather than listing the file a second time.
    if (std::optional<Track> listed = dao_.listedTrack(metadata.filePath)) {
        return listed;
    }
    const std::optional<std::int64_t> id = dao_.addExternalTrack(metadata);
    if (!id) {
        qCWarning(lcExternalTrack).noquote()
            << "Skipping" << metadata.filePath
            << "- it could not be stored in the list of recently opened files";
        return std::nullopt;
    }
    return trackFor(metadata, *id);
}

void ExternalTrackManager::reloadTracks() {
    // Read on the main thread, where it is published: a read taken elsewhere could be published
    // after a newer one and bring back rows the user has just removed.
    if (onMainThread()) {
        publish(dao_.getAllExternalTracks());
        return;
    }
    DispatchQueue::main().async([self = QPointer(this)] {
        if (self) {
            self->reloadTracks();
        }
    });
}

void ExternalTrackManager::removeTracks(const QList<Track>& tracks) {
    QList<std::int64_t> ids;
    for (const Track& track : tracks) {
        if (const std::optional<std::int64_t> id = ExternalTrackDAO::externalId(track)) {
            ids << *id;
        }
    }
    if (ids.isEmpty()) {
        return;
    }
    importQueue_->async([this, ids] {
        if (alive_) {
            (void)dao_.removeFromList(ids, heldByQueue());
            reloadTracks();
        }
    });
}

void ExternalTrackManager::clearAll() {
    importQueue_->async([this] {
        if (alive_) {
            (void)dao_.clearList(heldByQueue());
            reloadTracks();
        }
    });
}

QSet<std::int64_t> ExternalTrackManager::heldByQueue() const {
    QSet<std::int64_t> held;
    for (const Track& track : queue_.queue()) {
        if (const std::optional<std::int64_t> id = ExternalTrackDAO::externalId(track)) {
            held.insert(*id);
        }
    }
    return held;
}

void ExternalTrackManager::publish(const QList<Track>& list) {
    // Both at once, so a listener of either sees the other already updated.
    tracks_ = list;
    const bool countChanged = trackCount_ != list.size();
    trackCount_ = static_cast<int>(list.size());
    Q_EMIT tracksChanged();
    if (countChanged) {
        Q_EMIT trackCountChanged(trackCount_);
    }
}

void ExternalTrackManager::playEarly(const Track& early) {
    // A playing or paused track is never interrupted: the files are then only listed.
    if (player_.playbackState() != PlaybackState::stopped) {
        return;
    }
    earlyPath_ = early.filePath;
    queue_.setQueue({early}, 0);
    player_.play();
}

void ExternalTrackManager::playIfStopped(const QList<Track>& opened) {
    const std::optional<QString> early = std::exchange(earlyPath_, std::nullopt);
    if (early) {
        // The stored entries replace the early one while the queue still holds it alone; the
        // player then follows with its current track, and the sound goes on.
        const QList<Track> held = queue_.queue();
        const bool untouched = held.size() == 1 && held.first().id == 0 && held.first().filePath == *early;
        if (untouched && !opened.isEmpty() && opened.first().filePath == *early) {
            queue_.setQueue(opened, 0);
        }
        return;
    }
    if (opened.isEmpty() || player_.playbackState() != PlaybackState::stopped) {
        return;
    }
    queue_.setQueue(opened, 0);
    player_.play();
}

Track ExternalTrackManager::trackFor(const AudioMetadata& m, std::int64_t externalId) {
    Track t;
    t.id = -externalId; // outside files carry the negated store id, apart from every library id
    t.title = m.title.value_or(QStringLiteral("Unknown"));
    t.titleSort = sortName(t.title);
    t.artistName = m.artist;
    t.albumTitle = m.album;
    t.albumArtistName = m.albumArtist;
    t.genreName = m.genre;
    t.composerName = m.composer;
    t.trackNumber = m.trackNumber;
    t.discNumber = m.discNumber;
    t.year = m.year;
    t.duration = m.duration;
    t.bitrate = m.bitrate;
    t.sampleRate = m.sampleRate;
    t.channelCount = m.channelCount;
    t.formatName = m.formatName;
    t.bitDepth = m.bitDepth;
    t.filePath = m.filePath;
    t.fileSize = m.fileSize;
    t.lyrics = m.lyrics;
    t.replayGainTrackGain = m.replayGainTrackGain;
    t.replayGainAlbumGain = m.replayGainAlbumGain;
    t.dateAdded = QDateTime::currentDateTimeUtc();
    t.dateModified = t.dateAdded;
    return t;
}
