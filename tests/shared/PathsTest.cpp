/*
 * Checks where the application's folders are placed and which calls create them. Each test starts
 * with a TempHome and compares results with paths built from it. The support and cache functions
 * create their folder, while scriptsDirectory only returns a path.
 */
#include "shared/Paths.h"
#include "support/TempHome.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

TEST(PathsTest, ApplicationSupportIsCreatedWithItsParentsUnderTheDataHome) {
    TempHome home;
    const QString dataHome = home.path() + "/deep/er/data";
    // Moves the data home to three levels that do not exist yet, so the call below can succeed
    // only by creating the parents too.
    qputenv("XDG_DATA_HOME", dataHome.toUtf8());
    ASSERT_FALSE(QFileInfo::exists(dataHome));

    const QString dir = applicationSupportDirectory();
    EXPECT_EQ(dir, dataHome + "/Velmora");
    EXPECT_TRUE(QFileInfo(dir).isDir());

    const QString cache = applicationSupportSubdirectory("ArtworkCache");
    EXPECT_EQ(cache, dataHome + "/Velmora/ArtworkCache");
    EXPECT_TRUE(QFileInfo(cache).isDir());
}

TEST(PathsTest, ScriptsDirectoryIsOnlyComputed) {
    TempHome home;
    const QString scripts = scriptsDirectory();
    EXPECT_EQ(scripts, home.dataHome() + "/Velmora/Scripts");
    EXPECT_FALSE(QFileInfo::exists(scripts));
}

TEST(PathsTest, ACreationFailureStillReturnsTheLocation) {
    TempHome home;
    // A file where the folder should be: creation fails, the location comes back all the same.
    QFile blocker(home.dataHome() + "/Velmora");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // The parent is a regular file, so no folder can exist at this path. Callers must not take a
    // returned path as proof of one.
    EXPECT_EQ(applicationSupportSubdirectory("LyricsCache"), home.dataHome() + "/Velmora/LyricsCache");
}

TEST(PathsTest, CacheFoldersAreCreatedUnderTheCacheHome) {
    TempHome home;
    const QString folder = Paths::cacheSubdirectory("NowPlaying");
    EXPECT_EQ(folder, home.cacheHome() + "/Velmora/NowPlaying");
    EXPECT_TRUE(QFileInfo(folder).isDir());
}
