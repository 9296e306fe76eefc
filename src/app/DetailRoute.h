#pragma once

#include "app/SidebarItem.h"

#include <QString>

#include <optional>

// Which page the detail column shows for a selection, with its navigation title and, for the
// playlist, station and favourites pages, the identity that makes a new page when it changes.
struct DetailRoute {
    enum class Page {
        none,
        playlist,
        radioStation,
        home,
        albums,
        artists,
        songs,
        favorites,
        recentlyAdded,
        search,
        stats,
        folders,
        columnBrowser,
        recentlyOpened,
        scripts
    };
    static inline const QString noSelectionText = QStringLiteral("Select something from the sidebar");

    Page page = Page::none;
    std::optional<QString> title; // none for the no-selection text
    QString identity;             // empty for pages without an explicit identity
    // The carried value of a playlist or station page, as the sidebar had it.
    std::optional<Playlist> playlist;
    std::optional<RadioStation> station;

    static DetailRoute forSelection(const std::optional<SidebarItem>& selection);
    // The view class that shows the page ("PlaylistView", "HomeView" …); empty for none.
    static QString viewName(Page page);
    // A page is built fresh when the kind of page or its explicit identity changes.
    bool needsNewPage(const DetailRoute& shown) const {
        return page != shown.page || identity != shown.identity;
    }
};
