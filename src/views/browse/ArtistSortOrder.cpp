/*
 * Maps the sort orders to raw values and titles, and finds an order again by comparing raw values
 * over allCases(). A new order needs an entry in that list and in both switches.
 */
#include "views/browse/ArtistSortOrder.h"

// ArtistsView uses positions in this list as indexes of its sort picker.
QList<ArtistSortOrder::Case> ArtistSortOrder::allCases() {
    return {Case::name, Case::nameDesc, Case::mostAlbums};
}

std::optional<ArtistSortOrder::Case> ArtistSortOrder::fromRawValue(const QString& raw) {
    // The match is exact and case-sensitive: "namedesc" finds nothing.
    for (Case order : allCases()) {
        if (rawValue(order) == raw) {
            return order;
        }
    }
    return std::nullopt;
}

QString ArtistSortOrder::rawValue(Case order) {
    switch (order) {
    case Case::name:
        return QStringLiteral("name");
    case Case::nameDesc:
        return QStringLiteral("nameDesc");
    case Case::mostAlbums:
        return QStringLiteral("mostAlbums");
    }
    return {};
}

QString ArtistSortOrder::title(Case order) {
    switch (order) {
    case Case::name:
        return QStringLiteral("Name (A-Z)");
    case Case::nameDesc:
        return QStringLiteral("Name (Z-A)");
    case Case::mostAlbums:
        return QStringLiteral("Most Albums");
    }
    return {};
}
