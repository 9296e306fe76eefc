#include "library/AudioMetadataReader.h"

#include "audio/decoders/AudioDecoder.h"
#include "audio/tags/AudioFile.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>

#include <cmath>

namespace {

// The last path component split at its last dot. A leading dot (".hidden") starts no extension.
struct NameParts {
    QString base;
    QString extension;
};

NameParts nameParts(const QString& path) {
    const QString name = path.section(QLatin1Char('/'), -1);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot <= 0 || dot == name.size() - 1) {
        return {name, QString()};
    }
    return {name.left(dot), name.mid(dot + 1)};
}

// A sample or bit rate the engine reports as a floating-point number, truncated toward zero; one
// that is not finite or does not fit a 64-bit integer counts as not reported.
std::optional<std::int64_t> truncated(const std::optional<double>& value) {
    constexpr double kLimit = 9.2e18;
    if (!value || !std::isfinite(*value) || std::fabs(*value) >= kLimit) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(std::trunc(*value));
}

// Real audio takes more than this many bytes for each second it lasts (8 kbit/s, below the lowest
// rate music is kept at). A file whose header claims more time than its bytes can hold (a header
// alone, a sample table that loops) is listed only when a decoder opens it, so that the library
// gets no row that never plays; every other file costs nothing more.
constexpr double kMinBytesPerSecond = 1000;

bool playsItsLength(const QString& path, std::int64_t size, double duration) {
    return static_cast<double>(size) >= duration * kMinBytesPerSecond || AudioDecoder::open(path).ok();
}

struct FileAttributes {
    std::int64_t size = 0;
    QDateTime modified;
};

// The time stays in UTC: it names the same instant as a local time would, without a time-zone
// lookup per file.
QDateTime utcFromMs(qint64 ms) {
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
}

void copyTags(const AudioTags& tags, AudioMetadata& metadata) {
    metadata.title = tags.title;
    metadata.artist = tags.artist;
    metadata.album = tags.album;
    metadata.albumArtist = tags.albumArtist;
    metadata.genre = tags.genre;
    metadata.composer = tags.composer;
    metadata.trackNumber = tags.trackNumber;
    metadata.discNumber = tags.discNumber;
    if (tags.releaseDate) {
        metadata.year = AudioMetadataReader::parseYear(*tags.releaseDate);
    }
    metadata.grouping = tags.grouping;
    metadata.comment = tags.comment;
    metadata.lyrics = tags.lyrics;
    metadata.rating = tags.rating;
    metadata.replayGainTrackGain = tags.replayGainTrackGain;
    metadata.replayGainAlbumGain = tags.replayGainAlbumGain;
    metadata.bpm = tags.bpm;
}

void copyProperties(const AudioProperties& properties, AudioMetadata& metadata) {
    metadata.sampleRate = truncated(properties.sampleRate);
    metadata.bitrate = truncated(properties.bitrate);
    if (properties.channelCount) {
        metadata.channelCount = static_cast<std::int64_t>(*properties.channelCount);
    }
    metadata.bitDepth = properties.bitDepth;
}

// Without a listing's attributes, the size and time come from the open's own fstat of the file it
// reads: a stat of the path beforehand would cost a system call per file for the same answer.
std::optional<AudioMetadata> readWith(const QString& path, const std::optional<FileAttributes>& listed) {
    const auto file = AudioFile::open(path);
    if (!file) {
        return std::nullopt;
    }
    const std::int64_t size = listed ? listed->size : (*file)->fileSize();
    const QDateTime modified = listed ? listed->modified : utcFromMs((*file)->modifiedMs());
    const AudioProperties& properties = (*file)->properties();
    if (!properties.duration || !(*properties.duration > 0) || !std::isfinite(*properties.duration) ||
        !playsItsLength(path, size, *properties.duration)) {
        return std::nullopt;
    }
    AudioMetadata metadata;
    metadata.filePath = QDir::isAbsolutePath(path) ? path : QFileInfo(path).absoluteFilePath();
    metadata.fileSize = size;
    metadata.duration = *properties.duration;
    metadata.dateModified = modified;
    copyTags((*file)->tags(), metadata);
    copyProperties(properties, metadata);
    const NameParts parts = nameParts(metadata.filePath);
    metadata.formatName = parts.extension.toUpper();
    if (!metadata.title || metadata.title->isEmpty()) {
        metadata.title = parts.base;
    }
    return metadata;
}

} // namespace

std::optional<AudioMetadata> AudioMetadataReader::readMetadata(const QString& path) {
    if (path.isEmpty()) {
        return std::nullopt;
    }
    return readWith(path, std::nullopt);
}

std::optional<AudioMetadata> AudioMetadataReader::readMetadata(const QString& path, std::int64_t size,
                                                               double modified) {
    if (path.isEmpty() || size < 0) {
        return std::nullopt;
    }
    return readWith(path, FileAttributes{size, utcFromMs(std::llround(modified * 1000.0))});
}

namespace {

// One run of ASCII digits; `maxDigits` keeps the value inside a 64-bit integer.
std::optional<int> digits(QStringView text, int minDigits, int maxDigits) {
    if (text.size() < minDigits || text.size() > maxDigits) {
        return std::nullopt;
    }
    int value = 0;
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) {
            return std::nullopt;
        }
        value = value * 10 + (c.unicode() - '0');
    }
    return value;
}

// The patterns "yyyy-MM-dd", "yyyy-MM" and "yyyy" matched against the whole text, with the field
// widths a date parser accepts (a year of one or more digits, a month and a day of one or two) and
// the date checked against the Gregorian calendar.
std::optional<std::int64_t> yearFromDatePatterns(const QString& text) {
    const QStringList fields = text.split(QLatin1Char('-'));
    if (fields.size() > 3) {
        return std::nullopt;
    }
    const auto year = digits(fields[0], 1, 9);
    if (!year || *year == 0) {
        return std::nullopt;
    }
    const auto month = fields.size() > 1 ? digits(fields[1], 1, 2) : std::optional<int>(1);
    const auto day = fields.size() > 2 ? digits(fields[2], 1, 2) : std::optional<int>(1);
    if (!month || !day || !QDate::isValid(*year, *month, *day)) {
        return std::nullopt;
    }
    return *year;
}

} // namespace

std::optional<std::int64_t> AudioMetadataReader::parseYear(const QString& text) {
    if (const auto year = yearFromDatePatterns(text)) {
        return year;
    }
    if (text.size() <= 3) {
        return std::nullopt;
    }
    const QStringView head = QStringView(text).left(4);
    const bool signedHead = head.front() == QLatin1Char('+') || head.front() == QLatin1Char('-');
    const auto value = digits(signedHead ? head.mid(1) : head, 1, 4);
    if (!value) {
        return std::nullopt;
    }
    return head.front() == QLatin1Char('-') ? -*value : *value;
}

const QSet<QString>& AudioMetadataReader::supportedExtensions() {
    // The seventeen common ones and every other name under which a decoder plays a format whose tags
    // are read here: a file the player opens is never passed over by a scan.
    static const QSet<QString> kExtensions = {
        "mp3", "m4a", "aac", "flac", "alac", "wav", "aiff", "aif", "ogg",  "opus", "wma",
        "ape", "dsf", "dff", "wv",   "mpc",  "caf", "oga",  "spx", "tta",  "tak",  "mod",
        "s3m", "it",  "xm",  "3g2",  "mp1",  "mp2", "mpp",  "mp+", "aifc", "m4b",  "wave"};
    return kExtensions;
}

bool AudioMetadataReader::isSupportedFile(const QString& path) {
    const NameParts parts = nameParts(path);
    return !parts.extension.isEmpty() && supportedExtensions().contains(parts.extension.toLower());
}
