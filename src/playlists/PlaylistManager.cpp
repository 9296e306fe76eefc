#include "playlists/PlaylistManager.h"

#include "playlists/DeletePlaylistCommand.h"
#include "playlists/PlaylistFileReader.h"
#include "playlists/PlaylistFileWriter.h"
#include "playlists/PlaylistText.h"
#include "playlists/RemoveTrackCommand.h"
#include "playlists/UndoRedoManager.h"
#include "shared/NotificationCenter.h"
#include "shared/Notifications.h"

#include <QDateTime>
#include <QFileInfo>
#include <QSaveFile>
#include <QThread>

namespace {

const QString deleteStatement = QStringLiteral("DELETE FROM playlists WHERE id = ?");

QVariantMap info(const QString& action, std::int64_t playlistId) {
    return {{QStringLiteral("action"), action},
            {QStringLiteral("playlistId"), QVariant::fromValue<qint64>(playlistId)}};
}

QVariantMap trackInfo(const QString& action, std::int64_t playlistId, std::int64_t trackId) {
    QVariantMap map = info(action, playlistId);
    map.insert(QStringLiteral("trackId"), QVariant::fromValue<qint64>(trackId));
    return map;
}

void post(const QString& name, const QVariantMap& userInfo) {
    NotificationCenter::defaultCenter().post(name, {}, userInfo);
}

void postOnMain(const QString& name, const QVariantMap& userInfo) {
    DispatchQueue::main().async([name, userInfo] { post(name, userInfo); });
}

template <class R, class C> void callOnMain(const C& completion, R result) {
    if (completion) {
        DispatchQueue::main().async([completion, result = std::move(result)] { completion(result); });
    }
}

bool onMainThread() {
    return QThread::currentThread() == DispatchQueue::main().context()->thread();
}

} // namespace

PlaylistManager& PlaylistManager::shared() {
    static PlaylistManager* instance =
        new PlaylistManager(DatabaseManager::shared(), UndoRedoManager::shared());
    return *instance;
}

PlaylistManager::PlaylistManager(DatabaseManager& db, UndoRedoManager& undo)
    : db_(db), undo_(undo), playlistDAO_(db), trackDAO_(db),
      playlistQueue_(std::make_unique<DispatchQueue>(QStringLiteral("com.velmora.playlists"))) {}

PlaylistManager::~PlaylistManager() {
    *alive_ = false;
    playlistQueue_.reset();
}

template <class F> void PlaylistManager::enqueue(F&& work) {
    playlistQueue_->async([alive = alive_, work = std::forward<F>(work)] {
        if (*alive) {
            work();
        }
    });
}

void PlaylistManager::createPlaylist(const QString& name, bool isSmartPlaylist,
                                     std::optional<QString> smartCriteria, CreateCompletion completion) {
    enqueue([this, name, isSmartPlaylist, smartCriteria, completion] {
        PlaylistResult<Playlist> result = createOnQueue(name, isSmartPlaylist, smartCriteria);
        if (result.ok()) {
            postOnMain(Notifications::playlistsChanged, info(QStringLiteral("created"), result.value().id));
        }
        callOnMain(completion, std::move(result));
    });
}

PlaylistResult<Playlist> PlaylistManager::createOnQueue(const QString& name, bool isSmartPlaylist,
                                                        const std::optional<QString>& smartCriteria) {
    if (PlaylistText::trimmed(name).isEmpty()) {
        return PlaylistError::invalidName;
    }
    for (const Playlist& existing : playlistDAO_.getAllPlaylists()) {
        if (PlaylistText::sameName(existing.name, name)) {
            return PlaylistError::duplicateName;
        }
    }
    Playlist playlist;
    playlist.name = name;
    playlist.dateCreated = QDateTime::currentDateTimeUtc();
    playlist.dateModified = playlist.dateCreated;
    playlist.isSmartPlaylist = isSmartPlaylist;
    playlist.smartCriteria = smartCriteria;
    const std::int64_t id = playlistDAO_.createPlaylist(playlist);
    if (id <= 0) {
        return PlaylistError::creationFailed;
    }
    std::optional<Playlist> stored = playlistDAO_.getPlaylist(id);
    if (!stored) {
        // A row nobody can read back would surface later as a nameless playlist: take it out again.
        (void)db_.execute(deleteStatement, {id});
        return PlaylistError::creationFailed;
    }
    return std::move(*stored);
}

void PlaylistManager::deletePlaylist(std::int64_t playlistId, Completion completion) {
    enqueue([this, playlistId, completion] {
        if (!playlistDAO_.getPlaylist(playlistId)) {
            callOnMain(completion, PlaylistResult<>(PlaylistError::notFound));
            return;
        }
        if (!db_.execute(deleteStatement, {playlistId})) {
            callOnMain(completion, PlaylistResult<>(PlaylistError::unknown));
            return;
        }
        postOnMain(Notifications::playlistsChanged, info(QStringLiteral("deleted"), playlistId));
        callOnMain(completion, PlaylistResult<>::success());
    });
}

void PlaylistManager::addTracks(const QList<std::int64_t>& trackIds, std::int64_t playlistId,
                                Completion completion) {
    enqueue([this, trackIds, playlistId, completion] {
        if (!playlistDAO_.getPlaylist(playlistId)) {
            callOnMain(completion, PlaylistResult<>(PlaylistError::notFound));
            return;
        }
        // On a failed append the tracks already written are announced, the rest is reported.
        QList<std::int64_t> announced;
        bool failed = false;
        for (std::int64_t id : trackIds) {
            if (trackDAO_.getTrack(id) && !playlistDAO_.addTrack(playlistId, id)) {
                failed = true;
                break;
            }
            announced.append(id);
        }
        if (!failed || announced.size() > 0) {
            QVariantMap userInfo = info(QStringLiteral("tracks_added"), playlistId);
            userInfo.insert(QStringLiteral("trackIds"),
                            QVariant::fromValue(QList<qint64>(announced.begin(), announced.end())));
            postOnMain(Notifications::playlistContentChanged, userInfo);
        }
        callOnMain(completion,
                   failed ? PlaylistResult<>(PlaylistError::unknown) : PlaylistResult<>::success());
    });
}

void PlaylistManager::removeTrack(std::int64_t trackId, std::int64_t playlistId) {
    Q_ASSERT(onMainThread());
    // A track that is not in the playlist has nothing to remove and nothing to put back.
    const std::optional<std::int64_t> position = playlistDAO_.getTrackPosition(playlistId, trackId);
    if (!position || !playlistDAO_.removeTrack(playlistId, trackId)) {
        return;
    }
    DispatchQueue::main().async([this, alive = alive_, playlistId, trackId, position = *position] {
        post(Notifications::playlistContentChanged,
             trackInfo(QStringLiteral("track_removed"), playlistId, trackId));
        DispatchQueue::main().async([this, alive, playlistId, trackId, position] {
            if (*alive) {
                undo_.undoStack().push(new RemoveTrackCommand(*this, playlistId, trackId, position));
            }
        });
    });
}

void PlaylistManager::deletePlaylistWithUndo(std::int64_t playlistId) {
    Q_ASSERT(onMainThread());
    std::optional<Playlist> playlist = playlistDAO_.getPlaylist(playlistId);
    if (!playlist) {
        return;
    }
    QList<Track> tracks = playlistDAO_.getPlaylistTracks(playlistId);
    if (!db_.execute(deleteStatement, {playlistId})) {
        return;
    }
    DispatchQueue::main().async(
        [this, alive = alive_, playlist = std::move(*playlist), tracks = std::move(tracks)] {
            post(Notifications::playlistsChanged, info(QStringLiteral("deleted"), playlist.id));
            DispatchQueue::main().async([this, alive, playlist, tracks] {
                if (*alive) {
                    undo_.undoStack().push(new DeletePlaylistCommand(*this, playlist, tracks));
                }
            });
        });
}

Status PlaylistManager::restoreEntry(std::int64_t playlistId, std::int64_t trackId, std::int64_t position) {
    const Status inserted = playlistDAO_.insertTrack(playlistId, trackId, position);
    if (inserted) {
        post(Notifications::playlistContentChanged,
             trackInfo(QStringLiteral("track_added"), playlistId, trackId));
    }
    return inserted;
}

Status PlaylistManager::removeEntry(std::int64_t playlistId, std::int64_t trackId) {
    const Status removed = playlistDAO_.removeTrack(playlistId, trackId);
    if (removed) {
        post(Notifications::playlistContentChanged,
             trackInfo(QStringLiteral("track_removed"), playlistId, trackId));
    }
    return removed;
}

std::int64_t PlaylistManager::recreatePlaylist(const Playlist& old, const QList<Track>& tracks) {
    Playlist playlist = old;
    playlist.id = 0;
    playlist.dateModified = QDateTime::currentDateTimeUtc();
    playlist.trackCount = 0;
    const std::int64_t id = playlistDAO_.createPlaylist(playlist);
    if (id <= 0) {
        return 0;
    }
    for (const Track& track : tracks) {
        (void)playlistDAO_.addTrack(id, track.id);
    }
    recreatedAs_.insert(old.id, id);
    post(Notifications::playlistsChanged, info(QStringLiteral("created"), id));
    return id;
}

std::int64_t PlaylistManager::currentPlaylistId(std::int64_t playlistId) const {
    // Each undo of the same deletion re-creates it again: follow the chain to the newest.
    for (auto it = recreatedAs_.constFind(playlistId); it != recreatedAs_.constEnd();
         it = recreatedAs_.constFind(playlistId)) {
        playlistId = it.value();
    }
    return playlistId;
}

Status PlaylistManager::deleteRow(std::int64_t playlistId) {
    const Status deleted = db_.execute(deleteStatement, {playlistId});
    if (deleted) {
        post(Notifications::playlistsChanged, info(QStringLiteral("deleted"), playlistId));
    }
    return deleted;
}

void PlaylistManager::importPlaylist(const QString& path, ImportCompletion completion) {
    const auto reply = [completion](const QString& message) {
        if (completion) {
            DispatchQueue::main().async([completion, message] { completion(message); });
        }
    };
    enqueue([this, path, completion, reply] {
        const Result<QStringList> entries = PlaylistFileReader::readEntries(path);
        if (!entries) {
            reply(entries.errorMessage());
            return;
        }
        const QFileInfo file(path);
        const QList<std::int64_t> ids = matchEntries(*entries, file.absolutePath());
        if (ids.isEmpty()) {
            reply(noMatchesMessage);
            return;
        }
        const QString name = file.completeBaseName().isEmpty() ? file.fileName() : file.completeBaseName();
        finishImport(name, ids, entries->size(), completion);
    });
}

QList<std::int64_t> PlaylistManager::matchEntries(const QStringList& entries, const QString& folder) {
    static const QString lookUp = QStringLiteral("SELECT * FROM tracks WHERE file_path = ?");
    // One block on the database queue for the whole file rather than one dispatch per entry.
    return db_.perform([&] {
        const auto find = [&](const QString& path) -> std::optional<std::int64_t> {
            const DatabaseRows rows = db_.queryOnQueue(lookUp, {path});
            if (rows.isEmpty()) {
                return std::nullopt;
            }
            const std::optional<Track> track = TrackDAO::trackFromRow(rows.first());
            return track ? std::optional(track->id) : std::nullopt;
        };
        QList<std::int64_t> ids;
        for (const QString& entry : entries) {
            std::optional<std::int64_t> id = find(PlaylistFileReader::resolve(entry, folder));
            if (!id) {
                if (const auto lenient = PlaylistFileReader::lenientPath(entry, folder)) {
                    id = find(*lenient);
                }
            }
            if (id) {
                ids.append(*id);
            }
        }
        return ids;
    });
}

void PlaylistManager::finishImport(const QString& name, const QList<std::int64_t>& ids, qsizetype entryCount,
                                   ImportCompletion completion) {
    const QString message = QStringLiteral("Imported \"%1\" with %2 of %3 tracks.")
                                .arg(name, QString::number(ids.size()), QString::number(entryCount));
    createPlaylist(name, false, std::nullopt,
                   [this, alive = alive_, ids, message, completion](const PlaylistResult<Playlist>& result) {
                       if (!result.ok()) {
                           if (completion) {
                               completion(playlistErrorDescription(result.error()));
                           }
                           return;
                       }
                       if (*alive) {
                           addTracks(ids, result.value().id);
                       }
                       if (completion) {
                           completion(message);
                       }
                   });
}

Status PlaylistManager::exportPlaylist(const QString& path, const QList<Track>& tracks) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return Status::failure(file.errorString());
    }
    const QByteArray bytes = PlaylistFileWriter::render(tracks);
    if (file.write(bytes) != bytes.size() || !file.commit()) {
        const QString reason = file.errorString();
        file.cancelWriting();
        return Status::failure(reason);
    }
    return {};
}
