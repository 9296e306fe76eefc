/*
 * Turns a playlist file into a list of entries, and each entry into the paths to look up. Reading
 * goes from a size-limited read through decoding to line splitting, and a failure in the first two
 * ends it with a message. Resolving is a separate step on strings that does not ask whether a file
 * exists, so the caller has to try the candidates in order.
 */
#include "playlists/PlaylistFileReader.h"

#include "playlists/PlaylistText.h"
#include "shared/FilePathCodec.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QStringDecoder>
#include <QUrl>

namespace {

// A CR LF pair counts as two breaks with an empty line between them, which entries() drops in both
// formats.
bool isLineBreak(QChar c) {
    const char16_t u = c.unicode();
    return (u >= 0x0A && u <= 0x0D) || u == 0x85 || u == 0x2028 || u == 0x2029;
}

} // namespace

Result<PlaylistFileReader::Entries> PlaylistFileReader::readEntries(const QString& path) {
    QFile file;
    switch (FilePathCodec::openRegularFileForReading(file, path)) {
    case FilePathCodec::RegularOpen::opened:
        break;
    case FilePathCodec::RegularOpen::notRegularFile:
        return Result<Entries>::failure(notRegularMessage(path));
    case FilePathCodec::RegularOpen::failed:
        return Result<Entries>::failure(unreadableMessage);
    }
    if (file.size() > maxFileSize) {
        return Result<Entries>::failure(tooLargeMessage);
    }
    // A file that grows while it is read is cut at the limit plus one byte, which still refuses it.
    const QByteArray bytes = file.read(maxFileSize + 1);
    if (bytes.size() > maxFileSize) {
        return Result<Entries>::failure(tooLargeMessage);
    }
    // read() hands back what it got even when it fails midway, so the error must be asked for or a
    // cut-off file would pass as complete.
    if (file.error() != QFileDevice::NoError) {
        return Result<Entries>::failure(unreadableMessage);
    }
    // Only the suffix m3u gets the raw-byte fallback; an m3u8 or pls file that is not valid UTF-8
    // is refused as unreadable.
    const bool plainM3u = QFileInfo(path).suffix().toLower() == QStringLiteral("m3u");
    const std::optional<QString> text = decode(bytes, plainM3u);
    if (!text) {
        return Result<Entries>::failure(unreadableMessage);
    }
    return entries(*text, formatOf(path));
}

QString PlaylistFileReader::notRegularMessage(const QString& path) {
    const QString name = path.section(QLatin1Char('/'), -1);
    return QStringLiteral("\"%1\" is not a regular file.").arg(FilePathCodec::displayName(name));
}

PlaylistFileReader::Format PlaylistFileReader::formatOf(const QString& path) {
    return QFileInfo(path).suffix().toLower() == QStringLiteral("pls") ? Format::pls : Format::m3u;
}

std::optional<QString> PlaylistFileReader::decode(const QByteArray& bytes, bool rawBytesFallback) {
    // The decoder's default drops a leading byte-order mark, which would otherwise be read as part
    // of the first line.
    QStringDecoder utf8(QStringConverter::Utf8);
    QString text = utf8.decode(bytes);
    if (!utf8.hasError()) {
        return text;
    }
    if (rawBytesFallback) {
        return FilePathCodec::decode(bytes);
    }
    return std::nullopt;
}

// Lines are views into the text and each distinct entry is copied once: a file of millions of short
// or repeated lines would otherwise make (and later free) millions of small strings, which held up the
// window's thread for tens of milliseconds.
PlaylistFileReader::Entries PlaylistFileReader::entries(const QString& text, Format format) {
    Entries result;
    QHash<QStringView, int> indexOf; // keyed by views into `text`
    // The index is the place the string is about to take in `distinct`, so it is read before the
    // append. Lines a, b, a give distinct {a, b} and order {0, 1, 0}.
    const auto keep = [&](QStringView entry) {
        auto known = indexOf.constFind(entry);
        if (known == indexOf.constEnd()) {
            known = indexOf.insert(entry, int(result.distinct.size()));
            result.distinct.append(entry.toString());
        }
        result.order.append(known.value());
    };
    qsizetype start = 0;
    // Runs one step past the last character so that a final line without a break is still taken:
    // in "a\nb" the step i = 3 yields "b".
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i < text.size() && !isLineBreak(text[i])) {
            continue;
        }
        const QStringView line = QStringView(text).sliced(start, i - start);
        start = i + 1;
        if (format == Format::pls) {
            const qsizetype equals = line.indexOf(QLatin1Char('='));
            // The number after "File" is not read, so entries follow the order of the lines. An
            // empty value is kept, unlike a blank M3U line.
            if (line.startsWith(QStringLiteral("File")) && equals >= 0) {
                keep(PlaylistText::trimmed(line.sliced(equals + 1)));
            }
            continue;
        }
        const QStringView entry = PlaylistText::trimmed(line);
        if (!entry.isEmpty() && !entry.startsWith(QLatin1Char('#'))) {
            keep(entry);
        }
    }
    return result;
}

QString PlaylistFileReader::resolve(const QString& entry, const QString& folder) {
    if (entry.startsWith(QLatin1Char('/'))) {
        return entry;
    }
    return folder.endsWith(QLatin1Char('/')) ? folder + entry : folder + QLatin1Char('/') + entry;
}

std::optional<QString> PlaylistFileReader::lenientPath(const QString& entry, const QString& folder) {
    QString path = entry;
    if (entry.startsWith(QStringLiteral("file:"), Qt::CaseInsensitive)) {
        path = QUrl(entry).toLocalFile();
        // Without a local path in the URL there is nothing to guess from, and going on would
        // resolve to the folder itself.
        if (path.isEmpty()) {
            return std::nullopt;
        }
    }
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // With folder /m/lists, the entry ..\a\b.mp3 becomes /m/a/b.mp3 here, while resolve() keeps
    // the backslashes and the dots.
    const QString cleaned = QDir::cleanPath(resolve(path, folder));
    if (cleaned == resolve(entry, folder)) {
        return std::nullopt;
    }
    return cleaned;
}

QStringList PlaylistFileReader::candidatePaths(const QString& entry, const QString& folder) {
    QStringList paths{resolve(entry, folder)};
    if (std::optional<QString> lenient = lenientPath(entry, folder)) {
        paths.append(std::move(*lenient));
    }
    // The recursion needs latin1Reading() to return text without raw bytes, or it would not end;
    // an entry then has at most four paths.
    if (FilePathCodec::holdsRawBytes(entry)) {
        paths.append(candidatePaths(latin1Reading(entry), folder));
    }
    return paths;
}

QString PlaylistFileReader::latin1Reading(const QString& text) {
    // Latin-1 gives each byte the character of the same value, so this reading cannot fail: byte
    // 0xE9 becomes U+00E9.
    return QString::fromLatin1(FilePathCodec::encode(text));
}
