#pragma once

#include "database/TrackDAO.h"
#include "library/LibraryFileCheck.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class WorkerPool;

// One library folder's part of a scan: the per-file step for every taken entry (audio files and CUE
// sheets). Each file to read is handed to the scan's reader threads as soon as it is taken, so the
// walk, the tag reading and the writing all go on at once. Entries are gathered into batches of at
// most 500; once every file of a batch has been read, the whole batch is written in one block on the
// database queue inside one transaction (so no other thread's statements ever land in the middle of
// it), the batches in the order they were taken.
class LibraryFolderScan {
public:
    static constexpr int batchSize = 500;
    // Batches taken but not yet written: enough that the readers never wait for the writer or the
    // walk, few enough that a large folder's tags are not all held at once.
    static constexpr int batchesAhead = 3;
    // Local files handed to a reader thread together: one hand-over per file cost the walk more than
    // the file's own listing (a lock the readers also take, and a thread woken each time). Files on
    // a network volume go one by one, each waiting on the network.
    static constexpr int readsPerTask = 16;

    struct Context {
        QString libraryPath;
        QString name;
        bool network = false;
        double scanStart = 0; // stamps every file the scan sees
        // The stored time and size of each file the scan may meet.
        const QHash<QString, LibraryFileCheck::StoredFile>* storedFiles = nullptr;
        QSet<QString> covered; // audio files whose CUE sheet gives their tracks
        // Set while the scan keeps the full-text feeding triggers dropped (an index rebuild follows).
        bool searchTriggersDropped = false;
        // A full rescan: every stored file is read again in place, its row and id kept.
        bool rereadKnown = false;
    };
    struct Callbacks {
        std::function<void(std::int64_t processed)> progress; // every 10th (network) or 50th entry
        std::function<void()> batchWritten;                   // after each full batch of 500
        // On the database queue, when a batch's transaction was undone: the artists, albums, genres
        // and composers it made are gone with it, and no later batch may name them.
        std::function<void()> batchUndone;
    };

    // `readers` reads the tags; it must outlive the scan.
    LibraryFolderScan(TrackDAO& trackDAO, WorkerPool& readers, Context context, Callbacks callbacks);
    ~LibraryFolderScan();
    LibraryFolderScan(const LibraryFolderScan&) = delete;
    LibraryFolderScan& operator=(const LibraryFolderScan&) = delete;

    // `modified`, `size`: the file's modification time and size as listed (0 and -1 when unknown: the
    // file is read again when no time is known). A file whose time or size differs is read again.
    void take(const QString& filePath, double modified, std::int64_t size = -1);
    // Writes the last, partial batch and waits until every batch is written. The destructor does the
    // same when it was not called.
    void finish();

    std::int64_t processed() const { return processed_; }
    // Audio files whose tags were read (new or changed), as opposed to only stamped.
    std::int64_t filesRead() const { return filesRead_; }
    // Set when some write of a batch failed: its files may be unstamped, so the folder must not be
    // cleaned up nor marked scanned.
    const std::optional<QString>& writeError() const { return writeError_; }

private:
    struct Batch;
    void startBatch();
    void closeBatch(bool full);
    // When the batch's last file has been read (any thread): hands every batch that is ready, in
    // their order, to the database queue.
    void batchRead(Batch& batch);
    // Runs on the database queue.
    void writeBatch(const Batch& batch);
    void batchWritten();
    // `size` -1: not listed, looked up by the reader.
    void readLater(const QString& path, bool isNew, std::int64_t size, double modified);
    // Hands the files gathered for reading to one reader task.
    void submitReads();

    TrackDAO& trackDAO_;
    WorkerPool& readers_;
    Context context_;
    Callbacks callbacks_;
    std::shared_ptr<Batch> batch_; // the one being taken; walk thread only
    struct PendingRead;
    std::vector<PendingRead> pendingReads_; // of batch_, not yet handed to a reader; walk thread only
    std::int64_t processed_ = 0;
    std::int64_t filesRead_ = 0;
    std::mutex lock_; // guards everything below
    std::condition_variable written_;
    std::deque<std::shared_ptr<Batch>> unwritten_; // closed and not yet handed to the queue, in order
    int batchesInFlight_ = 0;                      // closed and not yet written
    std::optional<QString> writeError_; // written on the database queue, read once nothing is in flight
};
