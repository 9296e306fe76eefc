/*
 * Checks that a sidebar item is told apart by its identity text, made from its kind and, for
 * playlists and stations, their id. Names, track counts and keywords travel with the item but must
 * not affect equality or hash, so a hash keyed by items still finds a playlist after it was
 * renamed. The tests compare pairs, then exact texts, then a lookup.
 */
#include "app/SidebarItem.h"

#include <QHash>
#include <QSet>

#include <gtest/gtest.h>

namespace {

Playlist playlistNamed(std::int64_t id, const QString& name, std::int64_t tracks = 0) {
    Playlist p;
    p.id = id;
    p.name = name;
    p.trackCount = tracks;
    return p;
}

RadioStation station(const QString& id, const QString& name, QStringList keywords = {}) {
    RadioStation s;
    s.id = id;
    s.name = name;
    s.keywords = std::move(keywords);
    return s;
}

} // namespace

TEST(SidebarItemTest, IdentityDecidesEqualityAndHash) {
    using Kind = SidebarItem::Kind;
    struct Case {
        const char* what;
        SidebarItem a;
        SidebarItem b;
        bool equal;
    };
    // A bare Kind converts to an item, which is why the fixed entries need no factory call.
    const Case cases[] = {
        {"renamed playlist", SidebarItem::playlist(playlistNamed(7, "Road", 3)),
         SidebarItem::playlist(playlistNamed(7, "Road Trip", 9)), true},
        {"other playlist", SidebarItem::playlist(playlistNamed(7, "Road")),
         SidebarItem::playlist(playlistNamed(8, "Road")), false},
        {"station with other name and keywords", SidebarItem::radio(station("jazz", "Jazz", {"jazz"})),
         SidebarItem::radio(station("jazz", "Jazz Radio", {"bebop"})), true},
        {"playlist 3 and station \"3\"", SidebarItem::playlist(playlistNamed(3, "x")),
         SidebarItem::radio(station("3", "x")), false},
        {"station ids by case", SidebarItem::radio(station("Jazz", "")),
         SidebarItem::radio(station("jazz", "")), false},
        {"favourites", Kind::favorites, Kind::favorites, true},
        {"favourites and recently added", Kind::favorites, Kind::recentlyAdded, false},
        {"negative playlist id", SidebarItem::playlist(playlistNamed(-2, "")),
         SidebarItem::playlist(playlistNamed(2, "")), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.a == c.b, c.equal) << c.what;
        if (c.equal) {
            // Equal items must hash alike or lookups would miss them. Unequal ones may share a
            // hash, so for those the identities are compared instead.
            EXPECT_EQ(qHash(c.a), qHash(c.b)) << c.what;
        } else {
            EXPECT_NE(c.a.identity(), c.b.identity()) << c.what;
        }
    }
}

TEST(SidebarItemTest, IdentityStrings) {
    using Kind = SidebarItem::Kind;
    // 9007199254740993 is 2^53 + 1, which a double cannot hold: an id passed through one would end
    // in 2. For -1 the separator and the minus sign both stay, giving two hyphens.
    const std::pair<SidebarItem, QString> cases[] = {
        {SidebarItem::playlist(playlistNamed(42, "a")), "playlist-42"},
        {SidebarItem::playlist(playlistNamed(-1, "a")), "playlist--1"},
        {SidebarItem::playlist(playlistNamed(9007199254740993LL, "a")), "playlist-9007199254740993"},
        {SidebarItem::radio(station("Rock Mix", "a")), "radio-Rock Mix"},
        {Kind::home, "home"},
        {Kind::recentlyAdded, "recentlyAdded"},
        {Kind::columnBrowser, "columnBrowser"},
        {Kind::recentlyOpened, "recentlyOpened"},
        {Kind::scripts, "scripts"},
    };
    for (const auto& [item, identity] : cases) {
        EXPECT_EQ(item.identity(), identity);
    }
    // Every fixed case is a different item.
    QSet<SidebarItem> fixed;
    for (Kind kind : SidebarItem::allKinds()) {
        // These two kinds need a playlist or station to identify them, so they are left out. The
        // set drops duplicates, so two kinds sharing an identity would lower the count; a new
        // fixed kind raises it.
        if (kind != Kind::playlist && kind != Kind::radio) {
            fixed.insert(kind);
        }
    }
    EXPECT_EQ(fixed.size(), 12);
}

TEST(SidebarItemTest, ARowTaggedWithTheOldValueFindsTheRenamedPlaylist) {
    QHash<SidebarItem, int> rows;
    rows.insert(SidebarItem::playlist(playlistNamed(5, "Before")), 1);
    const SidebarItem renamed = SidebarItem::playlist(playlistNamed(5, "After", 12));
    // A miss would give the default 0, so 1 proves that the renamed item reached the old entry.
    EXPECT_EQ(rows.value(renamed), 1);
    // The carried value is the one the item was made with.
    EXPECT_EQ(renamed.playlistValue()->name, "After");
    EXPECT_EQ(SidebarItem(SidebarItem::Kind::home).playlistValue(), nullptr);
}
