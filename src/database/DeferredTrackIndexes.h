#pragma once

#include <QStringList>

class DatabaseManager;

// The secondary indexes of tracks, dropped for a bulk import into an empty library and built again
// after it: building an index once over the finished table costs a fraction of keeping it up to date
// row by row through hundreds of commits. Only indexes the schema itself creates are dropped, so a
// kill in between leaves them missing only until the next open, which creates them all again.
class DeferredTrackIndexes {
public:
    explicit DeferredTrackIndexes(DatabaseManager& db) : db_(db) {}

    // Drops them when tracks holds no row; whether it did. Not from the database queue.
    bool dropForEmptyLibrary();
    // Builds again every index dropped above; does nothing when none was.
    void restore();

private:
    DatabaseManager& db_;
    QStringList definitions_; // their CREATE INDEX statements as stored
};
