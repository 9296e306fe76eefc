#include "library/LibraryFolderScan.h"

#include "database/FilePathPrefix.h"
#include "library/AudioMetadataReader.h"
#include "library/CueSheetScanner.h"

#include "shared/FilePathCodec.h"
#include "shared/WorkerPool.h"

#include <QDateTime>
#include <QFileInfo>
#include <QLoggingCategory>

#include <atomic>

Q_LOGGING_CATEGORY(lcFolderScan, "velmora.scanner")

struct LibraryFolderScan::Batch {
    struct Read {
        QString path;
        bool isNew = false;                    // no stored row yet
        std::optional<AudioMetadata> metadata; // a stored file's, read again
        std::optional<TrackInsertRow> row;     // a new file's, ready to be bound
    };
    // A deque: a reader fills its own entry while the walk still appends to the batch.
    std::deque<Read> reads;
    QStringList stampOnly;
    QStringList cueAudioPaths;
    int taken = 0;
    bool full = false;
    // Files still being read, plus one until the batch is closed.
    std::atomic<int> unread{1};
    bool read = false; // guarded by the scan's lock
};

LibraryFolderScan::LibraryFolderScan(TrackDAO& trackDAO, WorkerPool& readers, Context context,
                                     Callbacks callbacks)
    : trackDAO_(trackDAO), readers_(readers), context_(std::move(context)), callbacks_(std::move(callbacks)) {
}

LibraryFolderScan::~LibraryFolderScan() {
    finish();
}

void LibraryFolderScan::take(const QString& filePath, double modified, std::int64_t size) {
    ++processed_;
    const int interval = context_.network ? 10 : 50;
    if (processed_ % interval == 0 && callbacks_.progress) {
        callbacks_.progress(processed_);
    }
    if (!batch_) {
        startBatch();
    }
    Batch& batch = *batch_;
    ++batch.taken;
    if (filePath.endsWith(QStringLiteral(".cue"), Qt::CaseInsensitive)) {
        // The sheet's own rows are written by the CUE step; the batch only stamps them.
        if (auto audio = CueSheetScanner::scanCueSheet(filePath, context_.libraryPath, trackDAO_,
                                                       context_.rereadKnown)) {
            batch.cueAudioPaths.append(*audio);
        }
    } else if (!context_.covered.contains(filePath)) {
        const auto stored = context_.storedFiles->constFind(filePath);
        const bool known = stored != context_.storedFiles->constEnd();
        const double time =
            modified > 0 ? modified : static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
        // Any other time counts, not only a later one: an editor may keep or set the old time, and a
        // copy renamed over the file carries the copy's.
        if (!known || context_.rereadKnown ||
            LibraryFileCheck::differs(stored->modified, stored->size, time, size)) {
            readLater(filePath, !known, modified > 0 ? size : -1, time);
        } else {
            batch.stampOnly.append(filePath);
        }
    }
    if (batch.taken >= batchSize) {
        closeBatch(true);
    }
}

struct LibraryFolderScan::PendingRead {
    Batch::Read* entry;
    std::int64_t size;
    double modified;
};

void LibraryFolderScan::readLater(const QString& path, bool isNew, std::int64_t size, double modified) {
    Batch::Read* entry = &batch_->reads.emplace_back(Batch::Read{path, isNew, std::nullopt, std::nullopt});
    ++filesRead_;
    batch_->unread.fetch_add(1, std::memory_order_relaxed);
    pendingReads_.push_back({entry, size, modified});
    if (context_.network || pendingReads_.size() >= static_cast<std::size_t>(readsPerTask)) {
        submitReads();
    }
}

void LibraryFolderScan::submitReads() {
    if (pendingReads_.empty()) {
        return;
    }
    readers_.submit([this, batch = batch_, reads = std::move(pendingReads_)] {
        for (const PendingRead& read : reads) {
            Batch::Read* entry = read.entry;
            // The listing's size and time when it gave both: one look-up of the path fewer per file.
            std::optional<AudioMetadata> metadata =
                read.size >= 0 ? AudioMetadataReader::readMetadata(entry->path, read.size, read.modified)
                               : AudioMetadataReader::readMetadata(entry->path);
            if (metadata && entry->isNew) {
                entry->row = TrackInsertRow::from(std::move(*metadata)); // off the database queue
            } else {
                entry->metadata = std::move(metadata);
            }
        }
        const int count = static_cast<int>(reads.size());
        if (batch->unread.fetch_sub(count, std::memory_order_acq_rel) == count) {
            batchRead(*batch);
        }
    });
    pendingReads_ = {};
}

void LibraryFolderScan::startBatch() {
    std::unique_lock guard(lock_);
    written_.wait(guard, [this] { return batchesInFlight_ < batchesAhead; });
    batch_ = std::make_shared<Batch>();
}

void LibraryFolderScan::closeBatch(bool full) {
    submitReads();
    const std::shared_ptr<Batch> batch = std::move(batch_);
    batch->full = full;
    {
        std::lock_guard guard(lock_);
        unwritten_.push_back(batch);
        ++batchesInFlight_;
    }
    if (batch->unread.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        batchRead(*batch);
    }
}

void LibraryFolderScan::batchRead(Batch& batch) {
    std::lock_guard guard(lock_);
    batch.read = true;
    // Handed over under the lock, so the queue gets them in the order they were taken.
    while (!unwritten_.empty() && unwritten_.front()->read) {
        std::shared_ptr<Batch> next = std::move(unwritten_.front());
        unwritten_.pop_front();
        trackDAO_.db().dbQueue().async([this, next]() mutable {
            writeBatch(*next);
            const bool full = next->full;
            // Its 500 rows freed on a reader thread: the queue goes on to the next batch at once.
            readers_.submit([done = std::move(next)] {});
            if (full && callbacks_.batchWritten) {
                callbacks_.batchWritten();
            }
            batchWritten();
        });
    }
}

void LibraryFolderScan::batchWritten() {
    {
        std::lock_guard guard(lock_);
        --batchesInFlight_;
    }
    written_.notify_all();
}

void LibraryFolderScan::finish() {
    if (batch_) {
        closeBatch(false);
    }
    std::unique_lock guard(lock_);
    written_.wait(guard, [this] { return batchesInFlight_ == 0; });
}

void LibraryFolderScan::writeBatch(const Batch& batch) {
    const QString stamp = QStringLiteral("UPDATE tracks SET last_scan_time = ? WHERE file_path = ?");
    const QString stampSheet =
        QStringLiteral("UPDATE tracks SET last_scan_time = ? WHERE ") + FilePathPrefix::condition();
    const double start = context_.scanStart;
    QString firstFailure;
    const Status written = trackDAO_.db().performTransaction([&](DatabaseManager::TransactionContext& db) {
        auto note = [&](const Status& status) {
            if (!status && firstFailure.isEmpty()) {
                firstFailure = status.errorMessage();
            }
            return status.ok();
        };
        for (const Batch::Read& read : batch.reads) {
            if (!read.metadata && !read.row) {
                // Rejected by the tag reader: left unstamped, and named, so no file goes missing unsaid.
                qCInfo(lcFolderScan).noquote() << "Not imported:" << FilePathCodec::displayName(read.path)
                                               << "- it cannot be read as audio";
                continue;
            }
            // Stamped by the same statement: a second one per file would cost as much again.
            note(read.row ? trackDAO_.insertTrack(*read.row, start)
                          : trackDAO_.updateTrack(*read.metadata, read.path, start));
        }
        // A stamp changes no searched column, but the update trigger would index its row anew: it
        // is left out for the stamps, inside this block and its transaction, so no other statement
        // runs without it and a kill part-way keeps it. It comes back exactly as it was stored.
        std::optional<QString> trigger;
        if (batch.stampOnly.size() + batch.cueAudioPaths.size() > 1 && !context_.searchTriggersDropped) {
            trigger = db.query(QStringLiteral("SELECT sql FROM sqlite_master WHERE type = 'trigger' AND "
                                              "name = 'tracks_au'"))
                          .value(0)
                          .value(QStringLiteral("sql"))
                          .text();
        }
        if (trigger && !note(db.execute(QStringLiteral("DROP TRIGGER tracks_au")))) {
            return Status::failure(firstFailure);
        }
        for (const QString& path : batch.stampOnly) {
            note(db.execute(stamp, {start, path}));
        }
        for (const QString& audio : batch.cueAudioPaths) {
            const QString prefix = audio + QStringLiteral("#track");
            note(db.execute(stampSheet, DatabaseParams{start} + FilePathPrefix::params(prefix)));
        }
        if (trigger && !note(db.execute(*trigger))) {
            return Status::failure(firstFailure); // undone with the whole batch: the trigger stays
        }
        return Status::success();
    });
    if (!written && callbacks_.batchUndone) {
        callbacks_.batchUndone();
    }
    if (!written && firstFailure.isEmpty()) {
        firstFailure = written.errorMessage();
    }
    if (firstFailure.isEmpty()) {
        return;
    }
    std::lock_guard guard(lock_);
    if (!writeError_) {
        qCWarning(lcFolderScan).noquote()
            << "Writing scanned files of" << context_.libraryPath << "failed:" << firstFailure;
        writeError_ = firstFailure;
    }
}
