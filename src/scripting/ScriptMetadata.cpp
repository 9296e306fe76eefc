/*
 * Reads a script file and draws its metadata from the comment lines at its top. parse loads the
 * text, walks the leading lines until the first that is neither blank nor a // comment, and stores
 * the tags it knows. The id comes from the path alone, so editing the script does not change it. A
 * file that cannot be read or is not valid UTF-8 gives no record, while one without tags still
 * gives one, named after the file.
 */
#include "scripting/ScriptMetadata.h"

#include "shared/UnicodeText.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <array>

namespace {

// Line feed to carriage return, next line, line and paragraph separators: each ends a line, so a CR LF
// pair leaves an empty line between them.
bool isNewline(QChar c) {
    const char16_t u = c.unicode();
    return (u >= 0x0A && u <= 0x0D) || u == 0x85 || u == 0x2028 || u == 0x2029;
}

// The text after the last newline is a line too, even when empty: "a", CR LF, "b" gives "a", "",
// "b". The empty extra line is harmless, because parseHeader skips blanks.
QStringList splitLines(const QString& text) {
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (isNewline(text[i])) {
            lines << text.mid(start, i - start);
            start = i + 1;
        }
    }
    lines << text.mid(start);
    return lines;
}

// event and shortcut are optional so that a missing tag differs from a tag with no value, which
// stores an empty string. For the other fields both cases are an empty string.
struct Header {
    QString name;
    QString description;
    QString author;
    std::optional<QString> event;
    std::optional<QString> shortcut;
};

void readTag(const QString& comment, Header& header) {
    struct Tag {
        const char* text;
        void (*store)(Header&, const QString&);
    };
    // No tag text is the beginning of another, so the order of the table does not affect which one
    // matches.
    static const std::array<Tag, 5> tags{{
        {"@name", [](Header& h, const QString& v) { h.name = v; }},
        {"@description", [](Header& h, const QString& v) { h.description = v; }},
        {"@author", [](Header& h, const QString& v) { h.author = v; }},
        {"@event", [](Header& h, const QString& v) { h.event = v; }},
        {"@shortcut", [](Header& h, const QString& v) { h.shortcut = v; }},
    }};
    for (const Tag& tag : tags) {
        const QLatin1String prefix(tag.text);
        if (comment.startsWith(prefix)) {
            // For "@name  Fade Out" the prefix is 5 characters long, and trimming the rest gives
            // "Fade Out". A tag that appears again overwrites the earlier value.
            tag.store(header, UnicodeText::trimBlanks(comment.mid(prefix.size())));
            return;
        }
    }
}

Header parseHeader(const QString& text) {
    Header header;
    for (const QString& raw : splitLines(text)) {
        const QString line = UnicodeText::trimBlanks(raw);
        if (line.isEmpty()) {
            continue;
        }
        // The first line of code ends the header, and so does a block comment; tags below it are
        // not read.
        if (!line.startsWith(QLatin1String("//"))) {
            break;
        }
        readTag(UnicodeText::trimBlanks(line.mid(2)), header);
    }
    return header;
}

} // namespace

std::optional<ScriptMetadata> ScriptMetadata::parse(const QString& filePath) {
    const std::optional<QString> text = readText(filePath);
    if (!text) {
        return std::nullopt;
    }
    Header header = parseHeader(*text);
    ScriptMetadata record;
    record.id = idForPath(filePath);
    record.filePath = filePath;
    // completeBaseName cuts at the last dot only: fade.v2.js is shown as fade.v2.
    record.name = header.name.isEmpty() ? QFileInfo(filePath).completeBaseName() : header.name;
    record.description = header.description;
    record.author = header.author;
    record.event = header.event;
    record.shortcut = header.shortcut;
    return record;
}

QUuid ScriptMetadata::idForPath(const QString& filePath) {
    // The digest has 32 bytes and a UUID takes 16, so the first half is used. The same path string
    // gives the same id in every run; a moved or renamed file gets a new one.
    const QByteArray digest = QCryptographicHash::hash(filePath.toUtf8(), QCryptographicHash::Sha256);
    return QUuid::fromRfc4122(QByteArrayView(digest).first(16));
}

std::optional<QString> ScriptMetadata::readText(const QString& filePath) {
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    const QByteArray bytes = file.readAll();
    // readAll has no error result of its own and may return part of the file, so the file is asked
    // afterwards.
    if (file.error() != QFileDevice::NoError) {
        return std::nullopt;
    }
    // Stateless makes a character cut off at the end of the file an error, instead of being held
    // back for a next call.
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    // Decoding happens on conversion to QString, so the type must be spelled out here: with auto,
    // hasError would be asked before any byte was decoded.
    QString text = utf8.decode(bytes);
    if (utf8.hasError()) {
        return std::nullopt;
    }
    return text;
}
