#include "library/FolderWalker.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Path, link flag and date of every entry, in a form two listings compare by.
QSet<QString> described(const std::vector<FolderWalker::Entry>& entries) {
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
    ASSERT_TRUE(FolderWalker::walk(
        root, [](const QString&) { return false; },
        [&](const FolderWalker::Entry& entry) { walked.push_back(entry); }));
    const std::vector<FolderWalker::Entry> listed = FolderWalker::foldersBelow(root);
    EXPECT_EQ(described(listed), described(walked));
    EXPECT_EQ(listed.size(), 9u) << "A, One, Two, Deep, B, loop, Ünïcode ☆, 曲集, C: hidden ones left out";
    EXPECT_TRUE(FolderWalker::foldersBelow(dir.filePath(QStringLiteral("missing"))).empty());
}
