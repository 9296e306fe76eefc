#pragma once

#include "library/CUESheet.h"
#include "models/AudioMetadata.h"

#include <QDateTime>
#include <QSet>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <vector>

class TrackDAO;

// The scan's CUE steps: which audio file a sheet divides, which files the sheets of a folder cover
// (left out of the ordinary per-file scan), and the library rows of a sheet's tracks. The scanner
// (MediaScannerManager) calls these from its serial queue.
class CueSheetScanner {
public:
    // What the sub-tracks take from their audio file, read once per sheet.
    struct AudioFacts {
        double duration = 0; // seconds
        std::optional<double> sampleRate;
        std::optional<double> bitrate; // kbit/s
        std::optional<std::int64_t> channelCount;
        std::optional<std::int64_t> bitDepth;
        std::int64_t fileSize = 0;
        QDateTime dateModified;
    };

    // The only extensions the fallback search accepts; apart from the scanner's supported list.
    static inline const QStringList fallbackExtensions = {
        QStringLiteral("wav"),  QStringLiteral("flac"), QStringLiteral("ape"), QStringLiteral("wv"),
        QStringLiteral("alac"), QStringLiteral("aiff"), QStringLiteral("aif")};

    // The audio file in `folder` for a sheet whose FILE is missing: the only candidate, else the
    // one named like the sheet (case-insensitively).
    static std::optional<QString> findAudioFile(const QString& folder, const QString& baseName);
    // The sheet's audio file, only when its real path lies inside `libraryFolder`: a FILE line
    // must not reach files outside the library ("../../", links).
    static std::optional<QString> resolveAudioFile(const QString& cuePath, const CUESheet& sheet,
                                                   const QString& libraryFolder);
    // The audio files covered by usable single-file sheets: in `changedFolders` (direct entries only)
    // when given, else anywhere in the library folder's tree. Hidden files are passed over.
    static QSet<QString>
    collectCueCoveredFiles(const QString& libraryFolder,
                           const std::optional<QStringList>& changedFolders = std::nullopt);

    // Inserts a row for each track of a usable single-file sheet whose path has none yet (rows that
    // exist are left as they are, or with `readAgain`, as a full rescan asks, written again in place
    // and so keep their ids). Returns the audio file's path when the sheet was usable, so that the
    // scan keeps its sub-track rows; nothing when the sheet was skipped.
    static std::optional<QString> scanCueSheet(const QString& cuePath, const QString& libraryFolder,
                                               TrackDAO& trackDAO, bool readAgain = false);

    // audio path + "#track" + the number with at least two digits.
    static QString subTrackPath(const QString& audioPath, std::int64_t trackNumber);
    // One row per track, in sheet order. A track that would last no time or less (INDEX times out
    // of order or equal, or a start past the file's end) is left out, as is a second track under
    // a path already given.
    static std::vector<AudioMetadata> subTrackMetadata(const CUESheet& sheet, const QString& audioPath,
                                                       const AudioFacts& facts);
    // Opens the audio file once for all of a sheet's tracks: nothing when it cannot be opened or
    // reports no duration (a duration of 0 is accepted). Size and date are 0 and now when unreadable.
    static std::optional<AudioFacts> readAudioFacts(const QString& audioPath);

private:
    static bool liesInside(const QString& path, const QString& canonicalFolder);
    static QStringList cueSheetsIn(const QString& libraryFolder,
                                   const std::optional<QStringList>& changedFolders);
};
