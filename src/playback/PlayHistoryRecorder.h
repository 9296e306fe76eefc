#pragma once

#include "database/PlayHistoryDAO.h"
#include "database/TrackDAO.h"
#include "models/Track.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class DatabaseManager;

// The player's listening record: the open play_history row of the current track, its completion,
// play counts and the favourite flag. Files from outside the library (ids <= 0) leave no trace.
// The open row is touched only on the player queue; the other writes are safe from any thread.
// The writes of a play (its row, its completion, its count) go to the database queue without
// waiting for it, in the order they were made: a busy database never holds up the player.
class PlayHistoryRecorder {
public:
    static constexpr double kCompletionShare = 0.8;
    // On the database queue: the stored flag (none when the track is not in the library) and the
    // track as read back after the write.
    using FavoriteStored = std::function<void(std::optional<bool> favorite, std::optional<Track> reloaded)>;

    explicit PlayHistoryRecorder(DatabaseManager& db);
    // Waits for the writes still queued: nothing played is lost.
    ~PlayHistoryRecorder();
    PlayHistoryRecorder(const PlayHistoryRecorder&) = delete;
    PlayHistoryRecorder& operator=(const PlayHistoryRecorder&) = delete;

    // Opens the row of a track that starts now, replacing any row still open.
    void open(const Track& track);
    bool hasOpenRow() const { return openRow_ != nullptr; }
    // The track the open row was opened for: by the time a skip closes the row, the player's
    // current track is usually the one skipped to.
    const std::optional<Track>& openTrack() const { return openTrack_; }
    // Closes the open row; it counts as completed when more than 80 % of its track was heard.
    void finish(double playedSeconds);
    // The track rendered to its end: complete whatever its share.
    void completeOpenRow();

    void countPlay(std::int64_t trackId);
    // Flips the stored flag (not a caller's copy of it) and answers the new one; none when the
    // track is not in the library.
    std::optional<bool> toggleFavorite(std::int64_t trackId);
    // Stores the flag and answers it; none when the track is not in the library.
    std::optional<bool> setFavorite(std::int64_t trackId, bool favorite);
    std::optional<Track> reload(std::int64_t trackId) { return trackDAO_.getTrack(trackId); }
    // The same, written on the database queue without waiting; `done` runs there afterwards.
    void toggleFavoriteLater(std::int64_t trackId, FavoriteStored done);
    void setFavoriteLater(std::int64_t trackId, bool favorite, FavoriteStored done);
    // Returns once every write made so far is in the database.
    void flush();

private:
    // The flag after `update` (which names the track by `trackId`) ran; none for ids <= 0 or a failed write.
    std::optional<bool> writeFavorite(const QString& update, const DatabaseParams& params,
                                      std::int64_t trackId);
    DatabaseManager& db_;
    TrackDAO trackDAO_;
    PlayHistoryDAO playHistoryDAO_;
    // Queues `write` behind the earlier ones on the database queue.
    void later(std::function<void()> write);
    void favoriteLater(std::int64_t trackId, std::function<std::optional<bool>()> write, FavoriteStored done);
    // The open row's id, filled in on the database queue when its insert has run there.
    std::shared_ptr<std::int64_t> openRow_;
    std::optional<Track> openTrack_;
};
