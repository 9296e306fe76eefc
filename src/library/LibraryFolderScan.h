#pragma once

#include "database/TrackDAO.h"
#include "library/LibraryFileCheck.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <future>
#include <optional>
#include <vector>

// One library folder's part of a scan: the per-file step for every taken entry (audio files and CUE
// sheets). Entries are gathered into batches of at most 500; a batch's tags are read off the database
// queue on several threads, then the whole batch is written in one block on the queue inside one
// transaction, so no other thread's statements ever land in the middle of it.
class LibraryFolderScan {
public:
    static constexpr int batchSize = 500;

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
    };

    LibraryFolderScan(TrackDAO& trackDAO, Context context, Callbacks callbacks);
    ~LibraryFolderScan();
    LibraryFolderScan(const LibraryFolderScan&) = delete;
    LibraryFolderScan& operator=(const LibraryFolderScan&) = delete;

    // `modified`, `size`: the file's modification time and size as listed (0 and -1 when unknown: the
    // file is read again when no time is known). A file whose time or size differs is read again.
    void take(const QString& filePath, double modified, std::int64_t size = -1);
    // Writes the last, partial batch and waits until every batch is written.
    void finish();

    std::int64_t processed() const { return processed_; }
    // Audio files whose tags were read (new or changed), as opposed to only stamped.
    std::int64_t filesRead() const { return filesRead_; }
    // Set when some write of a batch failed: its files may be unstamped, so the folder must not be
    // cleaned up nor marked scanned.
    const std::optional<QString>& writeError() const { return writeError_; }

private:
    struct Plan;
    Plan planBatch();
    // Runs on the database queue.
    void writeBatch(const Plan& plan);
    void flush(bool fullBatch);
    void waitForWrite();

    TrackDAO& trackDAO_;
    Context context_;
    Callbacks callbacks_;
    struct Taken {
        QString path;
        double modified = 0;
        std::int64_t size = -1;
    };
    std::vector<Taken> batch_;
    std::int64_t processed_ = 0;
    std::int64_t filesRead_ = 0;
    std::optional<QString> writeError_; // written on the database queue, read after waitForWrite
    std::future<void> pendingWrite_;
};
