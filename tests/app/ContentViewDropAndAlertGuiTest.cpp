/*
 * Tests two things a user meets in the player window: audio files dropped onto it, and the alert
 * about library folders that can no longer be reached. The drop test sends the drag events itself
 * and then polls, because the files are opened and played in the background. The alert test
 * records folders, deletes them and restores the bookmarks before it builds the window, so the
 * failures are already known at the first appearance.
 */
#include "PlayerWindowFixture.h"

#include "app/MainLayout.h"
#include "app/sidebar/Sidebar.h"
#include "app/sidebar/SidebarList.h"
#include "library/SecurityBookmarkManager.h"

#include <QAbstractButton>
#include <QDir>
#include <QDropEvent>
#include <QMessageBox>
#include <QMimeData>

#include <gtest/gtest.h>

namespace {

using namespace player_fixture;

// Adds nothing to the shared fixture; it gives these tests a suite name of their own.
class ContentViewDropAndAlertGuiTest : public PlayerWindowFixture {};

// A file drag moved onto a widget and dropped there; whether the drop was taken.
bool dropUrls(QWidget* target, const QList<QUrl>& urls) {
    QMimeData mime;
    mime.setUrls(urls);
    const QPoint at = target->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    // A target that refuses the drag would get no drop from the real system either, so the drop
    // event is not sent and the refusal is the result.
    if (!enter.isAccepted()) {
        return false;
    }
    QDropEvent drop(QPointF(at), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    return drop.isAccepted();
}

QStringList paths(const QList<Track>& tracks) {
    QStringList out;
    for (const Track& track : tracks) {
        out << track.filePath;
    }
    return out;
}

} // namespace

TEST_F(ContentViewDropAndAlertGuiTest, DroppedFilesOpenTogetherAsOutsideFiles) {
    MainWindow* window = this->window();
    MainLayout* layout = window->contentView()->mainLayout();
    QStringList files;
    for (const char* name : {"first", "second"}) {
        AudioFixtures::Spec spec;
        spec.tags = {{"TITLE", QString::fromLatin1(name)}};
        // A fixture that could not be made becomes an empty string, which the assertion catches
        // before the list is used by index.
        files << AudioFixtures::make(spec, dir.path(), QString::fromLatin1(name)).value_or(QString());
        ASSERT_FALSE(files.last().isEmpty());
    }
    // Not files: refused; files: taken at once, onto the sidebar too.
    EXPECT_FALSE(dropUrls(layout, {QUrl("https://example.org/a.flac")}));
    // The web address sits between two local files on purpose: it must neither spoil the drop nor
    // become a track, so the count below has to reach exactly 2.
    EXPECT_TRUE(dropUrls(
        layout->sidebar()->list()->viewport(),
        {QUrl::fromLocalFile(files[0]), QUrl("https://example.org/b.flac"), QUrl::fromLocalFile(files[1])}));
    ASSERT_TRUE(Polling::until([&] { return externalTracks->trackCount() == 2; }, 10000));
    // Sorted before comparing, so this check does not depend on the order in which the tracks were
    // added; the dropped order is checked on the queue further down.
    QStringList listed = paths(externalTracks->tracks());
    listed.sort();
    EXPECT_EQ(listed, files); // "first" before "second" by name as well
    for (const Track& track : externalTracks->tracks()) {
        // Outside files carry negative ids, which keeps them apart from library rows.
        EXPECT_LT(track.id, 0);
    }
    ASSERT_TRUE(Polling::until([&] { return player().playbackState() == PlaybackState::playing; }, 5000));
    EXPECT_EQ(player().currentTrack()->filePath, files[0]);
    EXPECT_EQ(paths(queue.queue()), files); // one request: both files queued, in the dropped order
    EXPECT_EQ(library.scalar("SELECT COUNT(*) FROM library_paths"), "1"); // nothing joins the library
}

TEST_F(ContentViewDropAndAlertGuiTest, LostFoldersRaiseOneAlertAtEachAppearance) {
    SecurityBookmarkManager bookmarks(preferences, dir.filePath("FolderBookmarks.json"));
    QStringList folders;
    // The second name holds markup characters: read as rich text, "<B>" would vanish from the
    // alert, so the path has to appear letter for letter.
    for (const char* name : {"Music A", "Music <B> & more"}) {
        folders << dir.filePath(QString::fromLatin1(name));
        ASSERT_TRUE(QDir().mkpath(folders.last()));
        ASSERT_TRUE(bookmarks.recordBookmark(folders.last()));
    }
    // The folders exist while they are recorded and are gone when the bookmarks are restored,
    // which is what makes both of them fail.
    for (const QString& folder : folders) {
        ASSERT_TRUE(QDir(folder).removeRecursively());
    }
    bookmarks.restoreAllBookmarks();
    ASSERT_EQ(bookmarks.failedBookmarkPaths().size(), 2);

    // The window gets this test's own bookmark manager in place of the fixture's service. The
    // manager is declared earlier, so it outlives the window that points to it.
    AppServices s = services();
    s.bookmarks = &bookmarks;
    MainWindow window(s);
    menus->install(&window);
    ContentView* view = window.contentView();
    // The same window appears twice: round 0 answers the alert with Dismiss and round 1 with Open
    // Settings.
    for (int appearance = 0; appearance < 2; ++appearance) {
        window.show();
        activate(window);
        ASSERT_EQ(view->face(), ContentView::Face::mainLayout);
        QMessageBox* alert = view->bookmarkAlert();
        ASSERT_TRUE(alert) << appearance;
        // Asking again while the alert is open reports true, and the count of message boxes below
        // shows that no second one was made.
        EXPECT_TRUE(view->showBookmarkAlert());
        EXPECT_EQ(alert->windowTitle(), "Library Folder Access Lost");
        // The paths in the manager's order, one per line, after the sentence's own line break.
        EXPECT_EQ(alert->text(), "Some library folders could not be accessed and need to be re-added:\n" +
                                     bookmarks.failedBookmarkPaths().join("\n"));
        // One line for the sentence and one for each of the two folders makes three.
        const QStringList lines = alert->text().split('\n');
        EXPECT_EQ(lines.size(), 3);
        EXPECT_TRUE(lines.contains(folders[0]) && lines.contains(folders[1]));
        EXPECT_EQ(alert->textFormat(), Qt::PlainText);
        QStringList buttons;
        for (QAbstractButton* button : alert->buttons()) {
            buttons << button->text();
        }
        EXPECT_EQ(buttons.size(), 2);
        EXPECT_TRUE(buttons.contains("Open Settings") && buttons.contains("Dismiss"));
        // One alert per appearance, however the window is redrawn.
        view->refreshLibraryEmpty();
        EXPECT_EQ(window.findChildren<QMessageBox*>().size(), 1);

        for (QAbstractButton* button : alert->buttons()) {
            if (button->text() == (appearance == 0 ? "Dismiss" : "Open Settings")) {
                button->click();
            }
        }
        // The alert goes away some time after the click, so its pointer is polled until it is
        // null. Once answered, asking for it again in the same appearance reports false.
        Polling::until([&] { return view->bookmarkAlert() == nullptr; }, 1000);
        EXPECT_FALSE(view->showBookmarkAlert());
        // The counter equals the round's index: still 0 after Dismiss, then 1 after Open Settings.
        EXPECT_EQ(settingsShown, appearance); // Dismiss only closes; Open Settings opens the settings
        if (appearance == 1) {
            EXPECT_EQ(settingsTab, SettingsTab::library); // the tab with the folders
        }
        EXPECT_EQ(bookmarks.failedBookmarkPaths().size(), 2); // the list stays
        // Hiding the window ends this appearance, so the show at the top of the loop counts as a
        // new one and raises the alert again.
        window.hide();
        QApplication::processEvents();
    }
}
