/*
 * Tests the page that lists files opened from outside the library, from the stored rows through
 * the manager to the page. One table holds the files and a second holds their place in the list,
 * so a file can leave the list and still be stored while the play queue needs it. Tests write rows
 * straight to the database, have the manager read them, and then check the page, both tables and
 * the queue. The library's own tables are dumped before and after changes to show that they stay
 * the same.
 */
#include "views/library/RecentlyOpenedView.h"

#include "app/tables/TrackTableView.h"
#include "database/ExternalTrackDAO.h"
#include "library/ExternalTrackManager.h"
#include "playback/QueueTrackLoader.h"
#include "support/QtPrinters.h"
#include "ui/EmptyStateView.h"
#include "views/library/CoverPageHeader.h"
#include "views/library/LibraryPageFixture.h"

#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

class RecentlyOpenedViewGuiTest : public LibraryPageFixture {
protected:
    // Made at the first call and then shared by the page and the test. A test can therefore
    // prepare the tables and the queue first and have the manager meet them as it would at a
    // start.
    ExternalTrackManager& manager() {
        if (!external) {
            external = std::make_unique<ExternalTrackManager>(
                ExternalTrackManager::Dependencies{library.db(), queue, player()});
        }
        return *external;
    }
    std::unique_ptr<RecentlyOpenedView> showPage() {
        AppServices s = services();
        // The page must get the same manager the test uses, or reloads and counts made through
        // manager() would say nothing about the page.
        s.externalTracks = &manager();
        auto page = std::make_unique<RecentlyOpenedView>(s);
        page->resize(900, 600);
        page->show();
        return page;
    }
    // An opened file, stored as the import stores it.
    void open(const QString& name, double seconds = 10, std::optional<QString> path = std::nullopt) {
        AudioMetadata m = TestLibrary::metadata(name, name);
        // The default path is only a stored string. A test that plays the file has to pass the
        // path of a real one, as the clear test does with sourceFile.
        m.filePath = path.value_or("/elsewhere/" + name + ".flac");
        m.duration = seconds;
        ASSERT_TRUE(ExternalTrackDAO(library.db()).addExternalTrack(m));
    }
    // open() writes past the manager, which learns of the new rows only when it is told to read
    // them again.
    void reload() {
        manager().reloadTracks();
        Polling::runFor(10);
    }
    // Each pass first waits for the work on the import queue, then compares the manager's list,
    // which may change only once events have run. False means the count was never reached in time.
    bool waitForCount(int count) {
        return Polling::until([&] {
            manager().importQueue().sync([] {});
            return manager().tracks().size() == count;
        });
    }
    // Stored files first, listed files second: "2 0" is two files kept although the list is empty.
    QString rowCounts() {
        return library.sqlite3("SELECT (SELECT COUNT(*) FROM external_tracks) || ' ' || "
                               "(SELECT COUNT(*) FROM external_playlist_tracks)");
    }
    // The library's own tables, which nothing on this page may touch.
    QString libraryRows() {
        // Ordering by rowid makes the text repeatable, so two dumps are equal when no row was
        // added, removed or altered between them.
        QString dump;
        for (const char* table : {"tracks", "albums", "artists", "genres", "composers", "playlists",
                                  "playlist_tracks", "play_history"}) {
            dump += library.sqlite3(QString("SELECT * FROM %1 ORDER BY rowid").arg(table)) + "\n";
        }
        return dump;
    }
    // Finds the button by its role, so the tests do not depend on its wording. Null means the box
    // has no such button.
    QAbstractButton* destructive(QMessageBox* box) {
        for (QAbstractButton* b : box->buttons()) {
            if (box->buttonRole(b) == QMessageBox::DestructiveRole) {
                return b;
            }
        }
        return nullptr;
    }
    // The manager was built on the fixture's database, queue and player, so it has to go before
    // the fixture takes those down.
    void TearDown() override {
        external.reset();
        LibraryPageFixture::TearDown();
    }

    std::unique_ptr<ExternalTrackManager> external;
};

TEST_F(RecentlyOpenedViewGuiTest, TheHeaderAndEmptyStateFollowTheList) {
    auto page = showPage();
    EXPECT_EQ(page->header()->infoLabel()->text(), "0 songs");
    EXPECT_TRUE(page->emptyState()->isVisible());
    EXPECT_EQ(page->emptyState()->heading(), "No files opened yet");
    EXPECT_FALSE(page->playAllButton()->isVisible());
    EXPECT_FALSE(page->clearButton()->isVisible());

    open("song", 187);
    reload();
    // 187 seconds is 3 minutes and 7 seconds, and a single file takes the singular word.
    EXPECT_EQ(page->header()->infoLabel()->text(), "1 song \u2022 3:07");
    EXPECT_TRUE(page->table()->isVisible());
    EXPECT_TRUE(page->clearButton()->isVisible());
    EXPECT_EQ(page->table()->config().removeFromPlaylistLabel, "Remove from Recently Opened");
}

TEST_F(RecentlyOpenedViewGuiTest, RemovingARowDeletesItsRowsByTheStoresOwnId) {
    addTrack("library song"); // a library row whose id the outside id -1 would name
    open("one");
    open("two");
    auto page = showPage();
    reload();
    const QString library_ = libraryRows();
    ASSERT_EQ(page->tracks().size(), 2);
    // Calls the table's remove action with the id the page shows, as the table would for a chosen
    // row.
    page->table()->config().onRemoveFromPlaylist({page->tracks().first().id});
    ASSERT_TRUE(waitForCount(1));
    EXPECT_EQ(page->tracks().first().title, "two");
    // Nothing in the queue holds the removed file, so both its stored row and its place in the
    // list are gone.
    EXPECT_EQ(rowCounts(), "1 1");
    EXPECT_EQ(libraryRows(), library_);
}

// Rejecting the question must change nothing. Accepting it empties the list, but both files were
// queued by play all, so their stored rows stay and playback goes on.
TEST_F(RecentlyOpenedViewGuiTest, ClearAsksFirstAndKeepsWhatThePlayQueueHolds) {
    open("playing", 10, sourceFile);
    open("other");
    auto page = showPage();
    reload();
    const QString libraryBefore = libraryRows();
    page->playAll();
    settle();
    ASSERT_EQ(player().playbackState(), PlaybackState::playing);

    QMessageBox* alert = page->requestClear();
    EXPECT_EQ(alert->windowTitle(), "Clear Recently Opened");
    EXPECT_EQ(alert->text(), "Are you sure you want to clear all recently opened files?");
    alert->reject();
    // Leaves time for a removal started by mistake to show in the counts.
    Polling::runFor(20);
    EXPECT_EQ(rowCounts(), "2 2");

    alert = page->requestClear();
    destructive(alert)->click();
    ASSERT_TRUE(waitForCount(0));
    EXPECT_TRUE(page->emptyState()->isVisible());
    EXPECT_EQ(player().playbackState(), PlaybackState::playing);
    EXPECT_EQ(rowCounts(), "2 0") << "the queued files keep their stored rows";
    EXPECT_EQ(libraryRows(), libraryBefore);

    // The saved queue comes back at the next start, and what it no longer holds goes then.
    queue.savePendingChanges();
    // A second queue manager on the same preferences stands for the next start. It turns the saved
    // ids back into tracks through the loader, which works only because the stored rows outlived
    // the clearing.
    QueueManager restored(preferences, [this](const QList<std::int64_t>& ids) {
        return QueueTrackLoader::load(library.db(), ids);
    });
    EXPECT_EQ(restored.queue().size(), 2);
    EXPECT_EQ(restored.queue().first().title, "playing");
}

TEST_F(RecentlyOpenedViewGuiTest, AtTheNextStartUnlistedFilesTheQueueDoesNotHoldGo) {
    open("gone");
    open("queued");
    const QList<Track> listed = ExternalTrackDAO(library.db()).getAllExternalTracks();
    // The queue has to be filled before the manager exists, because the manager decides when it is
    // made which unlisted files are still needed.
    queue.setQueue({listed.at(1)}, 0);
    ASSERT_TRUE(library.db().execute("DELETE FROM external_playlist_tracks"));
    manager().importQueue().sync([] {}); // the manager is made here, as at a start
    EXPECT_EQ(library.sqlite3("SELECT group_concat(title) FROM external_tracks"), "queued");
}

} // namespace
