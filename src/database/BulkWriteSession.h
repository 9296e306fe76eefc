#pragma once

#include <cstdint>
#include <optional>

class DatabaseManager;

// The connection's settings for a scan's stream of commits, from creation to destruction: commits are
// not synced one by one, and for a bulk import the write-ahead log is folded into the file once after
// the end, off the database queue, rather than every thousand pages (it would copy its index pages over
// again and again; a rescan writes too little for that to pay for the fold at its end).
// Unsynced commits stay atomic: a power cut can lose only the last ones, which the next scan writes
// again. The page cache is raised to hold the indexes the writes go into and lowered again after.
// The settings belong to the connection, so a kill leaves the file with its defaults.
// Made and destroyed off the database queue.
class BulkWriteSession {
public:
    BulkWriteSession(DatabaseManager& db, bool bulkImport);
    ~BulkWriteSession();
    BulkWriteSession(const BulkWriteSession&) = delete;
    BulkWriteSession& operator=(const BulkWriteSession&) = delete;

private:
    DatabaseManager& db_;
    std::optional<std::int64_t> synchronous_;               // the level before, when it was above NORMAL
    std::optional<std::int64_t> autoCheckpoint_;            // the page count before
    std::optional<std::int64_t> cacheSize_;                 // the cache size before, when it was smaller
    static constexpr std::int64_t kWriteCacheSize = -65536; // KiB, as SQLite takes a negative size
};
