#pragma once

#include <QVariantMap>

struct Album;
struct Artist;
struct Playlist;
struct Track;

// The plain objects scripts get for library rows, built as maps with fixed keys. A value that is
// not known leaves its key out (never null), so a script reads undefined for it.
namespace ScriptValueObjects {

QVariantMap track(const Track& track);
QVariantMap album(const Album& album);
QVariantMap artist(const Artist& artist);
QVariantMap playlist(const Playlist& playlist);

} // namespace ScriptValueObjects
