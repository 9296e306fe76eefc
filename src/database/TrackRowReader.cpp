/*
 * Maps a tracks row to a Track through one template that asks a column source for values by enum
 * constant, so a DatabaseRow and a live statement follow the same rules. The enum, the name table
 * and the position array are tied by index: a constant's value picks both its name and its slot. A
 * StatementReader matches column names to constants on its first read and reuses those positions
 * afterwards.
 */
#include "database/TrackRowReader.h"

#include "database/DatabaseTime.h"
#include "database/SharedNames.h"
#include "database/SqliteStatement.h"
#include "shared/Formatting.h"

namespace {

// The values run from 0 without gaps, so count, being last, equals the number of columns before
// it: 35. A new constant goes before count, with its name at the same place in the table below and
// the reader's array made longer to match.
enum class TrackColumn {
    id,
    title,
    duration,
    filePath,
    fileSize,
    dateAdded,
    dateModified,
    titleSort,
    artistId,
    artistName,
    albumId,
    albumTitle,
    albumArtistName,
    trackNumber,
    discNumber,
    year,
    genreId,
    genreName,
    composerId,
    composerName,
    bitrate,
    sampleRate,
    channelCount,
    formatName,
    bitDepth,
    lastPlayed,
    playCount,
    rating,
    isFavorite,
    hasArtwork,
    lyrics,
    replayGainTrack,
    replayGainAlbum,
    startTime,
    endTime,
    count
};

const QString& trackColumnName(TrackColumn column) {
    // The order must follow the enum: filePath is 3, so names[3] has to be file_path. The table is
    // static, so the strings are made once and the returned reference stays valid. count has no
    // entry here and must not be passed.
    static const QString names[] = {
        QStringLiteral("id"),
        QStringLiteral("title"),
        QStringLiteral("duration"),
        QStringLiteral("file_path"),
        QStringLiteral("file_size"),
        QStringLiteral("date_added"),
        QStringLiteral("date_modified"),
        QStringLiteral("title_sort"),
        QStringLiteral("artist_id"),
        QStringLiteral("artist_name"),
        QStringLiteral("album_id"),
        QStringLiteral("album_title"),
        QStringLiteral("album_artist_name"),
        QStringLiteral("track_number"),
        QStringLiteral("disc_number"),
        QStringLiteral("year"),
        QStringLiteral("genre_id"),
        QStringLiteral("genre_name"),
        QStringLiteral("composer_id"),
        QStringLiteral("composer_name"),
        QStringLiteral("bitrate"),
        QStringLiteral("sample_rate"),
        QStringLiteral("channel_count"),
        QStringLiteral("format_name"),
        QStringLiteral("bit_depth"),
        QStringLiteral("last_played"),
        QStringLiteral("play_count"),
        QStringLiteral("rating"),
        QStringLiteral("is_favorite"),
        QStringLiteral("has_artwork"),
        QStringLiteral("lyrics"),
        QStringLiteral("replay_gain_track"),
        QStringLiteral("replay_gain_album"),
        QStringLiteral("start_time"),
        QStringLiteral("end_time"),
    };
    return names[static_cast<int>(column)];
}

// A DatabaseRow, looked up by name.
struct RowColumns {
    // Borrowed, so the row has to outlive this view; in fromRow the view lasts for one call.
    const DatabaseRow& row;
    std::optional<std::int64_t> integer(TrackColumn c) const {
        return row.value(trackColumnName(c)).integer();
    }
    std::optional<double> real(TrackColumn c) const { return row.value(trackColumnName(c)).real(); }
    std::optional<QString> text(TrackColumn c) const { return row.value(trackColumnName(c)).text(); }
};

// The current row of a statement, by the column positions found once for the statement: no row of
// name-value pairs is built, which is most of the cost of reading a page of tracks.
struct StatementColumns {
    const SqliteStatement& statement;
    // One statement column index for each TrackColumn, or -1 where the statement has no such
    // column.
    const std::array<int, static_cast<size_t>(TrackColumn::count)>& at;
    std::optional<std::int64_t> integer(TrackColumn c) const {
        const int i = at[static_cast<size_t>(c)];
        // A column the statement lacks is answered here, since -1 must not reach the statement as
        // an index.
        return i < 0 ? std::nullopt : statement.integerAt(i);
    }
    std::optional<double> real(TrackColumn c) const {
        const int i = at[static_cast<size_t>(c)];
        return i < 0 ? std::nullopt : statement.realAt(i);
    }
    std::optional<QString> text(TrackColumn c) const {
        const int i = at[static_cast<size_t>(c)];
        return i < 0 ? std::nullopt : statement.textAt(i);
    }
};

// The one mapping of a tracks row to a Track, over either kind of column source.
template <class Columns> std::optional<Track> readTrack(const Columns& c) {
    using C = TrackColumn;
    const auto id = c.integer(C::id);
    const auto title = c.text(C::title);
    const auto duration = c.real(C::duration);
    const auto filePath = c.text(C::filePath);
    const auto fileSize = c.integer(C::fileSize);
    const auto dateAdded = c.real(C::dateAdded);
    const auto dateModified = c.real(C::dateModified);
    // These seven have no fallback, so a row without one of them gives no track. Only absence is
    // tested: a duration or file size of 0 still passes.
    if (!id || !title || !duration || !filePath || !fileSize || !dateAdded || !dateModified) {
        return std::nullopt;
    }
    Track t;
    t.id = *id;
    t.title = *title;
    // Made only when the row lacks one: lower-casing every title was a tenth of reading a page.
    if (auto titleSort = c.text(C::titleSort)) {
        // Most sort titles are the title itself: then they share its text.
        t.titleSort = *titleSort == t.title ? t.title : std::move(*titleSort);
    } else {
        t.titleSort = sortName(*title);
    }
    t.artistId = c.integer(C::artistId);
    t.artistName = SharedNames::shared(c.text(C::artistName));
    t.albumId = c.integer(C::albumId);
    t.albumTitle = SharedNames::shared(c.text(C::albumTitle));
    t.albumArtistName = SharedNames::shared(c.text(C::albumArtistName));
    t.trackNumber = c.integer(C::trackNumber);
    t.discNumber = c.integer(C::discNumber);
    t.year = c.integer(C::year);
    t.genreId = c.integer(C::genreId);
    t.genreName = SharedNames::shared(c.text(C::genreName));
    t.composerId = c.integer(C::composerId);
    t.composerName = SharedNames::shared(c.text(C::composerName));
    t.duration = *duration;
    t.bitrate = c.integer(C::bitrate);
    t.sampleRate = c.integer(C::sampleRate);
    t.channelCount = c.integer(C::channelCount);
    t.formatName = SharedNames::shared(c.text(C::formatName));
    t.bitDepth = c.integer(C::bitDepth);
    t.filePath = *filePath;
    t.fileSize = *fileSize;
    t.dateAdded = DatabaseTime::fromSeconds(*dateAdded);
    t.dateModified = DatabaseTime::fromSeconds(*dateModified);
    if (const auto lastPlayed = c.real(C::lastPlayed)) {
        t.lastPlayed = DatabaseTime::fromSeconds(*lastPlayed);
    }
    // A missing play count becomes 0, while a missing rating stays absent, so an unrated track
    // differs from one rated 0.
    t.playCount = c.integer(C::playCount).value_or(0);
    t.rating = c.integer(C::rating);
    // An optional equals 1 only when it holds 1, so NULL, a missing column and another number such
    // as 2 all read as false.
    t.isFavorite = c.integer(C::isFavorite) == 1;
    t.hasArtwork = c.integer(C::hasArtwork) == 1;
    t.lyrics = c.text(C::lyrics);
    t.replayGainTrackGain = c.real(C::replayGainTrack);
    t.replayGainAlbumGain = c.real(C::replayGainAlbum);
    t.startTime = c.real(C::startTime);
    t.endTime = c.real(C::endTime);
    return t;
}

} // namespace

std::optional<Track> TrackRowReader::fromRow(const DatabaseRow& row) {
    return readTrack(RowColumns{row});
}

// Reads the row the statement stands on now; stepping is left to the caller. The positions are
// kept after the first call, so a statement with other columns needs a reader of its own.
std::optional<Track> TrackRowReader::StatementReader::read(const SqliteStatement& statement) {
    // The header has to spell the length as a number because the enum is local to this file. This
    // stops the build when the two differ.
    static_assert(std::tuple_size_v<decltype(positions_)> == static_cast<size_t>(TrackColumn::count));
    if (!located_) {
        // The array starts as zeros, and 0 is a real column index. Without this fill, a column the
        // statement lacks would be read from its first column.
        positions_.fill(-1);
        // A later column of a name stands for it, as in a DatabaseRow.
        for (int i = 0; i < statement.columnCount(); ++i) {
            const QString name = statement.columnName(i);
            for (size_t c = 0; c < positions_.size(); ++c) {
                if (name == trackColumnName(static_cast<TrackColumn>(c))) {
                    // With id in columns 0 and 5, the slot is set to 0 and then overwritten with
                    // 5.
                    positions_[c] = i;
                }
            }
        }
        located_ = true;
    }
    return readTrack(StatementColumns{statement, positions_});
}
