#pragma once

#include "models/Album.h"
#include "views/browse/AlbumSortOrder.h"
#include "views/browse/LetterSections.h"

#include <QList>
#include <QSet>
#include <QString>

// What the albums page shows for its albums and chosen order: the sorted list (stable, so equal
// albums keep the order read), and in title and artist order the letter sections.
class AlbumsPageModel {
public:
    using Section = LetterSection<Album>;

    static QList<Album> sortedAlbums(const QList<Album>& albums, AlbumSortOrder::Case order);
    static bool showsSections(AlbumSortOrder::Case order);
    // Title order: the sort title's first letter; artist order: the artist name's (or "Unknown"),
    // past one leading "The ", "A " or "An "; "#" for anything but a letter; empty in the other orders.
    static QString sectionKey(const Album& album, AlbumSortOrder::Case order);
    static QList<Section> sections(const QList<Album>& sorted, AlbumSortOrder::Case order);
};
