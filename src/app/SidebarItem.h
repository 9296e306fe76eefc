#pragma once

#include "models/Playlist.h"
#include "playback/RadioStation.h"

#include <QString>

#include <variant>

// What the main window shows: a fixed library page, or a playlist or station carried as it was
// when the item was made. Equal and hashed by identity only, so a renamed playlist is the same item.
class SidebarItem {
public:
    enum class Kind {
        playlist,
        radio,
        home,
        albums,
        artists,
        songs,
        favorites,
        recentlyAdded,
        search,
        stats,
        folders,
        columnBrowser,
        recentlyOpened,
        scripts
    };

    // A fixed page; `playlist` and `radio` are made by their own functions.
    SidebarItem(Kind kind);
    static SidebarItem playlist(const Playlist& playlist);
    static SidebarItem radio(const RadioStation& station);
    static QList<Kind> allKinds();
    static QString caseName(Kind kind);

    Kind kind() const { return kind_; }
    // The carried value, or null for the other cases.
    const Playlist* playlistValue() const { return std::get_if<Playlist>(&payload_); }
    const RadioStation* radioValue() const { return std::get_if<RadioStation>(&payload_); }

    QString identity() const;
    bool operator==(const SidebarItem& other) const { return identity() == other.identity(); }

private:
    Kind kind_;
    std::variant<std::monostate, Playlist, RadioStation> payload_;
};

inline size_t qHash(const SidebarItem& item, size_t seed = 0) {
    return qHash(item.identity(), seed);
}
