#pragma once

#include <QList>
#include <QString>

#include <optional>

// The tabs of a tab bar the program may grow: title and symbols per case, identified by raw value.
class Sections {
public:
    enum class Case { home, library, playlists, folders };

    static QList<Case> allCases();
    // Exact, case-sensitive: "Library" is no section.
    static std::optional<Case> fromRawValue(const QString& raw);
    static QString rawValue(Case section);
    static QString title(Case section);
    static QString symbol(Case section);
    static QString selectedSymbol(Case section);
};
