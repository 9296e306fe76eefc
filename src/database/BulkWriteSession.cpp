#include "database/BulkWriteSession.h"

#include "database/DatabaseManager.h"

namespace {

std::optional<std::int64_t> pragmaValue(DatabaseManager& db, const QString& name) {
    return db.queryOnQueue(QStringLiteral("PRAGMA ") + name).value(0).value(name).integer();
}

} // namespace

BulkWriteSession::BulkWriteSession(DatabaseManager& db, bool bulkImport) : db_(db) {
    db_.perform([this, bulkImport] {
        if (const auto level = pragmaValue(db_, QStringLiteral("synchronous")); level && *level > 1) {
            synchronous_ = level;
            (void)db_.executeOnQueue(QStringLiteral("PRAGMA synchronous = NORMAL"));
        }
        // The indexes a scan writes into stay in memory while it writes; the pages go at its end.
        cacheSize_ = pragmaValue(db_, QStringLiteral("cache_size"));
        if (cacheSize_ && *cacheSize_ > kWriteCacheSize) {
            (void)db_.executeOnQueue(QStringLiteral("PRAGMA cache_size = %1").arg(kWriteCacheSize));
        } else {
            cacheSize_.reset();
        }
        if (!bulkImport) {
            return;
        }
        autoCheckpoint_ = pragmaValue(db_, QStringLiteral("wal_autocheckpoint"));
        if (autoCheckpoint_) {
            (void)db_.executeOnQueue(QStringLiteral("PRAGMA wal_autocheckpoint = 0"));
        }
    });
}

BulkWriteSession::~BulkWriteSession() {
    db_.perform([this] {
        // The numbers were read above, never outside text.
        if (autoCheckpoint_) {
            (void)db_.executeOnQueue(QStringLiteral("PRAGMA wal_autocheckpoint = %1").arg(*autoCheckpoint_));
        }
        if (synchronous_) {
            (void)db_.executeOnQueue(QStringLiteral("PRAGMA synchronous = %1").arg(*synchronous_));
        }
        if (cacheSize_) {
            (void)db_.executeOnQueue(QStringLiteral("PRAGMA cache_size = %1").arg(*cacheSize_));
        }
    });
    if (autoCheckpoint_) {
        // The import's log folded into the file (and synced there) off the queue, which the next
        // statements and commits need at once.
        db_.foldLogInBackground();
    }
}
