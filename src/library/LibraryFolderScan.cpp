#include "library/LibraryFolderScan.h"

#include "database/FilePathPrefix.h"
#include "library/AudioMetadataReader.h"
#include "library/CueSheetScanner.h"

#include "shared/FilePathCodec.h"
#include "shared/ParallelFor.h"

#include <QDateTime>
#include <QFileInfo>
#include <QLoggingCategory>

#include <algorithm>
#include <future>
#include <memory>
#include <vector>

Q_LOGGING_CATEGORY(lcFolderScan, "velmora.scanner")

namespace {

// Tag reading dominates a first scan and is independent per file.
std::vector<std::optional<AudioMetadata>> readInParallel(const QStringList& paths) {
    std::vector<std::optional<AudioMetadata>> results(static_cast<std::size_t>(paths.size()));
    const std::size_t count = results.size();
    parallelFor(count, [&](std::size_t i) {
        results[i] = AudioMetadataReader::readMetadata(paths[static_cast<qsizetype>(i)]);
    });
    return results;
}

} // namespace

struct LibraryFolderScan::Plan {
    QStringList toRead;
    std::vector<bool> isNew; // per toRead entry: no stored row yet
    std::vector<std::optional<AudioMetadata>> metadata;
    QStringList stampOnly;
    QStringList cueAudioPaths;
};

LibraryFolderScan::LibraryFolderScan(TrackDAO& trackDAO, Context context, Callbacks callbacks)
    : trackDAO_(trackDAO), context_(std::move(context)), callbacks_(std::move(callbacks)) {
    batch_.reserve(batchSize);
}

void LibraryFolderScan::take(const QString& filePath, double modified, std::int64_t size) {
    ++processed_;
    const int interval = context_.network ? 10 : 50;
    if (processed_ % interval == 0 && callbacks_.progress) {
        callbacks_.progress(processed_);
    }
    batch_.push_back({filePath, modified, size});
    if (batch_.size() >= static_cast<std::size_t>(batchSize)) {
        flush(true);
    }
}

void LibraryFolderScan::finish() {
    if (!batch_.empty()) {
        flush(false);
    }
    waitForWrite();
}

LibraryFolderScan::~LibraryFolderScan() {
    waitForWrite();
}

void LibraryFolderScan::waitForWrite() {
    if (pendingWrite_.valid()) {
        pendingWrite_.get();
    }
}

void LibraryFolderScan::flush(bool fullBatch) {
    auto plan = std::make_shared<Plan>(planBatch());
    plan->metadata = readInParallel(plan->toRead);
    filesRead_ += plan->toRead.size();
    batch_.clear();
    // One batch is written on the database queue while the next one is read; never more than one.
    waitForWrite();
    auto done = std::make_shared<std::promise<void>>();
    pendingWrite_ = done->get_future();
    trackDAO_.db().dbQueue().async([this, plan, done, fullBatch] {
        writeBatch(*plan);
        if (fullBatch && callbacks_.batchWritten) {
            callbacks_.batchWritten();
        }
        done->set_value();
    });
}

LibraryFolderScan::Plan LibraryFolderScan::planBatch() {
    Plan plan;
    const double now = static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
    for (const Taken& taken : std::as_const(batch_)) {
        const QString& path = taken.path;
        if (path.endsWith(QStringLiteral(".cue"), Qt::CaseInsensitive)) {
            // The sheet's own rows are written by the CUE step; the batch only stamps them.
            if (auto audio = CueSheetScanner::scanCueSheet(path, context_.libraryPath, trackDAO_,
                                                           context_.rereadKnown)) {
                plan.cueAudioPaths.append(*audio);
            }
            continue;
        }
        if (context_.covered.contains(path)) {
            continue;
        }
        const auto stored = context_.storedFiles->constFind(path);
        const bool known = stored != context_.storedFiles->constEnd();
        const double modified = taken.modified > 0 ? taken.modified : now;
        // Any other time counts, not only a later one: an editor may keep or set the old time, and a
        // copy renamed over the file carries the copy's.
        if (!known || context_.rereadKnown ||
            LibraryFileCheck::differs(stored->modified, stored->size, modified, taken.size)) {
            plan.toRead.append(path);
            plan.isNew.push_back(!known);
        } else {
            plan.stampOnly.append(path);
        }
    }
    return plan;
}

void LibraryFolderScan::writeBatch(const Plan& plan) {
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
        for (std::size_t i = 0; i < plan.metadata.size(); ++i) {
            const auto& metadata = plan.metadata[i];
            if (!metadata) {
                // Rejected by the tag reader: left unstamped, and named, so no file goes missing unsaid.
                qCInfo(lcFolderScan).noquote()
                    << "Not imported:" << FilePathCodec::displayName(plan.toRead[static_cast<qsizetype>(i)])
                    << "- it cannot be read as audio";
                continue;
            }
            const QString& path = plan.toRead[static_cast<qsizetype>(i)];
            // Stamped by the same statement: a second one per file would cost as much again.
            note(plan.isNew[i] ? trackDAO_.insertTrack(*metadata, start)
                               : trackDAO_.updateTrack(*metadata, path, start));
        }
        // A stamp changes no searched column, but the update trigger would index its row anew: it
        // is left out for the stamps, inside this block and its transaction, so no other statement
        // runs without it and a kill part-way keeps it. It comes back exactly as it was stored.
        std::optional<QString> trigger;
        if (plan.stampOnly.size() + plan.cueAudioPaths.size() > 1 && !context_.searchTriggersDropped) {
            trigger = db.query(QStringLiteral("SELECT sql FROM sqlite_master WHERE type = 'trigger' AND "
                                              "name = 'tracks_au'"))
                          .value(0)
                          .value(QStringLiteral("sql"))
                          .text();
        }
        if (trigger && !note(db.execute(QStringLiteral("DROP TRIGGER tracks_au")))) {
            return Status::failure(firstFailure);
        }
        for (const QString& path : plan.stampOnly) {
            note(db.execute(stamp, {start, path}));
        }
        for (const QString& audio : plan.cueAudioPaths) {
            const QString prefix = audio + QStringLiteral("#track");
            note(db.execute(stampSheet, DatabaseParams{start} + FilePathPrefix::params(prefix)));
        }
        if (trigger && !note(db.execute(*trigger))) {
            return Status::failure(firstFailure); // undone with the whole batch: the trigger stays
        }
        return Status::success();
    });
    if (!written && firstFailure.isEmpty()) {
        firstFailure = written.errorMessage();
    }
    if (!firstFailure.isEmpty() && !writeError_) {
        qCWarning(lcFolderScan).noquote()
            << "Writing scanned files of" << context_.libraryPath << "failed:" << firstFailure;
        writeError_ = firstFailure;
    }
}
