/*
 * Builds sidebar items and derives the string by which they are compared and hashed. Fixed pages
 * go through the constructor, while the two factories also fill the payload. identity() looks at
 * that payload first and falls back to the kind's case name.
 */
#include "app/SidebarItem.h"

SidebarItem::SidebarItem(Kind kind) : kind_(kind) {
    // Without its payload such an item would have the bare identity "playlist" or "radio", shared
    // by all others made that way.
    Q_ASSERT(kind != Kind::playlist && kind != Kind::radio);
}

SidebarItem SidebarItem::playlist(const Playlist& playlist) {
    // Starts as home because the constructor's assertion refuses Kind::playlist; kind and payload
    // are then set together so that they agree.
    SidebarItem item(Kind::home);
    item.kind_ = Kind::playlist;
    item.payload_ = playlist;
    return item;
}

SidebarItem SidebarItem::radio(const RadioStation& station) {
    SidebarItem item(Kind::home);
    item.kind_ = Kind::radio;
    item.payload_ = station;
    return item;
}

QList<SidebarItem::Kind> SidebarItem::allKinds() {
    return {Kind::playlist, Kind::radio,         Kind::home,           Kind::albums, Kind::artists,
            Kind::songs,    Kind::favorites,     Kind::recentlyAdded,  Kind::search, Kind::stats,
            Kind::folders,  Kind::columnBrowser, Kind::recentlyOpened, Kind::scripts};
}

QString SidebarItem::caseName(Kind kind) {
    switch (kind) {
    case Kind::playlist:
        return QStringLiteral("playlist");
    case Kind::radio:
        return QStringLiteral("radio");
    case Kind::home:
        return QStringLiteral("home");
    case Kind::albums:
        return QStringLiteral("albums");
    case Kind::artists:
        return QStringLiteral("artists");
    case Kind::songs:
        return QStringLiteral("songs");
    case Kind::favorites:
        return QStringLiteral("favorites");
    case Kind::recentlyAdded:
        return QStringLiteral("recentlyAdded");
    case Kind::search:
        return QStringLiteral("search");
    case Kind::stats:
        return QStringLiteral("stats");
    case Kind::folders:
        return QStringLiteral("folders");
    case Kind::columnBrowser:
        return QStringLiteral("columnBrowser");
    case Kind::recentlyOpened:
        return QStringLiteral("recentlyOpened");
    case Kind::scripts:
        return QStringLiteral("scripts");
    }
    // Reached only by a value outside the enumeration. Leaving out a default label lets the
    // compiler warn about a new kind without a name.
    return {};
}

QString SidebarItem::identity() const {
    // The prefix keeps the id spaces apart: playlist 7 gives "playlist-7", a station with id "7"
    // gives "radio-7".
    if (const Playlist* playlist = playlistValue()) {
        return QStringLiteral("playlist-") + QString::number(playlist->id);
    }
    if (const RadioStation* station = radioValue()) {
        return QStringLiteral("radio-") + station->id;
    }
    return caseName(kind_);
}
