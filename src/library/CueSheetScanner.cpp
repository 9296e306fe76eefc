/*
 * Finds CUE sheets, ties each usable one to a single audio file and turns its tracks into library
 * rows. collectCueCoveredFiles and scanCueSheet apply the same tests, parsing the sheet, refusing
 * several audio files and going through resolveAudioFile, so both arrive at the same audio path
 * for a sheet. scanCueSheet then reads the audio file's facts once, lets subTrackMetadata cut the
 * duration at the INDEX times, and stores the rows through the TrackDAO. No state is kept between
 * calls; the database is written in scanCueSheet alone.
 */
#include "library/CueSheetScanner.h"

#include "audio/tags/AudioFile.h"
#include "database/TrackDAO.h"
#include "library/AudioMetadataReader.h"
#include "library/CUEParser.h"
#include "library/FolderWalker.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>

#include <cmath>

namespace {

// Truncated toward zero; a value no integer can hold is left out rather than cast.
std::optional<std::int64_t> truncated(std::optional<double> value) {
    // Casting a double outside the range of int64 is undefined behaviour. 9.0e18 lies just under
    // the limit of about 9.22e18, and NaN and infinity are caught by isfinite. 44100.7 becomes
    // 44100.
    if (!value || !std::isfinite(*value) || std::fabs(*value) >= 9.0e18) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(*value);
}

} // namespace

std::optional<QString> CueSheetScanner::findAudioFile(const QString& folder, const QString& baseName) {
    const QDir dir(folder);
    if (!dir.exists()) {
        return std::nullopt;
    }
    // Sorted by name, so that the first of several candidates does not depend on the file system.
    QStringList candidates;
    for (const QFileInfo& entry : dir.entryInfoList(QDir::Files, QDir::Name)) {
        if (fallbackExtensions.contains(entry.suffix().toLower())) {
            candidates.append(entry.absoluteFilePath());
        }
    }
    // A lone candidate is taken whatever its name.
    if (candidates.size() == 1) {
        return candidates.front();
    }
    const QString wanted = baseName.toLower();
    for (const QString& candidate : candidates) {
        // completeBaseName() cuts only the last suffix, as the caller does for the sheet:
        // "Live.2001.cue" looks for "live.2001". With both album.flac and album.wav present,
        // album.flac comes first.
        if (QFileInfo(candidate).completeBaseName().toLower() == wanted) {
            return candidate;
        }
    }
    return std::nullopt;
}

// Compares real paths, with links and ".." resolved. canonicalFilePath() is empty for a path that
// does not exist, and that counts as outside. The caller must pass a folder that is already
// canonical.
bool CueSheetScanner::liesInside(const QString& path, const QString& canonicalFolder) {
    const QString canonical = QFileInfo(path).canonicalFilePath();
    if (canonical.isEmpty() || canonicalFolder.isEmpty()) {
        return false;
    }
    // The closing slash keeps "/music2/a.flac" from counting as inside "/music". The root folder
    // already ends in one and must not get a second.
    const QString prefix =
        canonicalFolder.endsWith(QLatin1Char('/')) ? canonicalFolder : canonicalFolder + QLatin1Char('/');
    return canonical.startsWith(prefix);
}

std::optional<QString> CueSheetScanner::resolveAudioFile(const QString& cuePath, const CUESheet& sheet,
                                                         const QString& libraryFolder) {
    const QFileInfo cue(cuePath);
    const QString folder = cue.absolutePath();
    // Appended as a path component: an absolute FILE value stays below the sheet's folder.
    const QString candidate = QDir::cleanPath(folder + QLatin1Char('/') + sheet.audioFileName);
    std::optional<QString> audio;
    // isFile() is false for a folder as well as for a missing path, so either leads to the search
    // by name.
    if (QFileInfo(candidate).isFile()) {
        audio = candidate;
    } else {
        audio = findAudioFile(folder, cue.completeBaseName());
    }
    // Checked for both ways of finding the file, since a link in the sheet's own folder can also
    // lead out of the library. The path returned is the one found, not its canonical form, and the
    // sub-track paths are built on it.
    if (!audio || !liesInside(*audio, QFileInfo(libraryFolder).canonicalFilePath())) {
        return std::nullopt;
    }
    return audio;
}

QStringList CueSheetScanner::cueSheetsIn(const QString& libraryFolder,
                                         const std::optional<QStringList>& changedFolders) {
    // By name before any stat: this walk runs ahead of every scan, over every file of the library.
    const FolderWalker::NameFilter sheetName = [](const QString& name) {
        return name.endsWith(QLatin1String(".cue"), Qt::CaseInsensitive);
    };
    QStringList sheets;
    // Tests whether a list was given, not whether it has entries: an empty list yields no sheets
    // rather than a walk of the whole library.
    if (changedFolders) {
        const std::vector<QString> folders(changedFolders->begin(), changedFolders->end());
        for (const auto& listing : FolderWalker::listEach(folders, sheetName)) {
            // A folder that has no listing adds nothing, and the others still count.
            for (const FolderWalker::Entry& entry : listing.value_or(std::vector<FolderWalker::Entry>())) {
                // The filter judges by name alone, so a folder called "x.cue" has to be turned
                // away by its kind.
                if (entry.kind == FolderWalker::Kind::file) {
                    sheets.append(entry.path);
                }
            }
        }
        return sheets;
    }
    // Hidden folders and linked folders are not entered, as in the per-file walk. Listed on several
    // threads: the per-file walk cannot start before this one ends.
    for (const FolderWalker::Entry& entry : FolderWalker::entriesBelow(libraryFolder, sheetName)) {
        if (entry.kind == FolderWalker::Kind::file) {
            sheets.append(entry.path);
        }
    }
    return sheets;
}

QSet<QString> CueSheetScanner::collectCueCoveredFiles(const QString& libraryFolder,
                                                      const std::optional<QStringList>& changedFolders) {
    QSet<QString> covered;
    for (const QString& cuePath : cueSheetsIn(libraryFolder, changedFolders)) {
        const std::optional<CUESheet> sheet = CUEParser::parseFile(cuePath);
        // With several audio files the start of the next track is no end for this one, so such a
        // sheet covers nothing and its files stay with the per-file scan.
        if (!sheet || sheet->hasMultipleFiles()) {
            continue;
        }
        if (std::optional<QString> audio = resolveAudioFile(cuePath, *sheet, libraryFolder)) {
            covered.insert(*audio);
        }
    }
    return covered;
}

std::optional<QString> CueSheetScanner::scanCueSheet(const QString& cuePath, const QString& libraryFolder,
                                                     TrackDAO& trackDAO, bool readAgain) {
    const std::optional<CUESheet> sheet = CUEParser::parseFile(cuePath);
    if (!sheet || sheet->hasMultipleFiles()) {
        return std::nullopt;
    }
    const std::optional<QString> audio = resolveAudioFile(cuePath, *sheet, libraryFolder);
    if (!audio) {
        return std::nullopt;
    }
    const std::optional<AudioFacts> facts = readAudioFacts(*audio);
    if (!facts) {
        return std::nullopt;
    }
    for (const AudioMetadata& row : subTrackMetadata(*sheet, *audio, *facts)) {
        // Looked up by the sub-track's path, which carries the "#track" suffix, not by the audio
        // file's.
        const DatabaseRows existing =
            trackDAO.db().query(QStringLiteral("SELECT * FROM tracks WHERE file_path = ?"), {row.filePath});
        // A row that trackFromRow cannot turn into a track counts as not stored, and the insert is
        // tried.
        const bool stored = !existing.isEmpty() && TrackDAO::trackFromRow(existing.first());
        if (stored && !readAgain) {
            continue;
        }
        const Status inserted = stored ? trackDAO.updateTrack(row, row.filePath) : trackDAO.insertTrack(row);
        // A failed write is logged and the loop goes on. The audio path is returned even so,
        // because it tells that the sheet was usable, not that its rows were written.
        if (!inserted) {
            qWarning("CUE sheet %s: %s", qPrintable(cuePath), qPrintable(inserted.errorMessage()));
        }
    }
    return audio;
}

QString CueSheetScanner::subTrackPath(const QString& audioPath, std::int64_t trackNumber) {
    // "/m/a.flac" with 3 gives "/m/a.flac#track03", and with 100 "#track100". The cast is there
    // because %lld expects long long, while int64_t is plain long on some platforms.
    return audioPath + QStringLiteral("#track") +
           QString::asprintf("%02lld", static_cast<long long>(trackNumber));
}

std::vector<AudioMetadata> CueSheetScanner::subTrackMetadata(const CUESheet& sheet, const QString& audioPath,
                                                             const AudioFacts& facts) {
    std::vector<AudioMetadata> rows;
    QSet<QString> paths;
    const QString formatName = QFileInfo(audioPath).suffix().toUpper();
    for (std::size_t i = 0; i < sheet.tracks.size(); ++i) {
        const CUETrack& track = sheet.tracks[i];
        // A track ends where the next one in the sheet starts, the last one at the end of the
        // file. Starts of 0 and 205.4 in a file of 300 seconds give lengths of 205.4 and 94.6.
        // This holds only within one audio file, so callers refuse sheets with several first.
        const double end = i + 1 < sheet.tracks.size() ? sheet.tracks[i + 1].startTime : facts.duration;
        const QString path = subTrackPath(audioPath, track.trackNumber);
        // Written as a negation so that a NaN length is left out too.
        if (!(end - track.startTime > 0) || paths.contains(path)) {
            continue;
        }
        // Noted only for rows that are kept: a track left out for its length does not block a
        // later one with the same number.
        paths.insert(path);
        AudioMetadata row;
        row.filePath = path;
        row.fileSize = facts.fileSize;
        row.dateModified = facts.dateModified;
        row.duration = end - track.startTime;
        row.title = track.title;
        row.artist = track.performer;
        // The album artist is the sheet's performer even where the track names its own, so the
        // tracks of a compilation share one.
        row.albumArtist = sheet.performer;
        row.album = sheet.title;
        row.genre = track.genre ? track.genre : sheet.genre;
        // A date without a readable year leaves the year empty; the row is still made.
        if (const std::optional<QString> date = track.date ? track.date : sheet.date) {
            row.year = AudioMetadataReader::parseYear(*date);
        }
        row.trackNumber = track.trackNumber;
        row.startTime = track.startTime;
        row.endTime = end;
        row.formatName = formatName;
        row.sampleRate = truncated(facts.sampleRate);
        row.bitrate = truncated(facts.bitrate);
        row.channelCount = facts.channelCount;
        row.bitDepth = facts.bitDepth;
        rows.push_back(std::move(row));
    }
    return rows;
}

std::optional<CueSheetScanner::AudioFacts> CueSheetScanner::readAudioFacts(const QString& audioPath) {
    const Result<std::unique_ptr<AudioFile>> file = AudioFile::open(audioPath);
    if (!file) {
        return std::nullopt;
    }
    const AudioProperties& properties = (*file)->properties();
    if (!properties.duration) {
        return std::nullopt;
    }
    AudioFacts facts;
    facts.duration = *properties.duration;
    facts.sampleRate = properties.sampleRate;
    facts.bitrate = properties.bitrate;
    if (properties.channelCount) {
        facts.channelCount = *properties.channelCount;
    }
    facts.bitDepth = properties.bitDepth;
    const QFileInfo info(audioPath);
    // The file was opened a moment ago but may be gone by now; size and date then take their
    // substitutes instead of failing the sheet.
    facts.fileSize = info.exists() ? info.size() : 0;
    facts.dateModified = info.lastModified();
    if (!facts.dateModified.isValid()) {
        facts.dateModified = QDateTime::currentDateTime();
    }
    return facts;
}
