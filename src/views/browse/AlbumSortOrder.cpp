/*
 * Maps the sort orders to raw strings and menu texts, and finds an order from its raw string by
 * searching allCases(). AlbumsView also uses positions in that list as picker indexes, so a new
 * order belongs in the list as well as in both switches.
 */
#include "views/browse/AlbumSortOrder.h"

QList<AlbumSortOrder::Case> AlbumSortOrder::allCases() {
    return {Case::title, Case::artist, Case::year, Case::recentlyAdded};
}

// The match is exact and case-sensitive: "year" gives Case::year, "Year" gives nullopt.
std::optional<AlbumSortOrder::Case> AlbumSortOrder::fromRawValue(const QString& raw) {
    for (Case order : allCases()) {
        if (rawValue(order) == raw) {
            return order;
        }
    }
    return std::nullopt;
}

QString AlbumSortOrder::rawValue(Case order) {
    switch (order) {
    case Case::title:
        return QStringLiteral("title");
    case Case::artist:
        return QStringLiteral("artist");
    case Case::year:
        return QStringLiteral("year");
    case Case::recentlyAdded:
        return QStringLiteral("recentlyAdded");
    }
    return {};
}

QString AlbumSortOrder::displayName(Case order) {
    switch (order) {
    case Case::title:
        return QStringLiteral("Title (A-Z)");
    case Case::artist:
        return QStringLiteral("Artist (A-Z)");
    case Case::year:
        return QStringLiteral("Year (Newest)");
    case Case::recentlyAdded:
        return QStringLiteral("Recently Added");
    }
    return {};
}
