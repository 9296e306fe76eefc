/*
 * Sorts the artists and groups them by letter, without state of its own. Callers sort first and
 * pass the result to sections(); sorting by name and grouping both go by nameSort, not by the
 * displayed name.
 */
#include "views/browse/ArtistsPageModel.h"

#include "shared/Collation.h"

#include <QCollatorSortKey>

#include <algorithm>
#include <numeric>
#include <vector>

QList<Artist> ArtistsPageModel::sortedArtists(const QList<Artist>& artists, ArtistSortOrder::Case order) {
    std::vector<qsizetype> positions(std::size_t(artists.size()));
    // The positions are sorted instead of the artists, so that each one still finds its entry in
    // the list and in keys, which both stay in input order.
    std::iota(positions.begin(), positions.end(), 0);
    if (order == ArtistSortOrder::Case::mostAlbums) {
        // Equal counts keep their input order: counts of 3, 5, 3 give the positions 1, 0, 2.
        std::stable_sort(positions.begin(), positions.end(), [&](qsizetype a, qsizetype b) {
            return artists.at(a).albumCount > artists.at(b).albumCount;
        });
    } else {
        // One key per artist is computed up front, so the many comparisons of the sort need not
        // collate the names again.
        std::vector<QCollatorSortKey> keys;
        keys.reserve(positions.size());
        for (const Artist& artist : artists) {
            keys.push_back(Collation::caseInsensitiveSortKey(artist.nameSort));
        }
        const bool descending = order == ArtistSortOrder::Case::nameDesc;
        std::stable_sort(positions.begin(), positions.end(), [&](qsizetype a, qsizetype b) {
            const int c = keys[std::size_t(a)].compare(keys[std::size_t(b)]);
            // Descending turns the comparison round instead of reversing the result, so equal
            // names keep their input order both ways. It must stay strict, as std::stable_sort
            // requires.
            return descending ? c > 0 : c < 0;
        });
    }
    QList<Artist> sorted;
    sorted.reserve(artists.size());
    for (qsizetype i : positions) {
        sorted.append(artists.at(i));
    }
    return sorted;
}

QString ArtistsPageModel::sectionKey(const Artist& artist) {
    return UnicodeText::sectionKey(artist.nameSort);
}

QList<ArtistsPageModel::Section> ArtistsPageModel::sections(const QList<Artist>& sorted) {
    return groupByLetter(sorted, [](const Artist& artist) { return sectionKey(artist); });
}
