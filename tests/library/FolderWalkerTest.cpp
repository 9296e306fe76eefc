/*
 * Builds small real folder trees and compares the listings FolderWalker makes of them. The plain
 * walk() serves as the reference: foldersBelow() must name the same folders, and walkUnstamped()
 * must visit the same entries in the same order. Fixed counts are checked as well, so a mistake
 * shared by both listings would still be noticed. The trees include hidden folders, names outside
 * ASCII, and links to a file, to a parent folder and to nothing.
 */
#include "library/FolderWalker.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>

#include <algorithm>

#include <gtest/gtest.h>

namespace {

// Path, link flag and date of every entry, in a form two listings compare by.
QSet<QString> described(const std::vector<FolderWalker::Entry>& entries) {
    // A set ignores order and swallows duplicates, so comparing two of them cannot reveal an entry
    // listed twice; the separate size check in the test does that.
    QSet<QString> lines;
    for (const FolderWalker::Entry& entry : entries) {
        lines.insert(QStringLiteral("%1 %2 %3 %4")
                         .arg(entry.path, entry.name)
                         .arg(entry.isLink)
                         .arg(entry.modified, 0, 'f', 3));
    }
    return lines;
}

} // namespace

TEST(FolderWalkerTest, FoldersBelowFindsWhatTheWalkVisitsWithoutFiles) {
    QTemporaryDir dir;
    const QString root = dir.filePath(QStringLiteral("Music"));
    for (const char* folder : {"A/One", "A/Two/Deep", "B", ".hidden/Inner", "Ünïcode ☆/曲集", "C/.dot"}) {
        // The folder names go beyond ASCII and need fromUtf8(), whereas the plain file names below
        // can be read as Latin-1.
        ASSERT_TRUE(QDir().mkpath(root + QLatin1Char('/') + QString::fromUtf8(folder)));
    }
    for (const char* file : {"A/song.flac", "A/One/x.mp3", "B/notes.txt"}) {
        QFile out(root + QLatin1Char('/') + QLatin1String(file));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    }
    // A link back up the tree is named but never entered, and a link to a file is no folder.
    ASSERT_TRUE(QFile::link(root + QStringLiteral("/A"), root + QStringLiteral("/B/loop")));
    ASSERT_TRUE(QFile::link(root + QStringLiteral("/A/song.flac"), root + QStringLiteral("/B/song.flac")));

    std::vector<FolderWalker::Entry> walked;
    // The filter refuses every file name, so the walk reports folders only and can be compared
    // directly with foldersBelow().
    ASSERT_TRUE(FolderWalker::walk(
        root, [](const QString&) { return false; },
        [&](const FolderWalker::Entry& entry) { walked.push_back(entry); }));
    const std::vector<FolderWalker::Entry> listed = FolderWalker::foldersBelow(root);
    EXPECT_EQ(described(listed), described(walked));
    EXPECT_EQ(listed.size(), 9u) << "A, One, Two, Deep, B, loop, Ünïcode ☆, 曲集, C: hidden ones left out";
    // A missing root gives an empty list here, while walkUnstamped() reports it by returning
    // false.
    EXPECT_TRUE(FolderWalker::foldersBelow(dir.filePath(QStringLiteral("missing"))).empty());
}

// The first import's walk: the same entries in the same order as the stamped walk, and only the stamps
// of what the listing names as a plain file or folder left unknown; a link is still looked at.
TEST(FolderWalkerTest, UnstampedWalkVisitsTheSameEntriesWithoutPlainStamps) {
    QTemporaryDir dir;
    const QString root = dir.filePath(QStringLiteral("Music"));
    for (const char* folder : {"A/One", "B", "Ünïcode ☆/曲集", ".hidden"}) {
        ASSERT_TRUE(QDir().mkpath(root + QLatin1Char('/') + QString::fromUtf8(folder)));
    }
    for (const char* file :
         {"A/song.flac", "A/One/x.mp3", "B/notes.txt", "Ünïcode ☆/曲集/01.ogg", ".hidden/h.mp3"}) {
        QFile out(root + QLatin1Char('/') + QString::fromUtf8(file));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        // The five bytes give the link to song.flac a known size to report further down.
        ASSERT_EQ(out.write("12345"), 5);
    }
    ASSERT_TRUE(QFile::link(root + QStringLiteral("/A/song.flac"), root + QStringLiteral("/B/linked.flac")));
    ASSERT_TRUE(QFile::link(root + QStringLiteral("/A"), root + QStringLiteral("/B/loop")));
    // The target is never created, so this link must not be counted among the files.
    ASSERT_TRUE(
        QFile::link(root + QStringLiteral("/missing.flac"), root + QStringLiteral("/B/dangling.flac")));
    const auto audioOnly = [](const QString& name) { return !name.endsWith(QStringLiteral(".txt")); };

    std::vector<FolderWalker::Entry> stamped, unstamped;
    ASSERT_TRUE(
        FolderWalker::walk(root, audioOnly, [&](const FolderWalker::Entry& e) { stamped.push_back(e); }));
    ASSERT_TRUE(FolderWalker::walkUnstamped(root, audioOnly,
                                            [&](const FolderWalker::Entry& e) { unstamped.push_back(e); }));
    // This must stop the test on a mismatch, because the loop indexes both lists with the same i.
    ASSERT_EQ(unstamped.size(), stamped.size());
    for (std::size_t i = 0; i < stamped.size(); ++i) {
        const FolderWalker::Entry& a = stamped[i];
        const FolderWalker::Entry& b = unstamped[i];
        SCOPED_TRACE(a.path.toStdString());
        EXPECT_EQ(b.path, a.path);
        EXPECT_EQ(b.name, a.name);
        EXPECT_EQ(b.kind, a.kind);
        EXPECT_EQ(b.isLink, a.isLink);
        // A modified time of 0 and a size of -1 stand for "not looked up". Links must carry real
        // values, since a listing says nothing about what a link points to.
        if (a.isLink) {
            EXPECT_EQ(b.modified, a.modified);
            EXPECT_EQ(b.size, a.size);
        } else {
            EXPECT_EQ(b.modified, 0.0);
            EXPECT_EQ(b.size, -1);
        }
    }
    const auto linked = std::find_if(unstamped.begin(), unstamped.end(), [](const FolderWalker::Entry& e) {
        return e.name == QStringLiteral("linked.flac");
    });
    // Fatal on purpose: the iterator is dereferenced on the next line, which is not allowed at the
    // end of the list.
    ASSERT_NE(linked, unstamped.end());
    EXPECT_EQ(linked->size, 5) << "a link's target is stat'ed as before";
    EXPECT_EQ(std::count_if(unstamped.begin(), unstamped.end(),
                            [](const FolderWalker::Entry& e) { return e.kind == FolderWalker::Kind::file; }),
              4)
        << "song.flac, x.mp3, linked.flac, 01.ogg: not the text file, the hidden one or the dangling link";
    EXPECT_FALSE(FolderWalker::walkUnstamped(dir.filePath(QStringLiteral("missing")), audioOnly,
                                             [](const FolderWalker::Entry&) {}));
}
