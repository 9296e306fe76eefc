/*
 * Checks that playlists with the same id are equal and hash alike, even when name, count and smart
 * flag differ.
 */
#include "models/Playlist.h"

#include <QSet>

#include <gtest/gtest.h>

TEST(PlaylistTest, IdentityIsTheIdAlone) {
    Playlist a;
    a.id = 3;
    a.name = "Old";
    a.trackCount = 1;
    Playlist b = a;
    b.name = "Renamed";
    b.trackCount = 9;
    b.isSmartPlaylist = true;
    EXPECT_EQ(a, b);
    EXPECT_EQ(qHash(a), qHash(b));
    EXPECT_EQ(QSet<Playlist>({a, b}).size(), 1);
    b.id = 4;
    EXPECT_NE(a, b);
}
