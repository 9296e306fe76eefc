#pragma once

#include "database/DatabaseManager.h"
#include "database/PlaylistDAO.h"
#include "database/TrackDAO.h"
#include "models/Playlist.h"
#include "models/Track.h"
#include "playlists/PlaylistError.h"
#include "playlists/PlaylistFileReader.h"
#include "shared/DispatchQueue.h"
#include "shared/Result.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class UndoRedoManager;

// The playlist editing service. createPlaylist, deletePlaylist and addTracks may be called from any
// thread: their work runs on the serial queue "com.velmora.playlists" and their results come back on
// the main queue, the notification block first and the callback block second. Everything else belongs
// to the main thread. Every change is announced with playlistsChanged or playlistContentChanged.
class PlaylistManager {
public:
    using CreateCompletion = std::function<void(const PlaylistResult<Playlist>&)>;
    using Completion = std::function<void(const PlaylistResult<>&)>;
    using ImportCompletion = std::function<void(const QString& message)>;
    // The outcome line and the entries that matched no library track (as shown, in file order, each
    // once, at most kUnmatchedShown of them).
    struct ImportReport {
        QString message;
        QStringList unmatched;
        qsizetype unmatchedNotListed = 0;
    };
    using ImportReportCompletion = std::function<void(const ImportReport& report)>;
    static constexpr qsizetype kUnmatchedShown = 500;

    static inline const QString noMatchesMessage = QStringLiteral("No matching tracks found in library.");
    // The title of the alert a view shows when exportPlaylist fails; the Status carries the reason.
    static inline const QString exportFailedTitle = QStringLiteral("Could not export the playlist.");

    static PlaylistManager& shared();
    PlaylistManager(DatabaseManager& db, UndoRedoManager& undo);
    ~PlaylistManager();
    PlaylistManager(const PlaylistManager&) = delete;
    PlaylistManager& operator=(const PlaylistManager&) = delete;

    void createPlaylist(const QString& name, bool isSmartPlaylist = false,
                        std::optional<QString> smartCriteria = std::nullopt,
                        CreateCompletion completion = {});
    void deletePlaylist(std::int64_t playlistId, Completion completion = {});
    void addTracks(const QList<std::int64_t>& trackIds, std::int64_t playlistId, Completion completion = {});

    // Main thread: written on the playlist queue, in order with the writes above, so the window never
    // waits for the database; announced and the undo registered from later main-queue blocks.
    void removeTrack(std::int64_t trackId, std::int64_t playlistId);
    void deletePlaylistWithUndo(std::int64_t playlistId);

    // Reads and matches the file on the playlist queue; the message arrives on the main thread.
    void importPlaylist(const QString& path, ImportCompletion completion);
    void importPlaylist(const QString& path, ImportReportCompletion completion);
    // Writes the tracks as extended M3U in UTF-8, atomically.
    Status exportPlaylist(const QString& path, const QList<Track>& tracks);

    // The undo stack's writes, from the main thread: queued in order with every other playlist edit,
    // so Undo and Redo never wait for the database behind an import. `playlistId` is the one the edit
    // was recorded against; the write reaches the playlist's current incarnation (an undone deletion
    // re-creates it under a new id). Each posts its notification on the main queue, and `failed` runs
    // there when nothing was written.
    using Failure = std::function<void()>;
    void restoreEntry(std::int64_t playlistId, std::int64_t trackId, std::int64_t position, Failure failed);
    void removeEntry(std::int64_t playlistId, std::int64_t trackId, Failure failed);
    void recreatePlaylist(const Playlist& playlist, const QList<Track>& tracks, Failure failed);
    void deleteRow(std::int64_t playlistId, Failure failed);

    // For callers that write through PlaylistDAO themselves (the sidebar's commands): `work` runs on
    // the playlist queue in order with the writes above, and `done` gets its result on the main queue.
    template <class R>
    void performWrite(std::function<R(PlaylistDAO&)> work, std::function<void(const R&)> done) {
        enqueueWork([this, work = std::move(work), done = std::move(done)] {
            R result = work(playlistDAO_);
            DispatchQueue::main().async([done, result = std::move(result)] { done(result); });
        });
    }

    DispatchQueue& playlistQueue() { return *playlistQueue_; }
    // At quit: the write that runs and those queued finish (each is one transaction); an import still
    // matching stops without writing.
    void finishWrites();

private:
    // The row with its entries, written as one unit.
    PlaylistResult<Playlist> createOnQueue(const QString& name, bool isSmartPlaylist,
                                           const std::optional<QString>& smartCriteria,
                                           const QList<std::int64_t>& trackIds);
    // The library ids of the entries, in order, duplicates kept; none when the program quits meanwhile.
    std::optional<QList<std::int64_t>> matchEntries(const PlaylistFileReader::Entries& entries,
                                                    const QString& folder, ImportReport& report);
    // Adds the id of each library track at one of these paths to `found` (path -> id), in one query.
    void lookUpPaths(const QStringList& paths, QHash<QString, std::int64_t>& found);
    QString storeImport(const QString& name, const QList<std::int64_t>& ids, qsizetype entryCount);
    template <class F> void enqueue(F&& work);
    void enqueueWork(std::function<void()> work);
    // On the playlist queue: the id a playlist has now, following each re-creation of an undone deletion.
    std::int64_t currentPlaylistId(std::int64_t playlistId) const;

    DatabaseManager& db_;
    UndoRedoManager& undo_;
    // Paths per look-up read.
    static constexpr qsizetype kLookUpChunk = 256;

    PlaylistDAO playlistDAO_;
    // Playlist queue only: a deleted playlist's id -> the id it was re-created under.
    QHash<std::int64_t, std::int64_t> recreatedAs_;
    // Cleared first on destruction: queued work that finds it false does nothing.
    std::shared_ptr<std::atomic<bool>> alive_ = std::make_shared<std::atomic<bool>>(true);
    std::atomic<bool> stopping_{false};
    std::unique_ptr<DispatchQueue> playlistQueue_;
};
