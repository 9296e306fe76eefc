/*
 * Turns one file's metadata into the stored bytes and seconds that a track insert binds. Optional
 * texts share one helper that keeps an absent tag absent, while the title and its sort form are
 * both made from the title after its fallback.
 */
#include "database/TrackInsertRow.h"

#include "database/DatabaseTime.h"
#include "shared/FilePathCodec.h"
#include "shared/Formatting.h"

namespace {

// As every bound text is stored: file paths keep their bytes.
std::optional<QByteArray> bytes(const std::optional<QString>& text) {
    return text ? std::optional(FilePathCodec::encode(*text)) : std::nullopt;
}

} // namespace

TrackInsertRow TrackInsertRow::from(AudioMetadata metadata) {
    TrackInsertRow row;
    const QString title = TrackInsertRow::titleOf(metadata);
    row.title = FilePathCodec::encode(title);
    row.titleSort = FilePathCodec::encode(sortName(title));
    row.artistName = bytes(linkedArtistOf(metadata));
    row.album = bytes(metadata.album);
    row.albumArtist = bytes(metadata.albumArtist);
    row.genre = bytes(metadata.genre);
    row.composer = bytes(metadata.composer);
    row.lyrics = bytes(metadata.lyrics);
    row.formatName = bytes(metadata.formatName);
    row.filePath = FilePathCodec::encode(metadata.filePath);
    row.dateModified = DatabaseTime::seconds(metadata.dateModified);
    // Moved last, because every line above still reads from metadata.
    row.metadata = std::move(metadata);
    return row;
}
