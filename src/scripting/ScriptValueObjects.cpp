/*
 * Turns library rows into key-value maps that become plain JavaScript objects. Each builder writes
 * the fields a row always has directly, and track and album pass their optional fields through
 * putKnown. The functions keep no state, so they depend only on the row passed in.
 */
#include "scripting/ScriptValueObjects.h"

#include "models/Album.h"
#include "models/Artist.h"
#include "models/Playlist.h"
#include "models/Track.h"

namespace {

// Inserts the key only when the optional holds a value. A zero or an empty string inside the
// optional still counts as known and keeps its key.
template <class T> void putKnown(QVariantMap& map, const QString& key, const std::optional<T>& value) {
    if (value) {
        map.insert(key, QVariant::fromValue(*value));
    }
}

} // namespace

namespace ScriptValueObjects {

// A track whose only known optional is the year 1999 yields the six fixed keys plus "year", with
// no "artist" key at all. Scripts read these key names, so renaming one breaks them.
QVariantMap track(const Track& track) {
    QVariantMap map{
        {QStringLiteral("id"), QVariant::fromValue(track.id)},
        {QStringLiteral("title"), track.title},
        {QStringLiteral("duration"), track.duration},
        {QStringLiteral("filePath"), track.filePath},
        {QStringLiteral("playCount"), QVariant::fromValue(track.playCount)},
        {QStringLiteral("isFavorite"), track.isFavorite},
    };
    putKnown(map, QStringLiteral("artist"), track.artistName);
    putKnown(map, QStringLiteral("album"), track.albumTitle);
    putKnown(map, QStringLiteral("genre"), track.genreName);
    putKnown(map, QStringLiteral("trackNumber"), track.trackNumber);
    putKnown(map, QStringLiteral("year"), track.year);
    putKnown(map, QStringLiteral("rating"), track.rating);
    return map;
}

QVariantMap album(const Album& album) {
    QVariantMap map{
        {QStringLiteral("id"), QVariant::fromValue(album.id)},
        {QStringLiteral("title"), album.title},
        {QStringLiteral("trackCount"), QVariant::fromValue(album.trackCount)},
    };
    putKnown(map, QStringLiteral("artist"), album.artistName);
    putKnown(map, QStringLiteral("year"), album.year);
    return map;
}

// Has no optional fields, so all four keys are present in the result.
QVariantMap artist(const Artist& artist) {
    return {
        {QStringLiteral("id"), QVariant::fromValue(artist.id)},
        {QStringLiteral("name"), artist.name},
        {QStringLiteral("albumCount"), QVariant::fromValue(artist.albumCount)},
        {QStringLiteral("trackCount"), QVariant::fromValue(artist.trackCount)},
    };
}

QVariantMap playlist(const Playlist& playlist) {
    return {
        {QStringLiteral("id"), QVariant::fromValue(playlist.id)},
        {QStringLiteral("name"), playlist.name},
        {QStringLiteral("trackCount"), QVariant::fromValue(playlist.trackCount)},
    };
}

} // namespace ScriptValueObjects
