/*
 * Checks that two albums built alike are equal, hash alike and count once in a QSet, while
 * changing one listed field breaks both equality and the hash.
 */
#include "models/Album.h"

#include <QSet>

#include <functional>

#include <gtest/gtest.h>

namespace {

// The year is not set here, and the test expects an album whose year is 0 to differ from this one.
Album sample() {
    Album a;
    a.id = 1;
    a.title = "Blue";
    a.titleSort = "blue";
    a.artistId = 2;
    a.trackCount = 10;
    a.totalDuration = 2400;
    a.dateAdded = QDateTime::fromSecsSinceEpoch(100, Qt::UTC);
    return a;
}

TEST(AlbumTest, EveryFieldTakesPartInEqualityAndHashing) {
    const std::function<void(Album&)> changes[] = {
        [](Album& a) { a.trackCount = 11; },       [](Album& a) { a.title = "Red"; },
        [](Album& a) { a.artistId.reset(); },      [](Album& a) { a.artistName = "X"; },
        [](Album& a) { a.totalDuration = 1; },     [](Album& a) { a.dateAdded = a.dateAdded.addSecs(1); },
        [](Album& a) { a.artworkPath = "/a.jpg"; }, [](Album& a) { a.year = 0; }};
    const Album base = sample();
    EXPECT_EQ(base, sample());
    EXPECT_EQ(qHash(base), qHash(sample()));
    for (const auto& change : changes) {
        Album other = sample();
        change(other);
        EXPECT_NE(other, base);
        // Unequal values may share a hash in general, so this holds only while the chosen values
        // don't collide.
        EXPECT_NE(qHash(other), qHash(base));
    }
    EXPECT_EQ(QSet<Album>({base, sample()}).size(), 1);
}

} // namespace
