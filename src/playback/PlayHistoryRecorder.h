#pragma once

#include "database/PlayHistoryDAO.h"
#include "database/TrackDAO.h"
#include "models/Track.h"

#include <cstdint>
#include <optional>

class DatabaseManager;

// The player's listening record: the open play_history row of the current track, its completion,
// play counts and the favourite flag. Files from outside the library (ids <= 0) leave no trace.
// The open row is touched only on the player queue; the other writes are safe from any thread.
class PlayHistoryRecorder {
public:
    static constexpr double kCompletionShare = 0.8;

    explicit PlayHistoryRecorder(DatabaseManager& db);

    // Opens the row of a track that starts now, replacing any row still open.
    void open(const Track& track);
    bool hasOpenRow() const { return openRowId_.has_value(); }
    std::optional<std::int64_t> openRowId() const { return openRowId_; }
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

private:
    // The flag after `update` (which names the track by `trackId`) ran; none for ids <= 0 or a failed write.
    std::optional<bool> writeFavorite(const QString& update, const DatabaseParams& params, std::int64_t trackId);
    DatabaseManager& db_;
    TrackDAO trackDAO_;
    PlayHistoryDAO playHistoryDAO_;
    std::optional<std::int64_t> openRowId_;
    std::optional<Track> openTrack_;
};
