/*
 * Puts albums into display order and, for title and artist order, divides them into letter groups.
 * Sorting goes through one helper that works on precomputed keys and a list of indexes; grouping
 * takes a letter from each album and leaves the rest to groupByLetter. Nothing is stored between
 * calls, so the caller passes the same order to sortedAlbums and then to sections.
 */
#include "views/browse/AlbumsPageModel.h"

#include "shared/Collation.h"

#include <QCollatorSortKey>

#include <algorithm>
#include <numeric>
#include <vector>

namespace {

// Sorts by a key built once per album, keeping equal albums in their incoming order.
template <class Key, class Less> QList<Album> stableSortBy(const QList<Album>& albums, Key key, Less less) {
    using KeyType = decltype(key(albums.first()));
    // keys[i] belongs to albums[i] and never moves; only the index list is sorted.
    std::vector<KeyType> keys;
    keys.reserve(std::size_t(albums.size()));
    for (const Album& album : albums) {
        keys.push_back(key(album));
    }
    std::vector<qsizetype> order(std::size_t(albums.size()));
    std::iota(order.begin(), order.end(), 0);
    // With the keys 3, 1, 2 and an ascending comparison the indexes become 1, 2, 0, so the second
    // album comes first, then the third, then the first.
    std::stable_sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) {
        return less(keys[std::size_t(a)], keys[std::size_t(b)]);
    });
    QList<Album> sorted;
    sorted.reserve(albums.size());
    for (qsizetype i : order) {
        sorted.append(albums.at(i));
    }
    return sorted;
}

QString withoutArticle(const QString& name) {
    // At most one article is removed, and case matters: "The A Team" becomes "A Team", while "the
    // Band" stays whole. The space at the end of each article protects names such as "Another".
    for (const QLatin1String article : {QLatin1String("The "), QLatin1String("A "), QLatin1String("An ")}) {
        if (name.startsWith(article)) {
            return name.mid(article.size());
        }
    }
    return name;
}

} // namespace

QList<Album> AlbumsPageModel::sortedAlbums(const QList<Album>& albums, AlbumSortOrder::Case order) {
    if (albums.isEmpty()) {
        return albums;
    }
    // QCollatorSortKey::compare gives a negative, zero or positive number; stable_sort needs a
    // strict less-than, so equal keys must yield false.
    const auto collated = [](const QCollatorSortKey& a, const QCollatorSortKey& b) {
        return a.compare(b) < 0;
    };
    switch (order) {
    case AlbumSortOrder::Case::title:
        return stableSortBy(
            albums, [](const Album& a) { return Collation::caseInsensitiveSortKey(a.titleSort); }, collated);
    case AlbumSortOrder::Case::artist:
        return stableSortBy(
            albums,
            [](const Album& a) {
                return Collation::caseInsensitiveSortKey(a.artistName.value_or(QString()));
            },
            collated);
    case AlbumSortOrder::Case::year:
        // A missing year counts as 0 and therefore lands behind all positive years: 2020, 1999, no
        // year.
        return stableSortBy(
            albums, [](const Album& a) { return a.year.value_or(0); },
            [](std::int64_t a, std::int64_t b) { return a > b; });
    case AlbumSortOrder::Case::recentlyAdded:
        // Dates are compared as milliseconds since the epoch, the larger and so later one first.
        return stableSortBy(
            albums, [](const Album& a) { return a.dateAdded.toMSecsSinceEpoch(); },
            [](qint64 a, qint64 b) { return a > b; });
    }
    return albums;
}

bool AlbumsPageModel::showsSections(AlbumSortOrder::Case order) {
    return order == AlbumSortOrder::Case::title || order == AlbumSortOrder::Case::artist;
}

QString AlbumsPageModel::sectionKey(const Album& album, AlbumSortOrder::Case order) {
    switch (order) {
    case AlbumSortOrder::Case::title:
        return UnicodeText::sectionKey(album.titleSort);
    case AlbumSortOrder::Case::artist:
        return UnicodeText::sectionKey(
            UnicodeText::fullLowerCase(withoutArticle(album.artistName.value_or(QStringLiteral("Unknown")))));
    case AlbumSortOrder::Case::year:
    case AlbumSortOrder::Case::recentlyAdded:
        break;
    }
    return {};
}

QList<AlbumsPageModel::Section> AlbumsPageModel::sections(const QList<Album>& sorted,
                                                          AlbumSortOrder::Case order) {
    return groupByLetter(sorted, [order](const Album& album) { return sectionKey(album, order); });
}
