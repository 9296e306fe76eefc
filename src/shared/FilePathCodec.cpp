/*
 * Turns file-system bytes into QString and back without loss, and opens, measures and tests files
 * by those bytes. decode() takes the cheapest of three routes: plain ASCII, fully valid UTF-8, or
 * a walk that escapes each invalid byte. encode() reverses it, and holdsRawBytes() decides whether
 * the slower path is needed at all. The file calls pass their path through encode(), and the two
 * URL methods carry the same bytes percent-encoded. No state is kept between calls.
 */
#include "shared/FilePathCodec.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>

namespace {

constexpr char16_t kEscapeBase = 0xDC00;

// A low surrogate in U+DC80..U+DCFF without a high one before it; the decoder makes no others.
bool isEscapedByte(const QString& text, qsizetype i) {
    // The look back matters because real characters use this range too: U+1F4DC is the pair D83D
    // DCDC, and its second half must not be taken for the byte 0xDC.
    const char16_t unit = text.at(i).unicode();
    return unit >= 0xDC80 && unit <= 0xDCFF && !(i > 0 && QChar::isHighSurrogate(text.at(i - 1).unicode()));
}

// The length of the valid UTF-8 sequence at `at`, or 0 when the byte there starts none (overlong
// forms, encoded surrogates and values past U+10FFFF are not valid).
qsizetype sequenceLength(const unsigned char* s, qsizetype at, qsizetype size) {
    const unsigned char lead = s[at];
    if (lead < 0x80) {
        return 1;
    }
    // The bounds test comes first, so a sequence cut off by the end of the input counts as invalid
    // instead of being read past the end.
    auto continuation = [&](qsizetype i, unsigned char low = 0x80, unsigned char high = 0xBF) {
        return at + i < size && s[at + i] >= low && s[at + i] <= high;
    };
    // Leads 0xC0 and 0xC1 could only start overlong forms of ASCII, so the range begins at 0xC2.
    if (lead >= 0xC2 && lead <= 0xDF) {
        return continuation(1) ? 2 : 0;
    }
    if (lead >= 0xE0 && lead <= 0xEF) {
        // After 0xE0 a second byte below 0xA0 would be overlong (under U+0800); after 0xED one
        // above 0x9F would encode a surrogate.
        const unsigned char low = lead == 0xE0 ? 0xA0 : 0x80;
        const unsigned char high = lead == 0xED ? 0x9F : 0xBF;
        return continuation(1, low, high) && continuation(2) ? 3 : 0;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        // The same idea for four bytes: 0xF0 needs 0x90 or more to reach U+10000, and 0xF4 at most
        // 0x8F to stay within U+10FFFF.
        const unsigned char low = lead == 0xF0 ? 0x90 : 0x80;
        const unsigned char high = lead == 0xF4 ? 0x8F : 0xBF;
        return continuation(1, low, high) && continuation(2) && continuation(3) ? 4 : 0;
    }
    return 0;
}

bool isValidUtf8(const unsigned char* s, qsizetype size) {
    for (qsizetype at = 0; at < size;) {
        if (s[at] < 0x80) {
            ++at;
            continue;
        }
        const qsizetype length = sequenceLength(s, at, size);
        if (length == 0) {
            return false;
        }
        at += length;
    }
    return true;
}

} // namespace

QString FilePathCodec::decode(const char* bytes, qsizetype size) {
    const auto* s = reinterpret_cast<const unsigned char*>(bytes);
    // Most tags and paths are plain ASCII, which widens without any decoding.
    if (std::all_of(s, s + size, [](unsigned char c) { return c < 0x80; })) {
        return QString::fromLatin1(bytes, size);
    }
    if (isValidUtf8(s, size)) {
        return QString::fromUtf8(bytes, size);
    }
    // Mixed input. The bytes 63 61 66 E9 give "caf" and then U+DCE9, since 0xE9 needs two
    // continuation bytes and has none. Only the one bad byte is skipped, so decoding picks up
    // again right behind it.
    QString text;
    text.reserve(size);
    for (qsizetype at = 0; at < size;) {
        const qsizetype length = sequenceLength(s, at, size);
        if (length == 0) {
            text.append(QChar(static_cast<char16_t>(kEscapeBase + s[at])));
            ++at;
        } else {
            text.append(QString::fromUtf8(bytes + at, length));
            at += length;
        }
    }
    return text;
}

QByteArray FilePathCodec::encode(const QString& path) {
    if (!holdsRawBytes(path)) {
        return path.toUtf8();
    }
    QByteArray bytes;
    bytes.reserve(path.size() * 2);
    // Text between escapes is converted as whole runs, which keeps surrogate pairs together; each
    // escape ends a run and adds its single byte, U+DCE9 becoming 0xE9.
    qsizetype runStart = 0;
    for (qsizetype i = 0; i < path.size(); ++i) {
        if (isEscapedByte(path, i)) {
            bytes += QStringView(path).mid(runStart, i - runStart).toUtf8();
            bytes += static_cast<char>(path.at(i).unicode() - kEscapeBase);
            runStart = i + 1;
        }
    }
    // The run after the last escape, empty when the path ends with one.
    bytes += QStringView(path).mid(runStart).toUtf8();
    return bytes;
}

bool FilePathCodec::holdsRawBytes(const QString& text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (isEscapedByte(text, i)) {
            return true;
        }
    }
    return false;
}

QString FilePathCodec::displayName(const QString& path) {
    if (!holdsRawBytes(path)) {
        return path;
    }
    QString shown;
    for (qsizetype i = 0; i < path.size(); ++i) {
        if (isEscapedByte(path, i)) {
            shown += QStringLiteral("\\x%1").arg(path.at(i).unicode() - kEscapeBase, 2, 16, QLatin1Char('0'));
        } else {
            shown += path.at(i);
        }
    }
    return shown;
}

QString FilePathCodec::shownName(const QString& path) {
    QString shown = path;
    for (qsizetype i = 0; i < shown.size(); ++i) {
        if (isEscapedByte(shown, i)) {
            // Replacing in place is sound: U+FFFD is no high surrogate, so it cannot change how
            // the next unit is judged.
            shown[i] = QChar::ReplacementCharacter;
        }
    }
    return shown;
}

QUrl FilePathCodec::fileUrl(const QString& path) {
    if (!holdsRawBytes(path)) {
        return QUrl::fromLocalFile(path);
    }
    // QUrl keeps percent-encoded bytes that are not UTF-8 as they are, as long as it never decodes them.
    return QUrl::fromEncoded("file://" + encode(path).toPercentEncoding("/"), QUrl::StrictMode);
}

QString FilePathCodec::localPath(const QUrl& url) {
    if (!url.isLocalFile()) {
        return {};
    }
    // A URL with a host is left to Qt's own conversion, without the byte-exact route below.
    if (!url.host().isEmpty()) {
        return url.toLocalFile();
    }
    // The encoded form: the decoded one has already turned bytes that are not UTF-8 into U+FFFD.
    QByteArray encodedPath = url.toEncoded(QUrl::RemoveQuery | QUrl::RemoveFragment);
    encodedPath = encodedPath.mid(encodedPath.startsWith("file://") ? 7 : 5);
    return decode(QByteArray::fromPercentEncoding(encodedPath));
}

bool FilePathCodec::exists(const QString& path) {
    struct stat info {};
    return !path.isEmpty() && ::stat(encode(path).constData(), &info) == 0;
}

qint64 FilePathCodec::fileSize(const QString& path) {
    struct stat info {};
    return ::stat(encode(path).constData(), &info) == 0 ? static_cast<qint64>(info.st_size) : 0;
}

bool FilePathCodec::openForReading(QFile& file, const QString& path) {
    const int fd = ::open(encode(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    // AutoCloseHandle passes the descriptor to the QFile only when this open succeeds; on failure
    // it still belongs to this function and is closed here.
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    return true;
}

FilePathCodec::RegularOpen FilePathCodec::openRegularFileForReading(QFile& file, const QString& path) {
    // Without O_NONBLOCK, opening a FIFO for reading would wait here until a writer appears,
    // before its type could be checked.
    const int fd = ::open(encode(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        return RegularOpen::failed;
    }
    struct stat info {};
    // The check asks the open descriptor, not the path, so it concerns the very file that will be
    // read even if the name is replaced meanwhile.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return S_ISREG(info.st_mode) ? RegularOpen::failed : RegularOpen::notRegularFile;
    }
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return RegularOpen::failed;
    }
    return RegularOpen::opened;
}
