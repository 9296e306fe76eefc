/*
 * Checks that the cache is bounded by both entry count and total cost, dropping the least recently
 * used entry first. Reading or replacing an entry makes it recent again.
 */
#include "metadata/ArtworkMemoryCache.h"

#include <gtest/gtest.h>

TEST(ArtworkMemoryCacheTest, EvictsTheLeastRecentlyUsedByCount) {
    ArtworkMemoryCache cache(3, 1'000'000);
    QImage image(2, 2, QImage::Format_ARGB32);
    for (const char* key : {"a", "b", "c"}) cache.setObject(key, image, 16);
    ASSERT_TRUE(cache.object("a").has_value()); // a is now the most recent
    cache.setObject("d", image, 16);
    EXPECT_FALSE(cache.object("b").has_value());
    EXPECT_TRUE(cache.object("a").has_value());
    EXPECT_EQ(cache.count(), 3);
}

TEST(ArtworkMemoryCacheTest, EvictsByTotalCostAndReplacesEntries) {
    ArtworkMemoryCache cache(200, 1000);
    QImage image(1, 1, QImage::Format_ARGB32);
    cache.setObject("a", image, 400);
    cache.setObject("b", image, 400);
    // Replacing swaps the cost: 800 - 400 + 100 = 500. It also makes b the oldest, so adding 600
    // (1100 in all) evicts b and leaves 700.
    cache.setObject("a", image, 100);
    EXPECT_EQ(cache.totalCost(), 500);
    cache.setObject("c", image, 600);
    EXPECT_FALSE(cache.object("b").has_value());
    EXPECT_EQ(cache.totalCost(), 700);
    cache.setObject("huge", image, 5000); // larger than the limit: not kept
    EXPECT_FALSE(cache.object("huge").has_value());
    cache.removeAllObjects();
    EXPECT_EQ(cache.count(), 0);
    EXPECT_EQ(cache.totalCost(), 0);
}
