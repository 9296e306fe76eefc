/*
 * Checks that create() turns an existing folder into a record of bytes and that resolve() turns
 * the record back into a path with a stale flag. Failures come back as results that are not ok(),
 * and the tests that need folders make them inside a temporary home.
 */
#include "platform/FolderBookmark.h"

#include "support/TempHome.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <unistd.h>

TEST(FolderBookmarkTest, ResolvesTheFolderItWasMadeFrom) {
    TempHome home;
    const QString path = home.workDir() + "/Music";
    ASSERT_TRUE(QDir().mkpath(path));
    // The extra "/./" must not reach the record: the resolved path is compared with the plain one.
    const auto bookmark = FolderBookmark::create(path + "/./");
    ASSERT_TRUE(bookmark.ok()) << bookmark.errorMessage().toStdString();
    const auto resolved = FolderBookmark::resolve(*bookmark);
    ASSERT_TRUE(resolved.ok());
    EXPECT_EQ(resolved->path, path);
    EXPECT_FALSE(resolved->stale);
}

TEST(FolderBookmarkTest, OnlyFoldersGetBookmarks) {
    TempHome home;
    QFile file(home.workDir() + "/song.flac");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    EXPECT_FALSE(FolderBookmark::create(file.fileName()).ok());
    EXPECT_FALSE(FolderBookmark::create(home.workDir() + "/none").ok());
}

TEST(FolderBookmarkTest, DamagedRecordsDoNotResolve) {
    TempHome home;
    // In turn: no bytes, text that is not JSON, a relative path, a "v" other than 1, and a device
    // given as a number instead of a string.
    for (const QByteArray& bytes : {QByteArray(), QByteArray("garbage"),
                                    QByteArray(R"({"v":1,"path":"relative","device":"1","inode":"2"})"),
                                    QByteArray(R"({"v":2,"path":"/","device":"1","inode":"2"})"),
                                    QByteArray(R"({"v":1,"path":"/","device":1,"inode":"2"})")}) {
        EXPECT_FALSE(FolderBookmark::resolve(bytes).ok()) << bytes.constData();
    }
}

TEST(FolderBookmarkTest, AnUnreadableFolderDoesNotResolve) {
    // Permission bits do not hold root back, so the folder would not be locked at all.
    if (::geteuid() == 0) {
        GTEST_SKIP() << "root reads every folder";
    }
    TempHome home;
    const QString path = home.workDir() + "/Locked";
    ASSERT_TRUE(QDir().mkpath(path));
    const auto bookmark = FolderBookmark::create(path);
    // The folder is locked after the bookmark was made, so the failure belongs to resolve() and
    // not to create().
    ASSERT_TRUE(QFile::setPermissions(path, QFile::WriteOwner));
    EXPECT_FALSE(FolderBookmark::resolve(*bookmark).ok());
    // Gives the rights back so that the folder can be listed and removed again.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}
