#pragma once

#include <QList>
#include <QString>

#include <optional>

// The orders of the albums page's sort picker, identified by raw value, listed in menu order.
class AlbumSortOrder {
public:
    enum class Case { title, artist, year, recentlyAdded };

    static QList<Case> allCases();
    static std::optional<Case> fromRawValue(const QString& raw);
    static QString rawValue(Case order);
    // The menu text: "Title (A-Z)", "Artist (A-Z)", "Year (Newest)", "Recently Added".
    static QString displayName(Case order);
};
