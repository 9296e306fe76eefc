#pragma once

#include "metadata/IdentifyResult.h"
#include "shared/Result.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

class HttpClient;

// Identifies one audio file by its sound: a Chromaprint fingerprint of its first 120 s (counted in the
// file's own frames at 44.1 kHz) is looked up at AcoustID, and the answer becomes at most ten
// candidates, best first. Writes nothing.
class AudioFingerprintService {
public:
    // Called once, on a background thread, with 1 to 10 candidates or with nothing.
    using Completion = std::function<void(std::optional<QList<IdentifyResult>>)>;

    struct Fingerprint {
        QString text;    // Chromaprint's compressed base64 form
        qint64 duration; // the whole file's length in seconds, truncated
        std::vector<std::uint32_t> raw; // the same print uncompressed, one item per step of the analysis
    };

    static AudioFingerprintService& shared();
    // The base URL and key are read from services.conf at each identification.
    explicit AudioFingerprintService(HttpClient& http);

    // Names the file that takes the key, where it lives and where a key is got.
    static QString missingKeyMessage();
    // Why an identification cannot run now (no AcoustID key, no Chromaprint), or nothing.
    std::optional<QString> unavailableReason() const;
    void identify(const QString& path, Completion completion);

    // Decodes at most 5,292,000 source frames and fingerprints them; synchronous.
    static Result<Fingerprint> fingerprint(const QString& path);
    static QByteArray lookupBody(const QString& key, qint64 duration, const QString& fingerprint);
    // The recordings of an AcoustID answer, each with "score" set to its result's score times 100;
    // nothing when the answer is not an "ok" answer with recordings.
    static std::optional<QList<QJsonObject>> recordingsFrom(const QByteArray& answer);
    static QList<IdentifyResult> parseRecordings(const QList<QJsonObject>& recordings);

    static constexpr qint64 kMaxSourceFrames = 5'292'000;

private:
    HttpClient& http_;
};
