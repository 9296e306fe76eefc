/*
 * Turns a sidebar selection into the route that the detail column shows, and names the view class
 * for each kind of page. A playlist or station supplies its own title and identity and travels
 * inside the route; other selections take a fixed page and title from a table. Without a selection
 * the route keeps its defaults, with page none and no title.
 */
#include "app/DetailRoute.h"

namespace {

using Kind = SidebarItem::Kind;
using Page = DetailRoute::Page;

struct FixedPage {
    Page page;
    const char* title;
};

FixedPage fixedPage(Kind kind) {
    switch (kind) {
    case Kind::home:
        return {Page::home, "Home"};
    case Kind::albums:
        return {Page::albums, "Albums"};
    case Kind::artists:
        return {Page::artists, "Artists"};
    case Kind::songs:
        return {Page::songs, "Songs"};
    case Kind::favorites:
        return {Page::favorites, "Liked Songs"};
    case Kind::recentlyAdded:
        return {Page::recentlyAdded, "Recently Added"};
    case Kind::search:
        return {Page::search, "Search"};
    case Kind::stats:
        return {Page::stats, "Statistics"};
    case Kind::folders:
        return {Page::folders, "Folders"};
    case Kind::columnBrowser:
        return {Page::columnBrowser, "Browser"};
    case Kind::recentlyOpened:
        return {Page::recentlyOpened, "Recently Opened"};
    case Kind::scripts:
        return {Page::scripts, "Scripts"};
    // These two have no fixed title: forSelection returns a route from the carried playlist or
    // station before it reaches this table.
    case Kind::playlist:
    case Kind::radio:
        break;
    }
    return {Page::none, nullptr};
}

} // namespace

DetailRoute DetailRoute::forSelection(const std::optional<SidebarItem>& selection) {
    if (!selection) {
        return {};
    }
    // The identity is the id, not the name, so needsNewPage stays false for a playlist that was
    // only renamed: id 7 gives "7" before and after. A station with id "7" still gets a new page,
    // because the kind of page is compared too.
    if (const Playlist* playlist = selection->playlistValue()) {
        return {Page::playlist, playlist->name, QString::number(playlist->id), *playlist, {}};
    }
    if (const RadioStation* station = selection->radioValue()) {
        return {Page::radioStation, station->name, station->id, {}, *station};
    }
    const FixedPage fixed = fixedPage(selection->kind());
    DetailRoute route{fixed.page, QString::fromLatin1(fixed.title), {}, {}, {}};
    if (fixed.page == Page::favorites) {
        route.identity = QStringLiteral("favorites");
    }
    return route;
}

QString DetailRoute::viewName(Page page) {
    switch (page) {
    case Page::none:
        return {};
    case Page::playlist:
    // Shares the playlist's view class, yet going from one to the other still builds a new page,
    // since the Page values differ.
    case Page::favorites:
        return QStringLiteral("PlaylistView");
    case Page::radioStation:
        return QStringLiteral("RadioStationView");
    case Page::home:
        return QStringLiteral("HomeView");
    case Page::albums:
        return QStringLiteral("AlbumsView");
    case Page::artists:
        return QStringLiteral("ArtistsView");
    case Page::songs:
        return QStringLiteral("SongsView");
    case Page::recentlyAdded:
        return QStringLiteral("RecentlyAddedView");
    case Page::search:
        return QStringLiteral("SearchResultsView");
    case Page::stats:
        return QStringLiteral("StatsView");
    case Page::folders:
        return QStringLiteral("FolderBrowserView");
    case Page::columnBrowser:
        return QStringLiteral("ColumnBrowserView");
    case Page::recentlyOpened:
        return QStringLiteral("RecentlyOpenedView");
    case Page::scripts:
        return QStringLiteral("ScriptsView");
    }
    return {};
}
