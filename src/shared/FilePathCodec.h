#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QUrl>

// File names on Linux are bytes, usually but not always UTF-8 (old archives hold Latin-1 names).
// QFile::decodeName turns a byte that is not UTF-8 into U+FFFD and the path then names no file.
// Here such a byte b becomes the lone surrogate U+DC00 + b, which no valid UTF-8 text decodes to, and
// encode() turns it back into b: every name the file system gives survives a round trip through
// QString and the library file. Valid UTF-8 reads and writes exactly as QString::fromUtf8/toUtf8.
class FilePathCodec {
public:
    // The file system's bytes as a path.
    static QString decode(const char* bytes, qsizetype size);
    static QString decode(const QByteArray& bytes) { return decode(bytes.constData(), bytes.size()); }
    // The bytes to hand to the file system (or SQLite) for a path or text.
    static QByteArray encode(const QString& path);
    // True when the text holds a byte that was not valid UTF-8: it is shown with a replacement sign.
    static bool holdsRawBytes(const QString& text);
    // The name for messages: raw bytes as \xHH.
    static QString displayName(const QString& path);
    // The name for lists and fields: raw bytes as the replacement sign U+FFFD, as text views show them.
    static QString shownName(const QString& path);

    // A file URL whose percent-encoding carries the path's bytes, as file managers hand such names over.
    static QUrl fileUrl(const QString& path);
    // The path of a local file URL with its bytes as encoded; empty for any other URL.
    static QString localPath(const QUrl& url);
    // Whether anything exists at the path (links followed).
    static bool exists(const QString& path);
    // The size of the file at the path; 0 when it cannot be read.
    static qint64 fileSize(const QString& path);
    // Opens the file at the path for reading through its bytes (QFile itself would open by the lossy
    // name); the QFile owns the descriptor then.
    static bool openForReading(QFile& file, const QString& path);
    enum class RegularOpen { opened, notRegularFile, failed };
    // As openForReading, for regular files only: a FIFO or device is opened without blocking and
    // refused, so a chosen named pipe never hangs the reader.
    static RegularOpen openRegularFileForReading(QFile& file, const QString& path);
};
