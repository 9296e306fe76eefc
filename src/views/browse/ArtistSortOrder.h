#pragma once

#include <QList>
#include <QString>

#include <optional>

// The orders of the artists page's sort picker, identified by raw value, listed in menu order.
class ArtistSortOrder {
public:
    enum class Case { name, nameDesc, mostAlbums };

    static QList<Case> allCases();
    static std::optional<Case> fromRawValue(const QString& raw);
    static QString rawValue(Case order);
    // The menu text: "Name (A-Z)", "Name (Z-A)", "Most Albums".
    static QString title(Case order);
};
