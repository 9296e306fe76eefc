/*
 * Checks the files behind all stored tracks on a background queue and keeps the list of findings
 * on the main thread. verify loads the tracks, runs check on their files and posts the findings in
 * batches, which applyBatch adds to the results. The two removal methods share removeRows, which
 * deletes rows in one transaction and then refreshes the statistics in the background; findings
 * leave the list only once the delete succeeded. Background jobs hold the shared Worker, whose
 * flag stops a verification and whose count lets the destructor wait for them.
 */
#include "library/LibraryVerifier.h"

#include "audio/decoders/AudioDecoder.h"
#include "audio/tags/AudioFile.h"
#include "database/TrackDAO.h"
#include "library/MediaScannerManager.h"
#include "models/PlayableTrackPath.h"
#include "shared/DispatchQueue.h"
#include "shared/NotificationCenter.h"
#include "shared/Notifications.h"

#include <QFileInfo>
#include <QHash>
#include <QPointer>
#include <QSet>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

// The background jobs of one verifier (the verification, statistics refreshes): the destructor stops
// them and waits until none runs, so none outlives the database and scanner it uses.
struct LibraryVerifier::Worker {
    // Set once by the destructor and not reset; the verification loop reads it between files, and
    // posted batches read it before they touch the verifier.
    std::atomic<bool> cancelled{false};
    std::mutex mutex;
    std::condition_variable idle;
    // Guarded by the mutex. A count, not a flag, because a verification and statistics refreshes
    // can overlap.
    int running = 0;

    // Called before the job is queued, not inside it: otherwise the destructor could find a count
    // of zero while a job still waits to start.
    void begin() {
        std::lock_guard lock(mutex);
        ++running;
    }
    void end() {
        std::lock_guard lock(mutex);
        if (--running == 0) {
            idle.notify_all();
        }
    }
    void waitIdle() {
        std::unique_lock lock(mutex);
        idle.wait(lock, [this] { return running == 0; });
    }
};

// found holds only the findings since the last batch, while checked and progress (0 to 1) are
// totals for the whole run.
struct LibraryVerifier::Batch {
    QList<VerificationResult> found;
    qint64 checked = 0;
    double progress = 0;
    bool finished = false;
};

namespace {

const QString deleteTrack = QStringLiteral("DELETE FROM tracks WHERE id = ?");

// Each folder must end with a slash, or "/Music" would also match "/Music2/a.flac".
bool underAny(const QString& path, const QStringList& folders) {
    return std::any_of(folders.begin(), folders.end(), [&](const QString& f) { return path.startsWith(f); });
}

// A FLAC header without a sample count means "unknown", so the tag layer gives no length for a
// stream of no samples at all; decoding its start tells the two apart. Only files without a length
// get here, so the decoder is rarely opened.
bool holdsNoAudio(const QString& path) {
    // A file the decoder cannot open counts as unknown, not as empty.
    Result<std::unique_ptr<AudioDecoder>> decoder = AudioDecoder::open(path);
    if (!decoder) {
        return false;
    }
    const AudioStreamInfo& info = decoder.value()->info();
    if (info.totalFrames == 0) {
        return true;
    }
    // One frame is a sample for each channel, so stereo needs 2048 floats; the minimum of one
    // channel keeps the buffer from being empty.
    constexpr std::int64_t probeFrames = 1024;
    std::vector<float> block(static_cast<std::size_t>(probeFrames) * std::max(info.channels, 1));
    const Result<std::int64_t> read = decoder.value()->read(block.data(), probeFrames);
    // Only a successful read of zero frames proves there is no audio; a failed read does not.
    return read && read.value() == 0;
}

} // namespace

LibraryVerifier::LibraryVerifier(QObject* parent)
    : LibraryVerifier(DatabaseManager::shared(), MediaScannerManager::shared(), parent) {}

LibraryVerifier::LibraryVerifier(DatabaseManager& db, MediaScannerManager& scanner, QObject* parent)
    : QObject(parent), db_(db), scanner_(scanner), worker_(std::make_shared<Worker>()) {}

LibraryVerifier::~LibraryVerifier() {
    // The flag goes first, or the wait would last for the whole library. A statistics refresh does
    // not look at it and is waited for to its end.
    worker_->cancelled = true;
    worker_->waitIdle();
}

qsizetype LibraryVerifier::unavailableFolderResultCount() const {
    return std::count_if(results_.begin(), results_.end(),
                         [](const VerificationResult& r) { return r.onUnavailableFolder; });
}


// The cheap tests come before the file is opened. It uses no member state, so the worker can call
// it off the main thread.
std::optional<VerificationError> LibraryVerifier::check(const QString& path) {
    const QFileInfo info(path);
    if (!info.exists()) {
        return VerificationError::fileNotFound;
    }
    // A file of 127 bytes is too small; one of 128 goes on to the next test.
    if (info.size() < minimumFileSize) {
        return VerificationError::tooSmall;
    }
    const auto file = AudioFile::open(path);
    if (!file) {
        return VerificationError::cannotOpen;
    }
    const std::optional<double> duration = file.value()->properties().duration;
    // A known positive length passes without the decoder, a known length of zero or less fails at
    // once, and only an unknown one is probed.
    if ((duration && *duration <= 0) || (!duration && holdsNoAudio(path))) {
        return VerificationError::zeroDuration;
    }
    return std::nullopt;
}

void LibraryVerifier::verify() {
    if (isVerifying_) {
        return;
    }
    setVerifying(true);
    results_.clear();
    emit resultsChanged();
    setProgress(0, 0);

    // Read on the main thread, where the scanner publishes them; the worker only reads the copy.
    QStringList unavailable;
    for (const LibraryPathStatus& status : scanner_.pathStatuses()) {
        if (!status.isAvailable) {
            unavailable << (status.path.endsWith(QLatin1Char('/')) ? status.path
                                                                   : status.path + QLatin1Char('/'));
        }
    }
    std::shared_ptr<Worker> worker = worker_;
    // A posted batch can run after the verifier is gone, so it goes through this guarded pointer.
    // The plain database pointer is enough for the job itself, which the destructor waits for.
    QPointer<LibraryVerifier> self(this);
    DatabaseManager* db = &db_;
    worker->begin();
    DispatchQueue::global().async([worker, self, db, unavailable] {
        const auto publish = [&](Batch batch) {
            DispatchQueue::main().async([worker, self, batch = std::move(batch)] {
                if (self && !worker->cancelled) {
                    self->applyBatch(batch);
                }
            });
        };
        const QList<Track> tracks = TrackDAO(*db).getAllTracks();
        // Sub-tracks of one CUE sheet share their audio file: it is checked once.
        QHash<QString, std::optional<VerificationError>> sharedFiles;
        Batch batch;
        auto lastPublish = std::chrono::steady_clock::now();
        for (qsizetype i = 0; i < tracks.size() && !worker->cancelled; ++i) {
            const Track& track = tracks[i];
            const QString path = PlayableTrackPath::of(track);
            std::optional<VerificationError> finding;
            // An ordinary track is checked directly and not remembered. With 12 sub-tracks in one
            // audio file, the first stores the outcome, even a healthy one, and the other 11 look
            // it up.
            if (path == track.filePath) {
                finding = check(path);
            } else if (const auto known = sharedFiles.constFind(path); known != sharedFiles.cend()) {
                finding = *known;
            } else {
                finding = sharedFiles.insert(path, check(path)).value();
            }
            if (finding) {
                VerificationResult result;
                result.trackId = track.id;
                result.filePath = track.filePath;
                result.trackTitle = track.title;
                result.errorType = *finding;
                // Only a missing file can be explained by an unmounted folder; with the other
                // findings the file was there.
                result.onUnavailableFolder =
                    *finding == VerificationError::fileNotFound && underAny(path, unavailable);
                batch.found.append(std::move(result));
            }
            const auto now = std::chrono::steady_clock::now();
            if (now - lastPublish >= std::chrono::milliseconds(publishIntervalMs)) {
                // After the 50th of 200 tracks, i is 49, so checked is 50 and progress 0.25.
                batch.checked = i + 1;
                batch.progress = static_cast<double>(i + 1) / static_cast<double>(tracks.size());
                // The exchange leaves an empty batch behind, so no finding is sent twice.
                publish(std::exchange(batch, Batch{}));
                lastPublish = now;
            }
        }
        // Sent even without findings or tracks, because its finished flag is what ends the
        // verifying state. The fixed 1.0 avoids dividing by zero in an empty library.
        if (!worker->cancelled) {
            batch.checked = tracks.size();
            batch.progress = 1.0;
            batch.finished = true;
            publish(std::move(batch));
        }
        // Must stay the job's last step: once the count reaches zero, the verifier and its
        // database may go.
        worker->end();
    });
}

void LibraryVerifier::applyBatch(const Batch& batch) {
    if (!batch.found.isEmpty()) {
        // Taken before the append: with 7 results and 3 new ones, the signal reports first 7 and
        // count 3.
        const qsizetype first = results_.size();
        results_.append(batch.found);
        emit resultsChanged();
        emit resultsAppended(first, batch.found.size());
    }
    setProgress(batch.progress, batch.checked);
    // Comes last, so a listener told that verifying ended already sees the full results and final
    // progress.
    if (batch.finished) {
        setVerifying(false);
    }
}

Status LibraryVerifier::removeTrack(std::int64_t trackId) {
    const Status removed = removeRows({trackId});
    if (removed) {
        results_.removeIf([&](const VerificationResult& r) { return r.trackId == trackId; });
        emit resultsChanged();
    }
    return removed;
}

Status LibraryVerifier::removeAllDamaged(bool includeUnavailableFolders) {
    // One predicate picks both the rows to delete and the findings to drop, so the two sets match.
    // Of 5 findings with 2 on unavailable folders, the default removes 3 and keeps 2.
    const auto chosen = [&](const VerificationResult& r) {
        return includeUnavailableFolders || !r.onUnavailableFolder;
    };
    QList<std::int64_t> ids;
    for (const VerificationResult& r : results_) {
        if (chosen(r)) {
            ids.append(r.trackId);
        }
    }
    const Status removed = removeRows(ids);
    if (removed) {
        results_.removeIf(chosen);
        emit resultsChanged();
    }
    return removed;
}

// An empty list also succeeds, and the refresh and notification still follow.
Status LibraryVerifier::removeRows(const QList<std::int64_t>& trackIds) {
    const Status removed =
        db_.performTransaction([&](DatabaseManager::TransactionContext& context) -> Status {
            for (std::int64_t id : trackIds) {
                if (Status deleted = context.execute(deleteTrack, {id}); !deleted) {
                    return deleted;
                }
            }
            return {};
        });
    if (!removed) {
        return removed;
    }
    // Albums and artists left without tracks go, and the counts are right before the pages reload.
    std::shared_ptr<Worker> worker = worker_;
    MediaScannerManager* scanner = &scanner_;
    worker->begin();
    DispatchQueue::global().async([worker, scanner] {
        scanner->refreshLibraryStatistics();
        // Queued only after the refresh returns, and captures nothing, so it does not depend on
        // the verifier still existing.
        DispatchQueue::main().async(
            [] { NotificationCenter::defaultCenter().post(Notifications::libraryDidUpdate); });
        worker->end();
    });
    return removed;
}

void LibraryVerifier::setVerifying(bool verifying) {
    if (verifying != isVerifying_) {
        isVerifying_ = verifying;
        emit isVerifyingChanged(verifying);
    }
}

// Each value is stored before its own signal, but a slot on progressChanged still reads the old
// checked count.
void LibraryVerifier::setProgress(double progress, qint64 checked) {
    if (progress != progress_) {
        progress_ = progress;
        emit progressChanged(progress);
    }
    if (checked != totalChecked_) {
        totalChecked_ = checked;
        emit totalCheckedChanged(checked);
    }
}
