/*
 * Checks how DetailRoute turns a sidebar selection into a page, a title, a view name and an
 * identity, and when going from one route to another calls for a new page. Both tests walk a table
 * of cases through forSelection. The second then hands the route being left to needsNewPage on the
 * route being entered, so the direction of the call matters when a case is added.
 */
#include "app/DetailRoute.h"

#include <gtest/gtest.h>

namespace {

using Kind = SidebarItem::Kind;
using Page = DetailRoute::Page;

Playlist playlist(std::int64_t id, const QString& name) {
    Playlist p;
    p.id = id;
    p.name = name;
    return p;
}

RadioStation station(const QString& id, const QString& name) {
    RadioStation s;
    s.id = id;
    s.name = name;
    return s;
}

} // namespace

TEST(DetailRouteTest, EverySelectionHasItsPageAndTitle) {
    struct Case {
        std::optional<SidebarItem> selection;
        Page page;
        std::optional<QString> title;
        QString view;
        QString identity;
    };
    // No selection gives a title of nullopt, not an empty string. The playlist's name holds markup
    // and must come out as plain, unescaped text. Favorites shares PlaylistView with ordinary
    // playlists, so its page and its identity "favorites" are what tell it from the playlist whose
    // identity is "12".
    const Case cases[] = {
        {std::nullopt, Page::none, std::nullopt, "", ""},
        {SidebarItem::playlist(playlist(12, "<b>A</b> & B")), Page::playlist, "<b>A</b> & B", "PlaylistView",
         "12"},
        {SidebarItem::radio(station("jazz", "Jazz Radio")), Page::radioStation, "Jazz Radio",
         "RadioStationView", "jazz"},
        {Kind::home, Page::home, "Home", "HomeView", ""},
        {Kind::albums, Page::albums, "Albums", "AlbumsView", ""},
        {Kind::artists, Page::artists, "Artists", "ArtistsView", ""},
        {Kind::songs, Page::songs, "Songs", "SongsView", ""},
        {Kind::favorites, Page::favorites, "Liked Songs", "PlaylistView", "favorites"},
        {Kind::recentlyAdded, Page::recentlyAdded, "Recently Added", "RecentlyAddedView", ""},
        {Kind::search, Page::search, "Search", "SearchResultsView", ""},
        {Kind::stats, Page::stats, "Statistics", "StatsView", ""},
        {Kind::folders, Page::folders, "Folders", "FolderBrowserView", ""},
        {Kind::columnBrowser, Page::columnBrowser, "Browser", "ColumnBrowserView", ""},
        {Kind::recentlyOpened, Page::recentlyOpened, "Recently Opened", "RecentlyOpenedView", ""},
        {Kind::scripts, Page::scripts, "Scripts", "ScriptsView", ""},
    };
    for (const Case& c : cases) {
        // An absent selection has no identity to ask for, so failures in that case are labelled
        // "none".
        const QString what = c.selection ? c.selection->identity() : QStringLiteral("none");
        const DetailRoute route = DetailRoute::forSelection(c.selection);
        EXPECT_EQ(route.page, c.page) << what.toStdString();
        EXPECT_EQ(route.title, c.title) << what.toStdString();
        EXPECT_EQ(DetailRoute::viewName(route.page), c.view) << what.toStdString();
        EXPECT_EQ(route.identity, c.identity) << what.toStdString();
    }
}

TEST(DetailRouteTest, ANewPageWhenTheKindOrTheExplicitIdentityChanges) {
    const auto route = [](const SidebarItem& item) { return DetailRoute::forSelection(item); };
    const DetailRoute a = route(SidebarItem::playlist(playlist(1, "A")));
    struct Case {
        const char* what;
        DetailRoute next;
        bool newPage;
    };
    // A page is kept by its kind and identity, not its title: playlist 1 renamed from A to A2
    // stays on its page. The station has the same identity "1" and the same title "A" as the
    // playlist, so only the differing kind can make its answer true.
    const Case cases[] = {
        {"another playlist", route(SidebarItem::playlist(playlist(2, "B"))), true},
        {"the same playlist renamed", route(SidebarItem::playlist(playlist(1, "A2"))), false},
        {"the favourites page", route(Kind::favorites), true},
        {"a station", route(SidebarItem::radio(station("1", "A"))), true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.next.needsNewPage(a), c.newPage) << c.what;
    }
    // These pages have empty identities, so the kind alone decides here.
    EXPECT_TRUE(route(Kind::songs).needsNewPage(route(Kind::albums)));
    EXPECT_FALSE(route(Kind::songs).needsNewPage(route(Kind::songs)));
}
