/*
 * Checks how a flat list of track paths becomes the folder tree, without a database or a widget.
 * The path helpers are tested first, then folderSet(), then whole results of build(), which
 * names() and outline() turn into text for comparison. Library folders become the roots in the
 * order given, and the folders below them come from the ancestors of the track paths.
 */
#include "views/library/FolderTreeBuilder.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

QStringList names(const std::vector<FolderNode>& nodes) {
    QStringList result;
    for (const FolderNode& n : nodes) {
        result << n.name;
    }
    return result;
}

// The tree as indented "name path" lines, children under their parent.
QStringList outline(const std::vector<FolderNode>& nodes, int depth = 0) {
    QStringList lines;
    for (const FolderNode& n : nodes) {
        // Each level adds two spaces, so "Album" directly below the root "/lib" reads "  Album
        // /lib/Album".
        lines << QString(depth * 2, ' ') + n.name + " " + n.path;
        if (n.children) {
            EXPECT_FALSE(n.children->empty()) << "no children is none, never an empty list";
            lines << outline(*n.children, depth + 1);
        }
    }
    return lines;
}

TEST(FolderTreeBuilderTest, PathRulesFollowTheFileSystem) {
    // A bare file name and "/" have an empty parent, while "/b.flac" still has "/". Trailing and
    // doubled slashes do not count as components: "/m/a/" and "/m//a" both give the parent "/m"
    // and the name "a".
    const std::tuple<const char*, const char*, const char*> cases[] = {
        // path, parent, last component
        {"/m/a/b.flac", "/m/a", "b.flac"},
        {"/b.flac", "/", "b.flac"},
        {"b.flac", "", "b.flac"},
        {"/m/a/", "/m", "a"},
        {"/", "", "/"},
        {"/m//a", "/m", "a"},
    };
    for (const auto& [path, parent, last] : cases) {
        EXPECT_EQ(FolderTreeBuilder::parentPath(path), QString(parent)) << path;
        EXPECT_EQ(FolderTreeBuilder::lastComponent(path), QString(last)) << path;
    }
}

TEST(FolderTreeBuilderTest, TheFolderSetHoldsEveryAncestorButTheRootDirectory) {
    // The first path gives "/m/a/b", "/m/a" and "/m", and the second only repeats two of them.
    // "/top.flac" has no ancestor but "/", and "loose.flac" has none at all, so neither adds an
    // entry.
    const QSet<QString> set =
        FolderTreeBuilder::folderSet({"/m/a/b/one.flac", "/m/a/two.flac", "/top.flac", "loose.flac"});
    EXPECT_EQ(set, QSet<QString>({"/m", "/m/a", "/m/a/b"}));
}

TEST(FolderTreeBuilderTest, RootsKeepTheLibraryOrderAndSharedNamesShowTheirParent) {
    const QStringList files = {"/A/Music/x.flac", "/B/Music/y.flac", "/Music/z.flac", "/data/Solo/w.flac"};
    // "/Music" lies directly in the root directory, so its bracket shows "/". "/empty/Quiet" has
    // no track below it and still becomes a root, because roots come from the library folders and
    // not from the files.
    const FolderTreeBuilder::Tree tree =
        FolderTreeBuilder::build(files, {"/B/Music", "/data/Solo", "/A/Music", "/Music", "/empty/Quiet"});
    EXPECT_EQ(names(tree.roots), QStringList({"Music (B)", "Solo", "Music (A)", "Music (/)", "Quiet"}));
    EXPECT_EQ(tree.firstLibraryFolder, QString("/B/Music"));
    EXPECT_FALSE(tree.roots.back().children) << "a library folder without tracks has no disclosure";
    EXPECT_EQ(tree.roots.back().path, QString("/empty/Quiet"));
    EXPECT_FALSE(FolderTreeBuilder::build(files, {}).firstLibraryFolder);
}

TEST(FolderTreeBuilderTest, ChildrenSortByNumberAndWithoutCaseAndSubfoldersKeepPlainNames) {
    // Plain text order would put "Disc 10" before "Disc 2" and the lower-case "disc 1" last. The
    // two "Music" folders share a name too, but brackets are added to roots only.
    const QStringList files = {"/lib/Album/Disc 10/a.flac", "/lib/Album/Disc 2/b.flac",
                               "/lib/Album/disc 1/c.flac",  "/lib/beta/Music/d.flac",
                               "/lib/Alpha/Music/e.flac",   "/lib/Zulu/f.flac"};
    const FolderTreeBuilder::Tree tree = FolderTreeBuilder::build(files, {"/lib"});
    EXPECT_EQ(outline(tree.roots),
              QStringList({"lib /lib", "  Album /lib/Album", "    disc 1 /lib/Album/disc 1",
                           "    Disc 2 /lib/Album/Disc 2", "    Disc 10 /lib/Album/Disc 10",
                           "  Alpha /lib/Alpha", "    Music /lib/Alpha/Music", "  beta /lib/beta",
                           "    Music /lib/beta/Music", "  Zulu /lib/Zulu"}));
}

TEST(FolderTreeBuilderTest, ANestedLibraryFolderIsItsOwnRootAndPartOfTheOuterTree) {
    const QStringList files = {"/m/Rock/Live/a.flac", "/m/Rockabilly/b.flac", "/m/rock/c.flac"};
    // The root keeps its path as given, with the trailing slash, while its name drops it. The same
    // folder appears again inside "/m", there without the slash.
    const FolderTreeBuilder::Tree tree = FolderTreeBuilder::build(files, {"/m/Rock/", "/m"});
    EXPECT_EQ(outline(tree.roots),
              QStringList({"Rock /m/Rock/", "  Live /m/Rock/Live", "m /m", "  Rock /m/Rock",
                           "    Live /m/Rock/Live", "  rock /m/rock", "  Rockabilly /m/Rockabilly"}));
}

TEST(FolderTreeBuilderTest, EveryBuildGivesEveryNodeANewIdentity) {
    const QStringList files = {"/m/a/x.flac", "/m/b/y.flac"};
    const FolderTreeBuilder::Tree first = FolderTreeBuilder::build(files, {"/m"});
    const FolderTreeBuilder::Tree second = FolderTreeBuilder::build(files, {"/m"});
    QSet<QUuid> ids;
    // A std::function is used because the lambda calls itself, which it does through the captured
    // reference.
    std::function<void(const std::vector<FolderNode>&)> collect = [&](const std::vector<FolderNode>& nodes) {
        for (const FolderNode& n : nodes) {
            EXPECT_TRUE(n.isFolder);
            EXPECT_FALSE(n.trackId);
            ids.insert(n.id);
            if (n.children) {
                collect(*n.children);
            }
        }
    };
    collect(first.roots);
    collect(second.roots);
    // Each build makes three nodes: "m", "a" and "b". An id used twice, within one build or across
    // both, would leave fewer than six in the set.
    EXPECT_EQ(ids.size(), 6);
}

} // namespace
