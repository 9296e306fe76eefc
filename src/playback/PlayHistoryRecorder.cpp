#include "playback/PlayHistoryRecorder.h"

#include "database/DatabaseManager.h"

#include <QDateTime>

PlayHistoryRecorder::PlayHistoryRecorder(DatabaseManager& db) : db_(db), trackDAO_(db), playHistoryDAO_(db) {}

void PlayHistoryRecorder::open(const Track& track) {
    openRowId_ = playHistoryDAO_.recordPlayStart(track.id, QDateTime::currentDateTimeUtc());
    openTrack_ = openRowId_ ? std::optional<Track>(track) : std::nullopt;
}

void PlayHistoryRecorder::finish(double playedSeconds) {
    if (!openRowId_ || !openTrack_) {
        return;
    }
    if (openTrack_->duration > 0 && playedSeconds / openTrack_->duration > kCompletionShare) {
        playHistoryDAO_.markCompleted(*openRowId_);
    }
    openRowId_.reset();
    openTrack_.reset();
}

void PlayHistoryRecorder::completeOpenRow() {
    if (openRowId_) {
        playHistoryDAO_.markCompleted(*openRowId_);
        openRowId_.reset();
        openTrack_.reset();
    }
}

void PlayHistoryRecorder::countPlay(std::int64_t trackId) {
    trackDAO_.recordPlay(trackId, QDateTime::currentDateTimeUtc());
}

std::optional<bool> PlayHistoryRecorder::toggleFavorite(std::int64_t trackId) {
    return writeFavorite(QStringLiteral("UPDATE tracks SET is_favorite = 1 - is_favorite WHERE id = ?"), {trackId},
                         trackId);
}

std::optional<bool> PlayHistoryRecorder::setFavorite(std::int64_t trackId, bool favorite) {
    return writeFavorite(QStringLiteral("UPDATE tracks SET is_favorite = ? WHERE id = ?"), {favorite, trackId},
                         trackId);
}

std::optional<bool> PlayHistoryRecorder::writeFavorite(const QString& update, const DatabaseParams& params,
                                                       std::int64_t trackId) {
    if (trackId <= 0) {
        return std::nullopt;
    }
    // Written and read back in one block on the database queue, so two toggles never read the same flag.
    return db_.perform([&]() -> std::optional<bool> {
        if (!db_.executeOnQueue(update, params)) {
            return std::nullopt;
        }
        // A row that is not there (deleted since the menu opened) has no flag to report.
        const DatabaseRows rows =
            db_.queryOnQueue(QStringLiteral("SELECT is_favorite FROM tracks WHERE id = ?"), {trackId});
        if (rows.isEmpty()) {
            return std::nullopt;
        }
        return rows.first().value(QStringLiteral("is_favorite")).integer().value_or(0) != 0;
    });
}
