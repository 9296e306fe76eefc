/*
 * Checks that artists built alike are equal, hash alike and count once in a QSet, and that
 * changing one field breaks equality and the hash.
 */
#include "models/Artist.h"

#include <QSet>

#include <gtest/gtest.h>

#include <functional>

namespace {

// The values go in by position, so the order of Artist's fields matters. The picture path is
// absent, which must differ from the empty one set below.
Artist sample() { return Artist{4, "Band", "band", 2, 20, std::nullopt}; }

TEST(ArtistTest, EveryFieldTakesPartInEqualityAndHashing) {
    const std::function<void(Artist&)> changes[] = {
        [](Artist& a) { a.id = 5; }, [](Artist& a) { a.name = "Other"; }, [](Artist& a) { a.nameSort = "x"; },
        [](Artist& a) { a.albumCount = 3; }, [](Artist& a) { a.trackCount = 21; },
        [](Artist& a) { a.profileImagePath = ""; }};
    EXPECT_EQ(sample(), sample());
    EXPECT_EQ(std::hash<Artist>()(sample()), std::hash<Artist>()(sample()));
    for (const auto& change : changes) {
        Artist other = sample();
        change(other);
        EXPECT_NE(other, sample());
        EXPECT_NE(qHash(other), qHash(sample()));
    }
    EXPECT_EQ(QSet<Artist>({sample(), sample()}).size(), 1);
}

} // namespace
