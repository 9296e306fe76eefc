/*
 * Checks, on a real SQLite library, that the explicit indexes of the tracks table can be dropped
 * while it is empty and come back with exactly the same SQL. Both tests snapshot the index
 * definitions first and compare them again once the indexes return, either through restore() or
 * through the next opening of the library. The drop has to come before the first track is added,
 * since a library with tracks refuses it.
 */
#include "database/DeferredTrackIndexes.h"

#include "support/TestLibrary.h"

#include <gtest/gtest.h>

namespace {

// The index SQLite makes for a UNIQUE constraint has no SQL in sqlite_master and cannot be
// dropped, so both helpers leave it out. The inner ORDER BY lets two snapshots be compared as
// plain strings.
QString trackIndexes(TestLibrary& library) {
    return library.scalar(QStringLiteral(
        "SELECT group_concat(name || ': ' || sql, char(10)) FROM (SELECT name, sql FROM sqlite_master "
        "WHERE type = 'index' AND tbl_name = 'tracks' AND sql IS NOT NULL ORDER BY name)"));
}

QString trackIndexCount(TestLibrary& library) {
    return library.scalar(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND "
                                         "tbl_name = 'tracks' AND sql IS NOT NULL"));
}

} // namespace

TEST(DeferredTrackIndexesTest, DroppedOnlyForAnEmptyLibraryAndRestoredExactly) {
    TestLibrary library;
    const QString indexes = trackIndexes(library);
    // A fixed number: adding or removing an explicit index on tracks means changing it here too.
    ASSERT_EQ(trackIndexCount(library), QStringLiteral("13"));

    DeferredTrackIndexes deferred(library.db());
    ASSERT_TRUE(deferred.dropForEmptyLibrary());
    EXPECT_EQ(trackIndexCount(library), QStringLiteral("0"));
    EXPECT_EQ(library.scalar(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE name LIKE "
                                            "'sqlite_autoindex_tracks%'")),
              QStringLiteral("1"))
        << "the uniqueness of file_path stays enforced";
    library.addTrack(QStringLiteral("one"), QStringLiteral("One"));
    deferred.restore();
    EXPECT_EQ(trackIndexes(library), indexes);

    DeferredTrackIndexes again(library.db());
    EXPECT_FALSE(again.dropForEmptyLibrary()) << "a library with tracks keeps its indexes";
    EXPECT_EQ(trackIndexes(library), indexes);
}

TEST(DeferredTrackIndexesTest, AKillBeforeTheRestoreLeavesThemMissingOnlyUntilTheNextOpen) {
    TestLibrary library;
    const QString indexes = trackIndexes(library);
    {
        DeferredTrackIndexes deferred(library.db());
        ASSERT_TRUE(deferred.dropForEmptyLibrary());
        // With a row in the table, the reopening cannot count on an empty library when it makes
        // the indexes again.
        library.addTrack(QStringLiteral("one"), QStringLiteral("One"));
    } // never restored, as after a kill
    library.reopen();
    EXPECT_EQ(trackIndexes(library), indexes);
}
