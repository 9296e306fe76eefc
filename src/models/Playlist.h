#pragma once

#include <QDateTime>
#include <QHashFunctions>
#include <QString>

#include <cstdint>
#include <optional>

// One playlists row. Two values are the same playlist when their ids are equal, whatever else changed.
struct Playlist {
    std::int64_t id = 0; // ignored when a playlist is created
    QString name;
    QDateTime dateCreated;
    QDateTime dateModified;
    bool isSmartPlaylist = false;
    std::optional<QString> smartCriteria; // JSON of a SmartPlaylistCriteria for a smart playlist
    std::int64_t trackCount = 0;

    bool operator==(const Playlist& other) const { return id == other.id; }
};

inline size_t qHash(const Playlist& playlist, size_t seed = 0) { return qHash(playlist.id, seed); }

template <> struct std::hash<Playlist> {
    size_t operator()(const Playlist& p) const { return qHash(p); }
};
