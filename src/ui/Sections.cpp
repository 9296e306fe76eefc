/*
 * Maps each tab to its raw value, title and symbols through one switch per property, and finds a
 * tab again by its raw value. A new case needs an entry in every switch and in allCases.
 */
#include "ui/Sections.h"

// fromRawValue searches this list, so a case left out here could not be found by its raw value.
QList<Sections::Case> Sections::allCases() {
    return {Case::home, Case::library, Case::playlists, Case::folders};
}

std::optional<Sections::Case> Sections::fromRawValue(const QString& raw) {
    for (Case section : allCases()) {
        // Comparing with rawValue keeps the strings in one place, so both directions agree; an
        // unknown or empty string matches no case.
        if (rawValue(section) == raw) {
            return section;
        }
    }
    return std::nullopt;
}

QString Sections::rawValue(Case section) {
    switch (section) {
    case Case::home:
        return QStringLiteral("home");
    case Case::library:
        return QStringLiteral("library");
    case Case::playlists:
        return QStringLiteral("playlists");
    case Case::folders:
        return QStringLiteral("folders");
    }
    // Reached only by a value outside the enum. With no default label, compilers can warn about a
    // case that a switch forgets.
    return {};
}

QString Sections::title(Case section) {
    switch (section) {
    case Case::home:
        return QStringLiteral("Home");
    case Case::library:
        return QStringLiteral("Library");
    case Case::playlists:
        return QStringLiteral("Playlists");
    case Case::folders:
        return QStringLiteral("Folders");
    }
    return {};
}

QString Sections::symbol(Case section) {
    switch (section) {
    case Case::home:
        return QStringLiteral("music.note.house");
    case Case::library:
        return QStringLiteral("rectangle.stack");
    case Case::playlists:
        return QStringLiteral("music.note.list");
    case Case::folders:
        return QStringLiteral("folder");
    }
    return {};
}

QString Sections::selectedSymbol(Case section) {
    switch (section) {
    case Case::home:
        return QStringLiteral("music.note.house.fill");
    case Case::library:
        return QStringLiteral("rectangle.stack.fill");
    case Case::playlists:
        // The same symbol as in symbol(), so for this tab the symbol alone does not show that it
        // is chosen.
        return QStringLiteral("music.note.list");
    case Case::folders:
        return QStringLiteral("folder.fill");
    }
    return {};
}
