/*
 * Writes the listening record through one queue of database work. Opening a play queues its insert
 * at once and keeps a shared box for the row id, which the completion queued later reads. Closing
 * a play without completing it writes nothing and just forgets the row. Favourite changes are
 * written and read back together, either while the caller waits or queued with a callback.
 */
#include "playback/PlayHistoryRecorder.h"

#include "database/DatabaseManager.h"

#include <QDateTime>

PlayHistoryRecorder::PlayHistoryRecorder(DatabaseManager& db) : db_(db), trackDAO_(db), playHistoryDAO_(db) {}

PlayHistoryRecorder::~PlayHistoryRecorder() {
    // Must run in the body, while the members still exist: queued favourite writes use the DAO
    // held here.
    flush();
}

void PlayHistoryRecorder::flush() {
    // An empty block that is waited for: it gets its turn only after the writes queued before it.
    db_.perform([] {});
}

void PlayHistoryRecorder::later(std::function<void()> write) {
    db_.dbQueue().async(std::move(write));
}

void PlayHistoryRecorder::open(const Track& track) {
    openRow_.reset();
    openTrack_.reset();
    if (track.id <= 0) {
        return; // an outside file leaves no trace
    }
    // The id is unknown until the insert runs, so the box starts at 0 and stays 0 if the insert
    // fails. The block holds its own share, so closing the row early is harmless. The start time
    // is taken now, not when the queue gets there.
    auto row = std::make_shared<std::int64_t>(0);
    later([&db = db_, row, id = track.id, playedAt = QDateTime::currentDateTimeUtc()] {
        *row = PlayHistoryDAO(db).recordPlayStart(id, playedAt).value_or(0);
    });
    openRow_ = std::move(row);
    openTrack_ = track;
}

void PlayHistoryRecorder::finish(double playedSeconds) {
    if (!openRow_ || !openTrack_) {
        return;
    }
    // Strictly more than the share: of a 200 s track, 160 s heard is not enough and 161 s is. A
    // track without a duration can't complete here, only through completeOpenRow.
    if (openTrack_->duration > 0 && playedSeconds / openTrack_->duration > kCompletionShare) {
        completeOpenRow();
        return;
    }
    openRow_.reset();
    openTrack_.reset();
}

void PlayHistoryRecorder::completeOpenRow() {
    if (openRow_) {
        // Runs after the row's insert, which was queued first.
        later([&db = db_, row = openRow_] { (void)PlayHistoryDAO(db).markCompleted(*row); });
        openRow_.reset();
        openTrack_.reset();
    }
}

void PlayHistoryRecorder::countPlay(std::int64_t trackId) {
    later([&db = db_, trackId, at = QDateTime::currentDateTimeUtc()] {
        (void)TrackDAO(db).recordPlay(trackId, at);
    });
}

void PlayHistoryRecorder::toggleFavoriteLater(std::int64_t trackId, FavoriteStored done) {
    favoriteLater(
        trackId, [this, trackId] { return toggleFavorite(trackId); }, std::move(done));
}

void PlayHistoryRecorder::setFavoriteLater(std::int64_t trackId, bool favorite, FavoriteStored done) {
    favoriteLater(
        trackId, [this, trackId, favorite] { return setFavorite(trackId, favorite); }, std::move(done));
}

// The destructor waits for these, so `this` is alive while they run.
void PlayHistoryRecorder::favoriteLater(std::int64_t trackId, std::function<std::optional<bool>()> write,
                                        FavoriteStored done) {
    later([this, trackId, write = std::move(write), done = std::move(done)] {
        // The write enters perform while already on the database queue, so perform has to run
        // nested calls in place; waiting for its own turn would deadlock.
        const std::optional<bool> favorite = write();
        done(favorite, favorite ? trackDAO_.getTrack(trackId) : std::nullopt);
    });
}

std::optional<bool> PlayHistoryRecorder::toggleFavorite(std::int64_t trackId) {
    // Flipped inside the statement, 0 to 1 and 1 to 0, so the stored value counts and not what the
    // caller last saw.
    return writeFavorite(QStringLiteral("UPDATE tracks SET is_favorite = 1 - is_favorite WHERE id = ?"),
                         {trackId}, trackId);
}

std::optional<bool> PlayHistoryRecorder::setFavorite(std::int64_t trackId, bool favorite) {
    return writeFavorite(QStringLiteral("UPDATE tracks SET is_favorite = ? WHERE id = ?"),
                         {favorite, trackId}, trackId);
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
