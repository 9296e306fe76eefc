/*
 * Runs the folder page against a test database and compares its tree, track table and header with
 * the expected paths. Tracks and library folders are written before showPage(), which builds the
 * page, shows it and waits for its first load. The tree and the track list load on their own time,
 * so every simulated click goes through clickRow(), which sends a real mouse event to the tree and
 * then calls waitForPage(). Later changes to the database reach the page only through a posted
 * notification.
 */
#include "views/library/FolderBrowserView.h"

#include "app/tables/TrackTableView.h"
#include "shared/NotificationCenter.h"
#include "shared/Notifications.h"
#include "support/QtPrinters.h"
#include "ui/EmptyStateView.h"
#include "views/library/FolderTreeModel.h"
#include "views/library/FolderTreeView.h"
#include "views/library/LibraryPageFixture.h"
#include "views/library/LibraryPageHeader.h"

#include <QLabel>
#include <QSplitter>
#include <QTest>

#include <gtest/gtest.h>

namespace {

class FolderBrowserViewGuiTest : public LibraryPageFixture {
protected:
    // Only database rows are made here, and the paths need not exist on disk. section('/', -1)
    // takes the last path component, so "/m/Rock/a.flac" gives "a.flac". A failed ASSERT leaves
    // this helper but not the calling test, which goes on with the failure recorded.
    void addFiles(const QStringList& paths) {
        for (const QString& path : paths) {
            AudioMetadata m = TestLibrary::metadata("x", path.section('/', -1));
            m.filePath = path;
            ASSERT_TRUE(library.addTrack(m)) << path.toStdString();
        }
    }
    // Library folders, the first added first (so listed last).
    void addLibraryFolders(const QStringList& folders) {
        // The dates only need to rise: for {"/data/Solo", "/Music"} the rows get 1 and 2, and the
        // page lists "/Music" first.
        double added = 1;
        for (const QString& folder : folders) {
            ASSERT_TRUE(library.db().insert("INSERT INTO library_paths (path, date_added) VALUES (?, ?)",
                                            {folder, added++}));
        }
    }
    std::unique_ptr<FolderBrowserView> showPage() {
        auto page = std::make_unique<FolderBrowserView>(services());
        page->resize(1000, 600);
        page->show();
        waitForPage(*page);
        return page;
    }
    void waitForPage(FolderBrowserView& page) {
        // The tree and the tracks of the selected folder have separate loading flags, and both
        // must be down. The short run afterwards lets events that are still queued reach the
        // widgets.
        EXPECT_TRUE(Polling::until([&] { return !page.isLoading() && !page.isLoadingTracks(); }));
        Polling::runFor(20);
    }
    static QStringList paths(const QList<Track>& tracks) {
        QStringList result;
        for (const Track& t : tracks) {
            result << t.filePath;
        }
        return result;
    }
    // An invalid parent, written {}, stands for the top level. The names come from the model and
    // not from the view, so children of a collapsed folder are listed too.
    static QStringList childNames(FolderTreeView* tree, const QModelIndex& parent) {
        QStringList names;
        for (int row = 0; row < tree->model()->rowCount(parent); ++row) {
            names << tree->model()->index(row, 0, parent).data().toString();
        }
        return names;
    }
    // The comparison respects case, which the test with both "Rock" and "rock" relies on. An
    // unknown name gives an invalid index, so callers can check isValid() before clicking.
    QModelIndex child(FolderTreeView* tree, const QModelIndex& parent, const QString& name) {
        for (int row = 0; row < tree->model()->rowCount(parent); ++row) {
            const QModelIndex index = tree->model()->index(row, 0, parent);
            if (index.data().toString() == name) {
                return index;
            }
        }
        return {};
    }
    void clickRow(FolderBrowserView& page, const QModelIndex& index) {
        // The row has to be on screen: a folder below a collapsed parent has an empty rectangle,
        // so tests expand the parent first. The click lands ten pixels inside the right edge, away
        // from the chevron, which reacts differently.
        const QRect row = page.tree()->visualRect(index);
        QTest::mouseClick(page.tree()->viewport(), Qt::LeftButton, {},
                          QPoint(row.right() - 10, row.center().y()));
        waitForPage(page);
    }
};

TEST_F(FolderBrowserViewGuiTest, RootsAreTheLibraryFoldersNewestFirstAndTheFirstIsSelected) {
    addFiles({"/A/Music/Disc 10/a.flac", "/A/Music/Disc 2/b.flac", "/B/Music/c.flac", "/Music/d.flac",
              "/data/Solo/e.flac"});
    // Added in this order the folders get the dates 1 to 4, so the page lists them in reverse.
    // Three of them end in "Music" and need their parent in brackets, while "Solo" is unique and
    // stays plain.
    addLibraryFolders({"/data/Solo", "/Music", "/B/Music", "/A/Music"});
    auto page = showPage();
    FolderTreeView* tree = page->tree();
    EXPECT_EQ(childNames(tree, {}), QStringList({"Music (A)", "Music (B)", "Music (/)", "Solo"}));
    EXPECT_EQ(page->selectedFolder(), QString("/A/Music"));
    // The tracks stand in the text order of their paths, where "Disc 10" comes before "Disc 2".
    // The folder names in the tree, checked below, sort by number instead.
    EXPECT_EQ(paths(page->tracks()), QStringList({"/A/Music/Disc 10/a.flac", "/A/Music/Disc 2/b.flac"}));
    EXPECT_EQ(page->header()->countLabel()->text(), "2 tracks");
    const QModelIndex first = tree->model()->index(0, 0);
    EXPECT_EQ(childNames(tree, first), QStringList({"Disc 2", "Disc 10"}));
    EXPECT_EQ(tree->disclosureLabel(first), "Expand Music (A)");
    EXPECT_TRUE(tree->disclosureLabel(tree->model()->index(3, 0)).isEmpty()) << "no subfolders, no chevron";
    EXPECT_GE(page->splitter()->sizes().first(), FolderBrowserView::treeMinimumWidth);
    EXPECT_FALSE(page->emptyState()->isVisible());
}

TEST_F(FolderBrowserViewGuiTest, AFolderListsExactlyTheTracksBelowIt) {
    // Each folder has a neighbour that careless matching would let in. In an SQL LIKE pattern "%"
    // and "_" are wildcards, so "100%" would also catch "100x" and "a_b" would catch "axb", and a
    // backslash taken as an escape would turn "a\b" into "ab". "Rockabilly" shares only a prefix
    // with "Rock", and "rock" differs only in case.
    addFiles({"/m/Rock/a.flac", "/m/Rock/Live/b.flac", "/m/rock/c.flac", "/m/Rockabilly/d.flac",
              "/m/100%/e.flac", "/m/100x/f.flac", "/m/a_b/g.flac", "/m/axb/h.flac", "/m/a\\b/i.flac",
              "/m/ab/j.flac"});
    addLibraryFolders({"/m"});
    auto page = showPage();
    const QModelIndex root = page->tree()->model()->index(0, 0);
    EXPECT_EQ(page->tracks().size(), 10);
    // Under "Rock" the file in "Live" comes first, because whole paths are compared with case and
    // "L" sorts before "a".
    const std::pair<QString, QStringList> cases[] = {
        {"Rock", {"/m/Rock/Live/b.flac", "/m/Rock/a.flac"}},
        {"rock", {"/m/rock/c.flac"}},
        {"100%", {"/m/100%/e.flac"}},
        {"a_b", {"/m/a_b/g.flac"}},
        {"a\\b", {"/m/a\\b/i.flac"}},
    };
    // The subfolder rows get a place on screen only once the root is open, and clickRow() needs
    // that place.
    page->tree()->expand(root);
    for (const auto& [name, expected] : cases) {
        const QModelIndex folder = child(page->tree(), root, name);
        ASSERT_TRUE(folder.isValid()) << name.toStdString();
        clickRow(*page, folder);
        EXPECT_EQ(page->selectedFolder(), "/m/" + name);
        EXPECT_EQ(paths(page->tracks()), expected) << name.toStdString();
        EXPECT_EQ(paths(page->table()->displayedTracks()), expected) << name.toStdString();
    }
}

TEST_F(FolderBrowserViewGuiTest, AClickSelectsAndExpandsAndOnlyTheChevronCollapses) {
    addFiles({"/m/A/One/a.flac", "/m/B/b.flac"});
    addLibraryFolders({"/m"});
    auto page = showPage();
    FolderTreeView* tree = page->tree();
    const QModelIndex root = tree->model()->index(0, 0);
    // The root is already selected after loading, so this click shows that expanding does not
    // depend on a change of selection.
    clickRow(*page, root);
    EXPECT_TRUE(tree->isExpanded(root));
    clickRow(*page, root);
    EXPECT_TRUE(tree->isExpanded(root)) << "a second click keeps it open";
    const QModelIndex a = child(tree, root, "A");
    clickRow(*page, a);
    EXPECT_EQ(page->selectedFolder(), QString("/m/A"));
    EXPECT_TRUE(tree->isExpanded(a));
    EXPECT_EQ(tree->disclosureLabel(a), "Collapse A");
    EXPECT_GT(tree->visualRect(child(tree, a, "One")).left(), tree->visualRect(a).left()) << "indented";

    // The root is closed while the selected folder A lies below it. Its row disappears from view,
    // yet the page has to stay on "/m/A".
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->chevronRect(root).center());
    waitForPage(*page);
    EXPECT_FALSE(tree->isExpanded(root));
    EXPECT_EQ(page->selectedFolder(), QString("/m/A")) << "the chevron leaves the selection";
    EXPECT_EQ(tree->disclosureLabel(root), "Expand m");
}

TEST_F(FolderBrowserViewGuiTest, ARebuildKeepsTheSelectionAndReadsItsTracksAgain) {
    addFiles({"/m/A/a1.flac", "/m/A/a2.flac", "/m/B/b.flac"});
    addLibraryFolders({"/m"});
    auto page = showPage();
    page->tree()->expand(page->tree()->model()->index(0, 0));
    clickRow(*page, child(page->tree(), page->tree()->model()->index(0, 0), "A"));
    ASSERT_EQ(paths(page->tracks()), QStringList({"/m/A/a1.flac", "/m/A/a2.flac"}));

    // A rescan removed a file and found another.
    ASSERT_TRUE(library.db().execute("DELETE FROM tracks WHERE file_path = '/m/A/a2.flac'"));
    // Both changes go straight into the database, so the page still shows the old list until the
    // notification below is posted.
    addFiles({"/m/A/a3.flac"});
    NotificationCenter::defaultCenter().post(Notifications::libraryDidUpdate);
    // Waiting for the new file first proves that a reload has delivered its result. Right after
    // the post the loading flags might still be down, and waitForPage() alone could return too
    // early.
    ASSERT_TRUE(Polling::until([&] { return paths(page->tracks()).contains("/m/A/a3.flac"); }));
    waitForPage(*page);
    EXPECT_EQ(page->selectedFolder(), QString("/m/A"));
    EXPECT_EQ(paths(page->table()->displayedTracks()), QStringList({"/m/A/a1.flac", "/m/A/a3.flac"}));
    EXPECT_FALSE(page->tree()->isExpanded(page->tree()->model()->index(0, 0)))
        << "a new tree starts collapsed";
}

TEST_F(FolderBrowserViewGuiTest, WithoutLibraryFoldersTheEmptyStateShows) {
    // A track is present but no library folder is, so the empty state has to follow the folders
    // and not the tracks.
    addFiles({"/m/a.flac"});
    auto page = showPage();
    EXPECT_TRUE(page->emptyState()->isVisible());
    EXPECT_EQ(page->emptyState()->heading(), "No Folders Configured");
    EXPECT_FALSE(page->selectedFolder());
    EXPECT_EQ(page->header()->countLabel()->text(), "0 tracks");
}

} // namespace
