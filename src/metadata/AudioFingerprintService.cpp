/*
 * Identifies an audio file by computing its Chromaprint fingerprint and looking it up at AcoustID.
 * The work of identify runs on the global queue: it decodes the start of the file in blocks, posts
 * text and duration, flattens the answer into recordings with recordingsFrom and ranks them with
 * parseRecordings. Failures along the way all reach the completion as an empty optional, without a
 * reason. What a user can put right beforehand, such as a missing key, is told by
 * unavailableReason.
 */
#include "metadata/AudioFingerprintService.h"

#include "audio/decoders/AudioDecoder.h"
#include "audio/fingerprint/Chromaprint.h"
#include "platform/HttpClient.h"
#include "shared/DispatchQueue.h"
#include "shared/ServiceConfig.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr std::int64_t kBlockFrames = 4096;

QString baseUrl() {
    return ServiceConfig::value(QStringLiteral("acoustid.baseUrl"),
                                QStringLiteral("https://api.acoustid.org"));
}

// Trimming makes a key of blanks count as missing.
QString clientKey() {
    return ServiceConfig::value(QStringLiteral("acoustid.key")).trimmed();
}

std::int16_t toSample(float value) {
    const float scaled = std::nearbyint(value * 32768.0f);
    return static_cast<std::int16_t>(std::clamp(scaled, -32768.0f, 32767.0f));
}

// A value that is not an array gives an empty list and entries that are not objects are skipped,
// so callers can loop over any part of the answer without checks.
QList<QJsonObject> objects(const QJsonValue& value) {
    QList<QJsonObject> list;
    for (const QJsonValue& entry : value.toArray()) {
        if (entry.isObject())
            list << entry.toObject();
    }
    return list;
}

QString firstArtist(const QJsonObject& object) {
    const QJsonArray artists = object.value(QStringLiteral("artists")).toArray();
    const QJsonValue name =
        artists.isEmpty() ? QJsonValue() : artists.first().toObject().value(QStringLiteral("name"));
    return name.isString() ? name.toString() : QString();
}

// JSON numbers are read as doubles. 3 and 3.0 are accepted, while 3.5 and the string "3" give
// nothing.
std::optional<int> integer(const QJsonValue& value) {
    if (!value.isDouble() || value.toDouble() != std::trunc(value.toDouble()))
        return std::nullopt;
    return value.toInt();
}

// The earliest year of the group's releases, and the first positioned track with its medium.
void readReleases(const QJsonObject& group, IdentifyResult& result) {
    for (const QJsonObject& release : objects(group.value(QStringLiteral("releases")))) {
        if (const auto year =
                integer(release.value(QStringLiteral("date")).toObject().value(QStringLiteral("year")))) {
            const QString text = QString::number(*year);
            // The years are compared as text, which agrees with their numeric order as long as
            // they have the same number of digits: "1999" sorts before "2004".
            if (result.year.isEmpty() || text < result.year)
                result.year = text;
        }
        for (const QJsonObject& medium : objects(release.value(QStringLiteral("mediums")))) {
            // Once a track number is found, only this loop ends. The loop over the releases goes
            // on, because a later one may still hold an earlier year.
            if (result.trackNumber)
                break;
            for (const QJsonObject& track : objects(medium.value(QStringLiteral("tracks")))) {
                if (const auto disc = integer(medium.value(QStringLiteral("position"))))
                    result.discNumber = *disc;
                // A track without a whole-number position is passed over and the next one is
                // tried.
                if (const auto position = integer(track.value(QStringLiteral("position")))) {
                    result.trackNumber = *position;
                    break;
                }
            }
        }
    }
}

} // namespace

AudioFingerprintService& AudioFingerprintService::shared() {
    // Allocated once and never deleted, so jobs on the global queue that captured this stay valid
    // while the program shuts down.
    static AudioFingerprintService* service = new AudioFingerprintService(HttpClient::shared());
    return *service;
}

AudioFingerprintService::AudioFingerprintService(HttpClient& http) : http_(http) {}

QString AudioFingerprintService::missingKeyMessage() {
    return QStringLiteral("Identification needs an AcoustID key. Add the line \"acoustid.key = <your key>\" to "
                          "%1 (make the file if it is not there). A free application key is given at "
                          "https://acoustid.org/new-application.")
        .arg(ServiceConfig::shownFilePath());
}

// An empty optional means that identification can be tried. The key is checked before the library,
// so when both are missing the message is about the key; the network is not contacted.
std::optional<QString> AudioFingerprintService::unavailableReason() const {
    if (clientKey().isEmpty()) {
        return missingKeyMessage();
    }
    if (const Status library = Chromaprint::available(); !library) {
        return library.errorMessage();
    }
    return std::nullopt;
}

// Decodes up to kMaxSourceFrames frames from the start, feeds them to Chromaprint as 16-bit
// samples and returns the text, the raw values and the duration. A failure at any step ends the
// work with that step's error, and nothing partial is returned.
Result<AudioFingerprintService::Fingerprint> AudioFingerprintService::fingerprint(const QString& path) {
    using Printed = Result<Fingerprint>;
    auto opened = AudioDecoder::open(path);
    if (!opened) {
        return opened.error();
    }
    AudioDecoder& decoder = **opened;
    const AudioStreamInfo& info = decoder.info();
    // Both numbers are used below, as buffer size and as divisor, so a stream that lacks either is
    // refused first.
    if (info.sampleRate <= 0 || info.channels <= 0) {
        return Printed::failure(QStringLiteral("The file holds no audio"));
    }
    auto started = Chromaprint::start(info.sampleRate, info.channels);
    if (!started) {
        return started.error();
    }
    Chromaprint& print = **started;
    // Blocks of the file's own frames, so nothing near the excerpt's size is ever held.
    std::vector<float> block(static_cast<size_t>(kBlockFrames * info.channels));
    std::vector<std::int16_t> samples(block.size());
    std::int64_t fed = 0;
    while (fed < kMaxSourceFrames) {
        // The last block is cut to what is left: with a limit of 10000 frames the reads ask for
        // 4096, 4096 and 1808. A decoder may return fewer than asked, so the loop counts what it
        // got and stops only at zero frames or at the limit.
        const Result<std::int64_t> read =
            decoder.read(block.data(), std::min<std::int64_t>(kBlockFrames, kMaxSourceFrames - fed));
        if (!read) {
            return read.error();
        }
        if (*read == 0) {
            break;
        }
        // Reads count frames, while feed takes single samples across all channels: 4096 stereo
        // frames are 8192 samples. Only this many are converted, since the rest of the block may
        // still hold the previous read.
        const auto count = static_cast<size_t>(*read * info.channels);
        std::transform(block.begin(), block.begin() + count, samples.begin(), toSample);
        if (Status status = print.feed(samples.data(), static_cast<int>(count)); !status) {
            return status.error();
        }
        fed += *read;
    }
    // A file can open with a valid format and still deliver no frames; it gets the same message as
    // one without a stream.
    if (fed == 0) {
        return Printed::failure(QStringLiteral("The file holds no audio"));
    }
    // Chromaprint has to be told that the input is over before the fingerprint can be read in
    // either form.
    if (Status finished = print.finish(); !finished) {
        return finished.error();
    }
    Result<QString> text = print.fingerprint();
    if (!text) {
        return text.error();
    }
    Result<std::vector<std::uint32_t>> raw = print.rawFingerprint();
    if (!raw) {
        return raw.error();
    }
    // The duration is that of the whole file, not of the excerpt that was fed, because AcoustID
    // matches on the track's length. 10600000 frames at 44100 Hz are 240.36 seconds and are sent
    // as 240. Without a frame count the decoder's own duration is used.
    const double seconds = info.totalFrames > 0 ? double(info.totalFrames) / info.sampleRate : info.duration;
    return Fingerprint{*text, static_cast<qint64>(std::trunc(seconds)), std::move(*raw)};
}

// In a form body a plus sign stands for a space, so meta is a list of words. They ask for the
// nested recordings, release groups, releases and tracks that the parser walks through.
QByteArray AudioFingerprintService::lookupBody(const QString& key, qint64 duration,
                                               const QString& fingerprint) {
    return QStringLiteral(
               "client=%1&duration=%2&meta=recordings+releasegroups+releases+tracks+compress&fingerprint=%3")
        .arg(key)
        .arg(duration)
        .arg(fingerprint)
        .toUtf8();
}

// Gives nothing both for an answer whose status is not "ok" and for one without recordings.
std::optional<QList<QJsonObject>> AudioFingerprintService::recordingsFrom(const QByteArray& answer) {
    const QJsonDocument document = QJsonDocument::fromJson(answer);
    const QJsonObject root = document.object();
    if (!document.isObject() || root.value(QStringLiteral("status")).toString() != QLatin1String("ok")) {
        return std::nullopt;
    }
    QList<QJsonObject> recordings;
    for (const QJsonObject& result : objects(root.value(QStringLiteral("results")))) {
        // AcoustID scores a result, not its recordings, so each recording gets a copy of the
        // score. It is stored as a percentage, 0.93 as 93, and parseRecordings divides by 100
        // again; the two have to change together.
        const double score = result.value(QStringLiteral("score")).toDouble(0);
        for (QJsonObject recording : objects(result.value(QStringLiteral("recordings")))) {
            recording.insert(QStringLiteral("score"), score * 100);
            recordings << recording;
        }
    }
    return recordings.isEmpty() ? std::nullopt : std::optional(recordings);
}

// Makes one candidate for each pair of recording and release group, so a song found on three
// albums can be offered three times. Recordings without a title are dropped, and those without a
// group stay as one candidate with no album set here.
QList<IdentifyResult> AudioFingerprintService::parseRecordings(const QList<QJsonObject>& recordings) {
    QList<IdentifyResult> candidates;
    for (const QJsonObject& recording : recordings) {
        const QJsonValue title = recording.value(QStringLiteral("title"));
        if (!title.isString()) {
            continue;
        }
        IdentifyResult base;
        base.title = title.toString();
        base.artist = firstArtist(recording);
        if (base.artist.isEmpty())
            base.artist = QStringLiteral("Unknown Artist");
        base.confidence = recording.value(QStringLiteral("score")).toDouble(0) / 100;
        const QList<QJsonObject> groups = objects(recording.value(QStringLiteral("releasegroups")));
        if (groups.isEmpty()) {
            candidates << base;
            continue;
        }
        for (const QJsonObject& group : groups) {
            IdentifyResult candidate = base;
            // Copying base copies its id as well, so each group's candidate needs a new one to
            // stay distinct.
            candidate.id = QUuid::createUuid();
            candidate.album = group.value(QStringLiteral("title")).toString();
            candidate.albumArtist = firstArtist(group);
            readReleases(group, candidate);
            const QJsonArray types = group.value(QStringLiteral("secondarytypes")).toArray();
            // The factor puts a compilation behind an equally good album: at a score of 0.95 it
            // falls to 0.855, below an album at 0.90.
            if (types.contains(QStringLiteral("Compilation")))
                candidate.confidence *= 0.9;
            candidates << candidate;
        }
    }
    // Sorting comes before duplicates are removed, so the copy kept is the one with the highest
    // confidence. Being stable, the sort leaves equal candidates in the order of the answer.
    std::stable_sort(
        candidates.begin(), candidates.end(),
        [](const IdentifyResult& a, const IdentifyResult& b) { return a.confidence > b.confidence; });
    QSet<QString> seen;
    QList<IdentifyResult> kept;
    for (const IdentifyResult& candidate : std::as_const(candidates)) {
        // Candidates count as the same when title, artist and album agree apart from case, for
        // example "song|band|album". Year and track number are not compared, so those of the
        // best-ranked copy are kept.
        const QString key = candidate.title.toLower() + QLatin1Char('|') + candidate.artist.toLower() +
                            QLatin1Char('|') + candidate.album.toLower();
        if (!seen.contains(key) && kept.size() < 10) {
            seen.insert(key);
            kept << candidate;
        }
    }
    return kept;
}

// Returns at once. The completion is called on the global queue, so a caller that touches the
// interface has to move to the main thread itself. The job uses this for the HTTP client, so the
// service must outlive it.
void AudioFingerprintService::identify(const QString& path, Completion completion) {
    DispatchQueue::global().async([this, path, completion = std::move(completion)] {
        const QString key = clientKey();
        // An empty key is turned into a failure before any decoding, which would be wasted without
        // a lookup.
        const Result<Fingerprint> print =
            key.isEmpty() ? Result<Fingerprint>::failure({}) : fingerprint(path);
        if (!print) {
            completion(std::nullopt);
            return;
        }
        HttpRequest request;
        request.method = "POST";
        request.url = QUrl(baseUrl() + QStringLiteral("/v2/lookup"));
        request.headers = {{"Content-Type", "application/x-www-form-urlencoded"}};
        request.body = lookupBody(key, print->duration, print->text);
        request.timeoutSeconds = 60;
        if (!request.url.isValid()) {
            completion(std::nullopt);
            return;
        }
        http_.send(request, DispatchQueue::global(), [completion](Result<HttpResponse> response) {
            // A refusal (a wrong key, too many requests) comes with a 4xx status and an error body.
            const bool answered = response && response->status >= 200 && response->status < 300;
            // A status outside 200 to 299 is not parsed at all and ends like an answer with no
            // match.
            const auto recordings = answered ? recordingsFrom(response->body) : std::nullopt;
            const QList<IdentifyResult> candidates =
                recordings ? parseRecordings(*recordings) : QList<IdentifyResult>{};
            // An empty list is never passed on: the caller gets either at least one candidate,
            // best first, or nothing.
            completion(candidates.isEmpty() ? std::nullopt : std::optional(candidates));
        });
    });
}
