#pragma once

#include "database/DatabaseManager.h"
#include "library/VerificationResult.h"
#include "models/Track.h"
#include "shared/Result.h"

#include <QList>
#include <QObject>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <optional>

class MediaScannerManager;

// Checks the file of every library track in the background and deletes the rows of damaged tracks
// on request. Main thread: the published state changes only there, in batches (every 100 ms and at
// the end). Audio files are only read, never changed.
class LibraryVerifier : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isVerifying READ isVerifying NOTIFY isVerifyingChanged)
    Q_PROPERTY(double progress READ progress NOTIFY progressChanged)
    Q_PROPERTY(QList<VerificationResult> results READ results NOTIFY resultsChanged)
    Q_PROPERTY(qint64 totalChecked READ totalChecked NOTIFY totalCheckedChanged)

public:
    static constexpr qint64 minimumFileSize = 128;
    static constexpr int publishIntervalMs = 100;

    // Over the shared database and scanner.
    explicit LibraryVerifier(QObject* parent = nullptr);
    // The scanner tells which library folders are available and refreshes the statistics.
    LibraryVerifier(DatabaseManager& db, MediaScannerManager& scanner, QObject* parent = nullptr);
    // Stops the worker and waits for it (at most one file check); nothing is published afterwards.
    ~LibraryVerifier() override;

    bool isVerifying() const { return isVerifying_; }
    double progress() const { return progress_; }
    const QList<VerificationResult>& results() const { return results_; }
    qint64 totalChecked() const { return totalChecked_; }
    qsizetype unavailableFolderResultCount() const;

    // Ignored while a verification runs.
    void verify();
    // Each removal is one transaction: on failure nothing is deleted and the results stay. A success
    // posts libraryDidUpdate once the album and artist statistics are refreshed off the main thread.
    Status removeTrack(std::int64_t trackId);
    // Every finding except those on unavailable folders, unless they are asked for too.
    Status removeAllDamaged(bool includeUnavailableFolders = false);

    // The finding for one file, in the order of the checks; nothing for a healthy file.
    static std::optional<VerificationError> check(const QString& path);

signals:
    void isVerifyingChanged(bool verifying);
    void progressChanged(double progress);
    void resultsChanged();
    // After resultsChanged when a batch was appended, for list models that insert rows.
    void resultsAppended(qsizetype first, qsizetype count);
    void totalCheckedChanged(qint64 checked);

private:
    struct Worker;
    struct Batch;

    void applyBatch(const Batch& batch);
    Status removeRows(const QList<std::int64_t>& trackIds);
    void setVerifying(bool verifying);
    void setProgress(double progress, qint64 checked);

    DatabaseManager& db_;
    MediaScannerManager& scanner_;
    std::shared_ptr<Worker> worker_;
    bool isVerifying_ = false;
    double progress_ = 0;
    QList<VerificationResult> results_;
    qint64 totalChecked_ = 0;
};
