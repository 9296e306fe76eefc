#pragma once

#include "models/Track.h"

#include <QList>
#include <QString>

#include <functional>

// A page's options for its track table; the defaults are what a page that uses none of them gets.
struct TrackTableConfig {
    bool showRemoveFromPlaylist = false;
    QString removeFromPlaylistLabel = QStringLiteral("Remove from Playlist");
    std::function<void(const QList<qint64>&)> onRemoveFromPlaylist;
    std::function<void(const QList<Track>&)> onEditTrack;
    bool allowReorder = false;
    // The "#" column shows each row's place in the page's list (a playlist) instead of the album
    // track number.
    bool numberByPlace = false;
    // The whole new order after a reorder drop.
    std::function<void(const QList<qint64>&)> onReorder;
};
