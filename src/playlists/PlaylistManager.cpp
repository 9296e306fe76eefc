/*
 * Creates, edits, deletes, imports and exports playlists. Database work runs in order on a private
 * queue, which then sends notifications and completions to the main thread. The undoable
 * operations push a command once their first run has succeeded; the methods taking a Failure
 * repeat or reverse such an operation without pushing another. Undoing a deletion gives the
 * playlist a new id, so these methods map the old id through recreatedAs_, which is touched here
 * only on the playlist queue. Export stands apart and runs on the calling thread.
 */
#include "playlists/PlaylistManager.h"

#include "playlists/DeletePlaylistCommand.h"
#include "playlists/PlaylistFileReader.h"
#include "playlists/PlaylistFileWriter.h"
#include "playlists/PlaylistText.h"
#include "playlists/RemoveTrackCommand.h"
#include "playlists/UndoRedoManager.h"
#include "shared/FilePathCodec.h"
#include "shared/NotificationCenter.h"
#include "shared/Notifications.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>
#include <QSet>
#include <QThread>

namespace {

const QString deleteStatement = QStringLiteral("DELETE FROM playlists WHERE id = ?");

// The id goes in as qint64, whatever type std::int64_t is on the platform, so receivers find the
// same metatype everywhere.
QVariantMap info(const QString& action, std::int64_t playlistId) {
    return {{QStringLiteral("action"), action},
            {QStringLiteral("playlistId"), QVariant::fromValue<qint64>(playlistId)}};
}

// The DAO's id lists are qint64 (long long), the manager's std::int64_t (long).
QList<qint64> daoIds(const QList<std::int64_t>& ids) {
    return QList<qint64>(ids.begin(), ids.end());
}

// The ids are those asked for, not those newly stored: a track listed twice in an import appears
// twice here.
QVariantMap tracksAddedInfo(std::int64_t playlistId, const QList<std::int64_t>& trackIds) {
    QVariantMap map = info(QStringLiteral("tracks_added"), playlistId);
    map.insert(QStringLiteral("trackIds"), QVariant::fromValue(daoIds(trackIds)));
    return map;
}

QVariantMap trackInfo(const QString& action, std::int64_t playlistId, std::int64_t trackId) {
    QVariantMap map = info(action, playlistId);
    map.insert(QStringLiteral("trackId"), QVariant::fromValue<qint64>(trackId));
    return map;
}

void post(const QString& name, const QVariantMap& userInfo) {
    NotificationCenter::defaultCenter().post(name, {}, userInfo);
}

// The closure holds its own copies, since the caller's objects may be gone when the main thread
// gets to it.
void postOnMain(const QString& name, const QVariantMap& userInfo) {
    DispatchQueue::main().async([name, userInfo] { post(name, userInfo); });
}

// An empty completion is dropped. A caller that moves its result in must first read what it still
// needs, as createPlaylist() does with the new id.
template <class R, class C> void callOnMain(const C& completion, R result) {
    if (completion) {
        DispatchQueue::main().async([completion, result = std::move(result)] { completion(result); });
    }
}

// What was stored (a track listed twice is in the playlist once) and what found no track.
QString importedMessage(const QString& name, std::int64_t stored, qsizetype unmatched) {
    // One arg() call with three values fills all places in a single pass, so a playlist named "%2"
    // keeps its name in the message.
    QString message = QStringLiteral("Imported \"%1\" with %2 %3.")
                          .arg(name, QString::number(stored),
                               stored == 1 ? QStringLiteral("track") : QStringLiteral("tracks"));
    if (unmatched > 0) {
        message += unmatched == 1 ? QStringLiteral(" 1 line matched nothing.")
                                  : QStringLiteral(" %1 lines matched nothing.").arg(unmatched);
    }
    return message;
}

// An entry as the user may recognise it in the file; a blank one is named as such.
void noteUnmatched(PlaylistManager::ImportReport& report, const QString& entry) {
    // A full list only counts further entries, which bounds the report for a huge file. List and
    // counter add up to the distinct unmatched entries, which can be fewer than the lines the
    // message counts.
    if (report.unmatched.size() >= PlaylistManager::kUnmatchedShown) {
        ++report.unmatchedNotListed;
        return;
    }
    report.unmatched.append(entry.isEmpty() ? QStringLiteral("(an empty entry)") : FilePathCodec::shownName(entry));
}

void reportOnMain(const PlaylistManager::Failure& failed) {
    if (failed) {
        DispatchQueue::main().async(failed);
    }
}

bool onMainThread() {
    return QThread::currentThread() == DispatchQueue::main().context()->thread();
}

} // namespace

PlaylistManager& PlaylistManager::shared() {
    // The instance is never deleted, so its destructor does not run at exit; finishing pending
    // writes falls to the aboutToQuit connection instead.
    static PlaylistManager* instance = [] {
        auto* manager = new PlaylistManager(DatabaseManager::shared(), UndoRedoManager::shared());
        // Tried only on first use: without an application object at that moment, no connection is
        // made later.
        if (QCoreApplication* app = QCoreApplication::instance()) {
            QObject::connect(app, &QCoreApplication::aboutToQuit, app,
                             [manager] { manager->finishWrites(); });
        }
        return manager;
    }();
    return *instance;
}

// Both arguments are kept as references and must outlive the manager.
PlaylistManager::PlaylistManager(DatabaseManager& db, UndoRedoManager& undo)
    : db_(db), undo_(undo), playlistDAO_(db),
      playlistQueue_(std::make_unique<DispatchQueue>(QStringLiteral("com.velmora.playlists"))) {}

// Clearing the flag first turns work still waiting into a no-op. The queue then goes in the body,
// while the DAO and the other members its work uses still exist.
PlaylistManager::~PlaylistManager() {
    *alive_ = false;
    playlistQueue_.reset();
}

// The flag makes an import give up at its next entry during matching, and the empty sync() then
// waits for the work queued before it. Other writes do not look at the flag and run to their end.
// It is not reset, so a later import gives up too.
void PlaylistManager::finishWrites() {
    stopping_ = true;
    playlistQueue_->sync([] {});
}

// The flag is captured by value, so it can be read even after the manager is gone. The work itself
// holds a plain `this` and must not start before that test.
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
        PlaylistResult<Playlist> result = createOnQueue(name, isSmartPlaylist, smartCriteria, {});
        if (result.ok()) {
            // Comes before the move below, which empties the result. As the main queue keeps its
            // order, observers hear of the playlist before the completion runs.
            postOnMain(Notifications::playlistsChanged, info(QStringLiteral("created"), result.value().id));
        }
        callOnMain(completion, std::move(result));
    });
}

// Must run on the playlist queue: the name check and the insert are separate database calls, and
// only the queue's order keeps a second create from taking the same name in between.
PlaylistResult<Playlist> PlaylistManager::createOnQueue(const QString& name, bool isSmartPlaylist,
                                                        const std::optional<QString>& smartCriteria,
                                                        const QList<std::int64_t>& trackIds) {
    // Trimming serves the test only; the name is stored with its spaces as given.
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
    const std::int64_t id = playlistDAO_.createPlaylistWithTracks(playlist, daoIds(trackIds));
    if (id <= 0) {
        return PlaylistError::creationFailed;
    }
    // Read back so the caller gets the stored values, such as the track count, which is not set on
    // the object above.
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
        // Needed because deleting a row that does not exist is no error in SQL: without this test
        // a wrong id would be announced as deleted.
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
        // Looked up first so that a missing playlist is reported as notFound, apart from a failed
        // write, which is unknown.
        if (!playlistDAO_.getPlaylist(playlistId)) {
            callOnMain(completion, PlaylistResult<>(PlaylistError::notFound));
            return;
        }
        // One transaction: a failure or a kill leaves the playlist as it was.
        if (!playlistDAO_.addTracks(playlistId, daoIds(trackIds))) {
            callOnMain(completion, PlaylistResult<>(PlaylistError::unknown));
            return;
        }
        postOnMain(Notifications::playlistContentChanged, tracksAddedInfo(playlistId, trackIds));
        callOnMain(completion, PlaylistResult<>::success());
    });
}

// On the playlist queue, in order with the other playlist writes: from the main thread the write would
// wait there for the database queue, behind an import's transaction.
void PlaylistManager::removeTrack(std::int64_t trackId, std::int64_t playlistId) {
    Q_ASSERT(onMainThread());
    enqueue([this, trackId, playlistId] {
        // A track that is not in the playlist has nothing to remove and nothing to put back.
        const std::optional<std::int64_t> position = playlistDAO_.getTrackPosition(playlistId, trackId);
        // A failed removal ends here as well, so neither a notification nor an undo step can exist
        // for a change that was not made.
        if (!position || !playlistDAO_.removeTrack(playlistId, trackId)) {
            return;
        }
        // The position was read before the removal, while the row still existed; undo needs it to
        // put the track back in its place.
        DispatchQueue::main().async([this, alive = alive_, playlistId, trackId, position = *position] {
            post(Notifications::playlistContentChanged,
                 trackInfo(QStringLiteral("track_removed"), playlistId, trackId));
            // Posted again rather than run directly, so that work already waiting on the main
            // queue, including what observers have just posted, comes before the push.
            DispatchQueue::main().async([this, alive, playlistId, trackId, position] {
                // The closure can run after the manager is gone, so the flag is read before
                // anything reached through `this`.
                if (*alive) {
                    undo_.undoStack().push(new RemoveTrackCommand(*this, playlistId, trackId, position));
                }
            });
        });
    });
}

void PlaylistManager::deletePlaylistWithUndo(std::int64_t playlistId) {
    Q_ASSERT(onMainThread());
    enqueue([this, playlistId] {
        std::optional<Playlist> playlist = playlistDAO_.getPlaylist(playlistId);
        if (!playlist) {
            return;
        }
        // Must be read before the delete, while the playlist still has its entries. The command
        // keeps them as the only source for an undo.
        QList<Track> tracks = playlistDAO_.getPlaylistTracks(playlistId);
        if (!db_.execute(deleteStatement, {playlistId})) {
            return;
        }
        DispatchQueue::main().async(
            [this, alive = alive_, playlist = std::move(*playlist), tracks = std::move(tracks)] {
                post(Notifications::playlistsChanged, info(QStringLiteral("deleted"), playlist.id));
                // The same two steps as in removeTrack(): observers first, then the command.
                // Playlist and tracks are copied because the outer closure is const.
                DispatchQueue::main().async([this, alive, playlist, tracks] {
                    if (*alive) {
                        undo_.undoStack().push(new DeletePlaylistCommand(*this, playlist, tracks));
                    }
                });
            });
    });
}

// Gives a caller's work a place in the same order as the playlist writes; like them it is skipped
// without notice once the manager is gone.
void PlaylistManager::enqueueWork(std::function<void()> work) {
    enqueue(std::move(work));
}

void PlaylistManager::restoreEntry(std::int64_t playlistId, std::int64_t trackId, std::int64_t position,
                                   Failure failed) {
    enqueue([this, playlistId, trackId, position, failed] {
        // Mapped when the work runs, not when it is queued: a re-creation still waiting ahead of
        // it records the new id only when it runs.
        const std::int64_t current = currentPlaylistId(playlistId);
        if (!playlistDAO_.insertTrack(current, trackId, position)) {
            reportOnMain(failed);
            return;
        }
        postOnMain(Notifications::playlistContentChanged, trackInfo(QStringLiteral("track_added"), current, trackId));
    });
}

// Removes like removeTrack() but pushes no command, or each repeat would add another undo step. A
// failure goes to the callback instead of passing silently.
void PlaylistManager::removeEntry(std::int64_t playlistId, std::int64_t trackId, Failure failed) {
    enqueue([this, playlistId, trackId, failed] {
        const std::int64_t current = currentPlaylistId(playlistId);
        if (!playlistDAO_.removeTrack(current, trackId)) {
            reportOnMain(failed);
            return;
        }
        postOnMain(Notifications::playlistContentChanged,
                   trackInfo(QStringLiteral("track_removed"), current, trackId));
    });
}

void PlaylistManager::recreatePlaylist(const Playlist& old, const QList<Track>& tracks, Failure failed) {
    Playlist playlist = old;
    // Neither value is carried over: the new row gets an id of its own, and the count belongs to
    // the entries written with it.
    playlist.id = 0;
    playlist.trackCount = 0;
    QList<qint64> trackIds;
    trackIds.reserve(tracks.size());
    for (const Track& track : tracks) {
        trackIds.append(track.id);
    }
    // Goes straight to the DAO, so the name checks of createOnQueue() do not apply to a playlist
    // that is put back.
    enqueue([this, oldId = old.id, playlist, trackIds, failed] {
        Playlist stored = playlist;
        // The creation date stays that of the deleted playlist. The captured object is const,
        // hence the local copy.
        stored.dateModified = QDateTime::currentDateTimeUtc();
        const std::int64_t id = playlistDAO_.createPlaylistWithTracks(stored, trackIds);
        if (id <= 0) {
            reportOnMain(failed);
            return;
        }
        // Keyed by the newest id, not by oldId, so the chain grows. If 5 comes back as 9 and later
        // as 12, the map holds 5 to 9 and 9 to 12, and a command holding either 5 or 9 finds 12.
        recreatedAs_.insert(currentPlaylistId(oldId), id);
        postOnMain(Notifications::playlistsChanged, info(QStringLiteral("created"), id));
    });
}

std::int64_t PlaylistManager::currentPlaylistId(std::int64_t playlistId) const {
    // Each undo of the same deletion re-creates it again: follow the chain to the newest.
    for (auto it = recreatedAs_.constFind(playlistId); it != recreatedAs_.constEnd();
         it = recreatedAs_.constFind(playlistId)) {
        playlistId = it.value();
    }
    // An id without a successor comes back unchanged. The walk ends because of the rule that a new
    // row does not get an id already in the map.
    return playlistId;
}

void PlaylistManager::deleteRow(std::int64_t playlistId, Failure failed) {
    enqueue([this, playlistId, failed] {
        // The command still names the first id; after an undo the row to delete is the one created
        // last.
        const std::int64_t current = currentPlaylistId(playlistId);
        if (!db_.execute(deleteStatement, {current})) {
            reportOnMain(failed);
            return;
        }
        postOnMain(Notifications::playlistsChanged, info(QStringLiteral("deleted"), current));
    });
}

void PlaylistManager::importPlaylist(const QString& path, ImportCompletion completion) {
    // The wrapper is never empty even if the caller's completion is, so the emptiness test has to
    // be made inside it.
    importPlaylist(path, ImportReportCompletion([completion](const ImportReport& report) {
                       if (completion) {
                           completion(report.message);
                       }
                   }));
}

void PlaylistManager::importPlaylist(const QString& path, ImportReportCompletion completion) {
    // Replies go through the main queue, behind the notifications posted by storeImport(), so the
    // new playlist is announced before the report arrives.
    const auto reply = [completion](ImportReport report) {
        if (completion) {
            DispatchQueue::main().async([completion, report = std::move(report)] { completion(report); });
        }
    };
    enqueue([this, path, reply] {
        ImportReport report;
        // Reading and matching happen on the playlist queue: the main thread stays free, but other
        // playlist writes wait until the import is done.
        const Result<PlaylistFileReader::Entries> entries = PlaylistFileReader::readEntries(path);
        if (!entries) {
            report.message = entries.errorMessage();
            reply(std::move(report));
            return;
        }
        const QFileInfo file(path);
        // No value means the import was stopped and gets no reply; an empty list means nothing
        // matched and is answered below.
        const std::optional<QList<std::int64_t>> ids = matchEntries(*entries, file.absolutePath(), report);
        if (!ids) {
            return; // the program is quitting: nothing was written
        }
        // No playlist is created without a match, but the report still carries the entries that
        // found nothing.
        if (ids->isEmpty()) {
            report.message = noMatchesMessage;
            reply(std::move(report));
            return;
        }
        // Only the last suffix is dropped, so live.set.m3u becomes "live.set". A file named just
        // .m3u has an empty base name and keeps its full name.
        const QString name = file.completeBaseName().isEmpty() ? file.fileName() : file.completeBaseName();
        report.message = storeImport(name, *ids, entries->size());
        reply(std::move(report));
    });
}

// Only the two columns matching needs: reading whole tracks made most of a big import's time.
void PlaylistManager::lookUpPaths(const QStringList& paths, QHash<QString, std::int64_t>& found) {
    // first() below needs an element, and the last call from matchEntries() can come with an empty
    // list.
    if (paths.isEmpty()) {
        return;
    }
    // One placeholder per path, so three paths give "?,?,?". The paths are bound as values, and
    // quotes in them need no escaping.
    QString placeholders = QStringLiteral("?");
    DatabaseParams params{paths.first()};
    for (qsizetype i = 1; i < paths.size(); ++i) {
        placeholders += QStringLiteral(",?");
        params.push_back(paths[i]);
    }
    const QString sql = QStringLiteral("SELECT id, file_path FROM tracks WHERE file_path IN (%1)").arg(placeholders);
    (void)db_.forEachCommittedRow(sql, params, [&found](const SqliteStatement& row) {
        if (const std::optional<QString> path = row.textAt(1)) {
            // insert() replaces, so if several rows carry the same path the last one read wins.
            found.insert(*path, row.integerColumn(0));
        }
        return true;
    });
}

// Each distinct entry is resolved once and each distinct path looked up once, a chunk per read on a
// read connection of its own: a big file leaves the database queue free for the window's reads, and a
// file of millions of equal lines costs little more than reading it.
std::optional<QList<std::int64_t>> PlaylistManager::matchEntries(const PlaylistFileReader::Entries& entries,
                                                                 const QString& folder, ImportReport& report) {
    QList<QStringList> pathsOf; // per distinct entry, the paths to try in order
    pathsOf.reserve(entries.distinct.size());
    QHash<QString, std::int64_t> found; // path -> track id
    // Kept apart from `found`, which holds hits only: a path without a track would otherwise be
    // looked up again for a later entry.
    QSet<QString> asked;
    QStringList pending;
    for (const QString& entry : entries.distinct) {
        // Tested for each entry, so quitting waits for at most the current one and its lookup.
        // Nothing has been written at this point.
        if (stopping_) {
            return std::nullopt;
        }
        pathsOf.append(PlaylistFileReader::candidatePaths(entry, folder));
        for (const QString& path : pathsOf.last()) {
            if (!asked.contains(path)) {
                asked.insert(path);
                pending.append(path);
            }
        }
        // Tested after all paths of an entry are added, so with up to four per entry a chunk can
        // exceed kLookUpChunk by three. That total must stay within SQLite's limit on bound
        // parameters.
        if (pending.size() >= kLookUpChunk) {
            lookUpPaths(pending, found);
            pending.clear();
        }
    }
    // Looks up the remainder that did not fill a chunk; without it a short file would match
    // nothing.
    lookUpPaths(pending, found);
    QList<std::int64_t> idOf(pathsOf.size(), 0); // per distinct entry, 0 when nothing matched
    for (qsizetype i = 0; i < pathsOf.size(); ++i) {
        // The order of the paths is the preference: an exact path wins over a lenient one, even if
        // the lenient one was looked up in an earlier chunk.
        for (const QString& path : pathsOf[i]) {
            if (const auto hit = found.constFind(path); hit != found.constEnd()) {
                idOf[i] = hit.value();
                break;
            }
        }
        if (idOf[i] == 0) {
            noteUnmatched(report, entries.distinct[i]);
        }
    }
    QList<std::int64_t> ids;
    // Returns to file order with repeats. With order {0, 1, 0} and idOf {7, 0} the result is {7,
    // 7}.
    for (const int entry : entries.order) {
        if (idOf[entry] != 0) {
            ids.append(idOf[entry]);
        }
    }
    return ids;
}

// The playlist, its entries and its count in one transaction; the message is built from what was
// stored, and the caller delivers it after the notifications.
QString PlaylistManager::storeImport(const QString& name, const QList<std::int64_t>& ids,
                                     qsizetype entryCount) {
    // Called directly rather than through createPlaylist(), since this already runs on the queue
    // and the result is needed before returning. A refused name thus ends up as the report's
    // message.
    PlaylistResult<Playlist> created = createOnQueue(name, false, std::nullopt, ids);
    if (!created.ok()) {
        return playlistErrorDescription(created.error());
    }
    const std::int64_t id = created.value().id;
    postOnMain(Notifications::playlistsChanged, info(QStringLiteral("created"), id));
    postOnMain(Notifications::playlistContentChanged, tracksAddedInfo(id, ids));
    // Unmatched lines are counted against the ids with repeats, not the stored count. Three lines
    // giving {7, 7} leave one unmatched, while the track is stored once.
    return importedMessage(name, created.value().trackCount, entryCount - ids.size());
}

Status PlaylistManager::exportPlaylist(const QString& path, const QList<Track>& tracks) {
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // export leaves an existing file as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return Status::failure(file.errorString());
    }
    const QByteArray bytes = PlaylistFileWriter::render(tracks);
    // A short write skips the commit, so partial content does not reach the target.
    if (file.write(bytes) != bytes.size() || !file.commit()) {
        // Copied before cancelWriting(), so that the message is the one from the failed step.
        const QString reason = file.errorString();
        file.cancelWriting();
        return Status::failure(reason);
    }
    return {};
}
