#pragma once

#include "shared/Result.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// Reads the entries of M3U, M3U8 and PLS files. Entries keep file order; resolving an entry gives
// the exact path to look up first and, for real-world files, a lenient second guess.
class PlaylistFileReader {
public:
    enum class Format { m3u, pls };

    // The entries in file order, each distinct one stored once: a file of millions of repeated lines
    // holds a few strings and an index a line, not millions of strings.
    struct Entries {
        QStringList distinct;
        QList<int> order; // an index into `distinct` per entry line
        qsizetype size() const { return order.size(); }
    };

    static constexpr qint64 maxFileSize = qint64{64} * 1024 * 1024;
    static inline const QString unreadableMessage = QStringLiteral("Could not read the playlist file.");
    static inline const QString tooLargeMessage =
        QStringLiteral("The playlist file is larger than 64 MiB and was not imported.");

    // A folder, named pipe or device chosen as a playlist.
    static QString notRegularMessage(const QString& path);

    // The entries of the file at path, or the message to show.
    static Result<Entries> readEntries(const QString& path);

    // PLS by the extension in any case, M3U otherwise.
    static Format formatOf(const QString& path);
    // Strict UTF-8 without a leading byte-order mark; a plain ".m3u" that is no UTF-8 keeps its bytes as
    // they stand (FilePathCodec), so its lines name files by the same bytes as the file system does.
    static std::optional<QString> decode(const QByteArray& bytes, bool rawBytesFallback);
    static Entries entries(const QString& text, Format format);

    // An entry beginning with "/" as it stands, anything else appended to the playlist's folder.
    static QString resolve(const QString& entry, const QString& folder);
    // file:// URLs, "\" separators and "." / ".." segments read as a user means them; nothing when
    // that gives the same path as resolve().
    static std::optional<QString> lenientPath(const QString& entry, const QString& folder);
    // The paths to try for an entry, in order: resolve(), then lenientPath() when it differs; for an
    // entry holding bytes that are not UTF-8, then the same for its Latin-1 reading (an old Windows
    // playlist naming files whose names are UTF-8 now).
    static QStringList candidatePaths(const QString& entry, const QString& folder);
    static QString latin1Reading(const QString& text);
};
