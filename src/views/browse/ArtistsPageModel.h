#pragma once

#include "models/Artist.h"
#include "views/browse/ArtistSortOrder.h"
#include "views/browse/LetterSections.h"

#include <QList>
#include <QString>

// What the artists page shows for its artists and chosen order: the sorted list (stable) and the
// sections by the sort name's first letter, whose order does not depend on the chosen sort.
class ArtistsPageModel {
public:
    using Section = LetterSection<Artist>;

    static QList<Artist> sortedArtists(const QList<Artist>& artists, ArtistSortOrder::Case order);
    static QString sectionKey(const Artist& artist);
    static QList<Section> sections(const QList<Artist>& sorted);
};
