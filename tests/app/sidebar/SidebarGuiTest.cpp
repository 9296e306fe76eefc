/*
 * Drives the sidebar of a real main window through its rows, menus, alerts and drops, and checks
 * the result in three places: the list, the window's selection and the database. A change is
 * written to the library, a notice is posted, and the sidebar reads its playlists again, so tests
 * that write through the DAO post that notice themselves. With a playlist service the writes run
 * on its queue, and the tests poll for the result instead of reading it at once. Alerts stay open
 * without blocking, so a test fetches them from the sidebar's commands and presses their buttons.
 */
#include "../WindowFixture.h"

#include "app/MainLayout.h"
#include "app/sidebar/PlaylistNameAlert.h"
#include "app/sidebar/Sidebar.h"
#include "app/sidebar/SidebarList.h"
#include "app/sidebar/SidebarPlaylistCommands.h"
#include "database/PlaylistDAO.h"
#include "database/TrackDAO.h"
#include "playlists/PlaylistManager.h"
#include "playlists/UndoRedoManager.h"
#include "playlists/views/SmartPlaylistEditorView.h"
#include "shared/FilePathCodec.h"
#include "shared/NotificationCenter.h"
#include "shared/Notifications.h"
#include "support/HeldWriteTransaction.h"
#include "support/QtPrinters.h"
#include "ui/Symbols.h"
#include "ui/filechooser/FileChooserDialog.h"
#include "ui/filechooser/FolderEntryModel.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include "ui/Toast.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>

namespace {

using Kind = SidebarItem::Kind;

// A window on its main layout over a library with a folder of its own.
struct SidebarWindow {
    // Declared first so that it is destroyed last: the service and the window below both use its
    // library.
    WindowFixture f;
    // Only with WithPlaylistService: the program's playlist service, whose queue the sidebar writes on.
    UndoRedoManager undo;
    // Stands before the window, so the window is destroyed while the service it was given still
    // exists. Null with the other constructor.
    std::unique_ptr<PlaylistManager> service;
    std::unique_ptr<MainWindow> window;
    ContentView* view = nullptr;
    Sidebar* sidebar = nullptr;
    SidebarList* list = nullptr;
    QList<std::int64_t> tracks;

    // An empty tag type that picks the constructor with the service, so the choice can't be
    // confused with a track count.
    struct WithPlaylistService {};
    explicit SidebarWindow(WithPlaylistService)
        : service(std::make_unique<PlaylistManager>(f.library.db(), undo)) {
        // The folder row has to be stored before the window is made, because a library without one
        // would not open on the main layout.
        addLibraryFolder();
        AppServices services = f.services();
        services.playlists = service.get();
        open(std::make_unique<MainWindow>(services));
    }
    explicit SidebarWindow(int trackCount = 0) {
        for (int i = 0; i < trackCount; ++i) {
            // Track 0 gets "0" and "t0", track 1 gets "1" and "t1", and so on. The ids are kept in
            // the order of insertion.
            tracks << f.library.addTrack(QString::number(i), QStringLiteral("t%1").arg(i));
        }
        addLibraryFolder();
        open(f.window());
    }
    void addLibraryFolder() {
        f.library.db().insert("INSERT INTO library_paths (path, date_added) VALUES (?, 0)",
                              {f.dir.filePath("music")});
    }
    void open(std::unique_ptr<MainWindow> made) {
        window = std::move(made);
        // A window from the fixture is already visible, and showing it again changes nothing. The
        // one made with the service is shown here for the first time.
        window->show();
        QApplication::processEvents();
        view = window->contentView();
        // The sidebar pointers below depend on this face. EXPECT is used so that the message
        // appears even though the helper goes on.
        EXPECT_EQ(view->face(), ContentView::Face::mainLayout);
        sidebar = view->mainLayout()->sidebar();
        list = sidebar->list();
    }

    // Stores the playlist directly and then posts the notice that makes the sidebar read its
    // playlists again. Callers look up the new row straight after this returns.
    std::int64_t playlist(const QString& name, bool smart = false) {
        Playlist p;
        p.name = name;
        p.isSmartPlaylist = smart;
        const std::int64_t id = PlaylistDAO(f.library.db()).createPlaylist(p);
        NotificationCenter::defaultCenter().post(Notifications::playlistsChanged);
        return id;
    }
    QString entries(std::int64_t id) {
        // The inner query sorts by position before the ids are joined, giving for example "5,6,2".
        // Joining no rows gives NULL, which COALESCE turns into an empty string.
        return f.library.scalar(
            "SELECT COALESCE(group_concat(track_id, ','), '') FROM (SELECT track_id FROM playlist_tracks "
            "WHERE playlist_id = ? ORDER BY position)",
            {id});
    }
    QString storedCount(std::int64_t id) {
        // Reads the count kept in the playlist's own row, which is stored apart from the entries
        // and could drift from them.
        return f.library.scalar("SELECT track_count FROM playlists WHERE id = ?", {id});
    }
    // In the viewport's coordinates, which is what the mouse and drag events below need. The
    // playlist must have a row.
    QPoint centre(std::int64_t id) { return list->visualItemRect(list->rowForPlaylist(id)).center(); }

    // A plain-text drag moved onto a playlist row and dropped; whether the row took the drop.
    bool dropText(std::int64_t id, const QString& text) {
        QMimeData mime;
        mime.setText(text);
        const QPoint at = centre(id);
        // Drag events go to the viewport, since that is the widget of an item view that receives
        // them.
        QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(list->viewport(), &enter);
        QDragMoveEvent move(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(list->viewport(), &move);
        // Read between the move and the drop, because the highlight must be gone once the drag has
        // ended.
        highlightedDuringDrag = list->dropTargetPlaylistId();
        // A target that refuses the move gets a leave and no drop, as in a real drag.
        if (!move.isAccepted()) {
            QDragLeaveEvent leave;
            QApplication::sendEvent(list->viewport(), &leave);
            return false;
        }
        QDropEvent drop(QPointF(at), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(list->viewport(), &drop);
        return drop.isAccepted();
    }
    // The row marked during the latest dropText(), or nothing if none was.
    std::optional<std::int64_t> highlightedDuringDrag;
};

// Counts the notices of one name, with their "playlistId".
struct Notices {
    // The observer is registered under this object. The handler also captures this, so a Notices
    // has to stay where it was made; the QObject member already rules out copying.
    QObject owner;
    QList<qint64> playlistIds;
    int count = 0;
    explicit Notices(const QString& name) {
        NotificationCenter::defaultCenter().addObserver(&owner, name, [this](const Notification& n) {
            ++count;
            // A notice without the key is recorded as 0, so the list keeps one entry per notice.
            playlistIds << n.userInfo.value("playlistId").toLongLong();
        });
    }
};

QStringList rowTexts(SidebarList* list, int from) {
    QStringList texts;
    for (int i = from; i < list->count(); ++i) {
        texts << list->item(i)->text();
    }
    return texts;
}

void mouseMove(QWidget* widget, const QPoint& at) {
    // A move with no button held. Qt discards such an event for a widget that doesn't track the
    // mouse, so the hover tests also depend on the viewport having tracking on.
    QMouseEvent move(QEvent::MouseMove, QPointF(at), widget->mapToGlobal(QPointF(at)), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &move);
}

} // namespace

TEST(SidebarGuiTest, SectionsFixedRowsAndPlaylistsInByteOrder) {
    SidebarWindow w;
    EXPECT_EQ(w.list->headers(), (QStringList{"Library", "Discover", "Tools", "Playlists"}));
    struct Row {
        Kind kind;
        const char* title;
        const char* symbol;
    };
    // Each row is looked up by kind and then made current, which must set the window's selection
    // to the same kind. Songs is left out here and used in the hover test.
    const Row rows[] = {
        {Kind::home, "Home", "house.fill"},
        {Kind::artists, "Artists", "person.2.fill"},
        {Kind::columnBrowser, "Browser", "rectangle.split.3x1"},
        {Kind::favorites, "Liked Songs", "heart.fill"},
        {Kind::stats, "Statistics", "chart.bar.fill"},
        {Kind::recentlyOpened, "Recently Opened", "arrow.down.doc"},
        {Kind::scripts, "Scripts", "applescript"},
    };
    for (const Row& row : rows) {
        QListWidgetItem* item = w.list->rowFor(row.kind);
        ASSERT_TRUE(item) << row.title;
        EXPECT_EQ(item->text(), row.title);
        EXPECT_EQ(item->data(SidebarList::symbolRole).toString(), row.symbol);
        w.list->setCurrentItem(item);
        EXPECT_EQ(w.view->selection(), SidebarItem(row.kind)) << row.title;
    }
    EXPECT_FALSE(w.list->rowFor(Kind::search));

    // Upper case before lower case; outside text shown as it is; the smart one has its own symbol.
    const std::int64_t abc = w.playlist("abc");
    w.playlist("Zed");
    const std::int64_t smart = w.playlist("<b>R&B</b>", true);
    // Scripts is the last fixed row and the Playlists header follows it, so the first playlist is
    // two rows further down.
    const int first = w.list->row(w.list->rowFor(Kind::scripts)) + 2;
    // Byte order puts "<" (0x3C) before "Z" (0x5A) before "a" (0x61). An order that ignores case
    // would put abc before Zed.
    EXPECT_EQ(rowTexts(w.list, first), (QStringList{"<b>R&B</b>", "Zed", "abc"}));
    EXPECT_EQ(w.list->rowForPlaylist(smart)->data(SidebarList::symbolRole).toString(), "gearshape.2");
    EXPECT_EQ(w.list->rowForPlaylist(abc)->data(SidebarList::symbolRole).toString(), "music.note.list");

    // The window's selection shows on the row, and a renamed playlist stays selected.
    w.list->setCurrentItem(w.list->rowForPlaylist(abc));
    ASSERT_TRUE(w.view->selection()->playlistValue());
    EXPECT_EQ(w.view->selection()->playlistValue()->id, abc);
    // The new name also moves the row, from after "Zed" to before it. The selection has to follow
    // the id, as neither the old name nor the old row number would find it.
    ASSERT_TRUE(PlaylistDAO(w.f.library.db()).renamePlaylist(abc, "Abc"));
    NotificationCenter::defaultCenter().post(Notifications::playlistsChanged);
    EXPECT_EQ(w.list->currentItem(), w.list->rowForPlaylist(abc));
    EXPECT_EQ(w.list->currentItem()->text(), "Abc");
}

TEST(SidebarGuiTest, TheRadioSectionComesWithAScanThatBringsMatchingGenres) {
    SidebarWindow w;
    const QString folder = w.f.dir.filePath("jazz");
    QDir().mkpath(folder);
    AudioFixtures::Spec spec;
    spec.tags = {{"TITLE", "So What"}, {"ARTIST", "Quintet"}, {"GENRE", "Jazz Fusion"}};
    ASSERT_TRUE(AudioFixtures::make(spec, folder, "so-what"));
    // A file on disk alone must not bring the section; only a scan may. The wait gives a mistaken
    // refresh time to show itself.
    Polling::runFor(100);
    EXPECT_FALSE(w.list->headers().contains("Radio"));

    // The status row follows the scanner: on while it scans, gone when it stops.
    QList<std::pair<bool, bool>> seen; // scanning, row shown
    QObject::connect(w.f.scanner.get(), &MediaScannerManager::scanningChanged, w.list, [&](bool scanning) {
        // The row is read inside the signal, so it must already have changed when this later
        // connection runs. isHidden() looks at the row's own flag and not at whether its window is
        // visible.
        seen.append({scanning, !w.sidebar->scanStatusRow()->isHidden()});
    });
    w.f.scanner->addLibraryPath(folder);
    ASSERT_TRUE(Polling::until([&] { return w.list->headers().contains("Radio"); }, 20000));
    w.f.scanner->waitForScans();
    // Lets notices and signals that are still queued arrive before the last state is read.
    Polling::runFor(50);
    ASSERT_FALSE(seen.isEmpty());
    EXPECT_EQ(seen.first(), std::make_pair(true, true));
    EXPECT_EQ(seen.last(), std::make_pair(false, false));
    EXPECT_TRUE(w.sidebar->scanStatusRow()->isHidden());

    EXPECT_EQ(w.list->headers().last(), "Radio");
    // The file's genre is "Jazz Fusion", so the jazz station matches on part of the genre, and no
    // other station may appear.
    ASSERT_EQ(w.sidebar->availableStations().size(), 1);
    QListWidgetItem* station = w.list->rowForStation("jazz");
    ASSERT_TRUE(station);
    EXPECT_EQ(station->text(), "Jazz Radio");
    EXPECT_EQ(station->data(SidebarList::symbolRole).toString(), "pianokeys");
    w.list->setCurrentItem(station);
    ASSERT_TRUE(w.view->selection()->radioValue());
    EXPECT_EQ(w.view->selection()->radioValue()->id, "jazz");
}

TEST(SidebarGuiTest, TheDeleteButtonShowsOnTheHoveredPlaylistRowOnly) {
    SidebarWindow w;
    const std::int64_t first = w.playlist("First");
    const std::int64_t second = w.playlist("Second");
    QToolButton* remove = w.list->deleteButton();
    EXPECT_EQ(Symbols::symbolName(remove), "xmark.circle.fill");
    EXPECT_TRUE(remove->isHidden());

    struct Step {
        const char* what;
        // A function, so the position is worked out when the step runs and not when the table is
        // built.
        std::function<QPoint()> at; // none: the pointer leaves the list
        std::optional<std::int64_t> hovered;
    };
    const Step steps[] = {
        {"over the first row", [&] { return w.centre(first); }, first},
        {"over the second row", [&] { return w.centre(second); }, second},
        {"over a fixed row", [&] { return w.list->visualItemRect(w.list->rowFor(Kind::songs)).center(); },
         std::nullopt},
        {"back over the first", [&] { return w.centre(first); }, first},
        {"out of the list", nullptr, std::nullopt},
    };
    for (const Step& step : steps) {
        if (step.at) {
            mouseMove(w.list->viewport(), step.at());
        } else {
            // The leave goes to the list itself, while the moves go to its viewport.
            QEvent leave(QEvent::Leave);
            QApplication::sendEvent(w.list, &leave);
        }
        EXPECT_EQ(w.list->hoveredPlaylistId(), step.hovered) << step.what;
        EXPECT_EQ(!remove->isHidden(), step.hovered.has_value()) << step.what;
        if (step.hovered) {
            // Being visible is not enough: the button has to sit on the hovered row, so its centre
            // is tested against that row's rectangle.
            EXPECT_TRUE(w.list->visualItemRect(w.list->rowForPlaylist(*step.hovered))
                            .contains(remove->geometry().center()))
                << step.what;
        }
    }

    // The button asks before anything goes.
    mouseMove(w.list->viewport(), w.centre(second));
    remove->click();
    QMessageBox* alert = w.sidebar->commands().messageAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->text(), "Are you sure you want to delete \"Second\"? This cannot be undone.");
    EXPECT_EQ(alert->textFormat(), Qt::PlainText);
    // While the question is open the playlist must still be stored.
    EXPECT_TRUE(PlaylistDAO(w.f.library.db()).getPlaylist(second));
    alert->reject();
}

TEST(SidebarGuiTest, NewPlaylistIsTrimmedStoredAndSelected) {
    SidebarWindow w;
    struct Case {
        QString text;
        bool enabled;
    };
    // Spaces, tabs and a no-break space (0x00A0) count as blank and keep Create off. A line feed
    // does not count as blank, so "\n" turns it on.
    const Case cases[] = {
        {"", false},  {"   ", false}, {"\t \t", false}, {QString(QChar(0x00A0)), false},
        {"\n", true}, {" a ", true},
    };
    w.sidebar->commands().requestNewPlaylist();
    PlaylistNameAlert* alert = w.sidebar->commands().nameAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->windowTitle(), "New Playlist");
    EXPECT_EQ(alert->messageLabel()->text(), "Enter a name for your new playlist");
    EXPECT_EQ(alert->nameField()->placeholderText(), "Playlist name");
    EXPECT_EQ(alert->confirmButton()->text(), "Create");
    for (const Case& c : cases) {
        alert->nameField()->setText(c.text);
        EXPECT_EQ(alert->confirmButton()->isEnabled(), c.enabled) << c.text.toStdString();
    }
    // Cancel forgets the name: the next alert starts empty.
    alert->cancelButton()->click();
    // Gives the cancelled alert time to close, so that nameAlert() then returns the new one.
    Polling::runFor(20);
    w.sidebar->commands().requestNewPlaylist();
    alert = w.sidebar->commands().nameAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->nameField()->text(), "");

    // Observed only from here, so the single notice expected below belongs to this creation.
    Notices changed(Notifications::playlistsChanged);
    alert->nameField()->setText("  Mix  ");
    alert->confirmButton()->click();
    Polling::runFor(20);
    // "  Mix  " must be stored as "Mix". The same id then has to appear in the selection, the
    // window title and the current row.
    const QList<Playlist> stored = PlaylistDAO(w.f.library.db()).getAllPlaylists();
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored.first().name, "Mix");
    EXPECT_FALSE(stored.first().isSmartPlaylist);
    EXPECT_EQ(changed.count, 1);
    ASSERT_TRUE(w.view->selection()->playlistValue());
    EXPECT_EQ(w.view->selection()->playlistValue()->id, stored.first().id);
    EXPECT_EQ(w.window->windowTitle(), "Mix");
    EXPECT_EQ(w.list->currentItem(), w.list->rowForPlaylist(stored.first().id));

    // A second playlist of the same name is a playlist of its own.
    w.sidebar->commands().createPlaylist("Mix");
    EXPECT_EQ(PlaylistDAO(w.f.library.db()).getAllPlaylists().size(), 2);
}

// With the program's playlist service the sidebar writes on its queue: while an import's transaction
// holds the database the window goes on, and the new or renamed playlist is selected and shown once
// it is written.
TEST(SidebarGuiTest, NewAndRenamedPlaylistsAreShownOnceWrittenWithoutTheWindowWaiting) {
    SidebarWindow w(SidebarWindow::WithPlaylistService{});
    // Returns a copy, so a caller doesn't keep a pointer into a selection that changes under it.
    // Empty when nothing or something other than a playlist is selected.
    const auto shown = [&]() -> std::optional<Playlist> {
        const Playlist* playlist = w.view->selection() ? w.view->selection()->playlistValue() : nullptr;
        return playlist ? std::optional(*playlist) : std::nullopt;
    };
    // A failed ASSERT leaves only this lambda, so the checks after each call are what show that
    // the name really went through.
    const auto confirmName = [&](const QString& name) {
        PlaylistNameAlert* alert = w.sidebar->commands().nameAlert();
        ASSERT_TRUE(alert);
        alert->nameField()->setText(name);
        alert->confirmButton()->click();
    };
    // Keeps the database's write lock, so the new playlist can't be stored until it is released.
    auto held = std::make_unique<HeldWriteTransaction>(w.f.library.db());
    w.sidebar->commands().requestNewPlaylist();
    confirmName(" Road Trip ");
    // Long enough for a selection made too early to show up, while the write still waits.
    Polling::runFor(100);
    EXPECT_FALSE(shown()) << "selected before it was written";
    EXPECT_TRUE(held->releaseAndCommit()) << "the window waited for the database";
    held.reset();
    // Only now can the queued write finish, and the selection comes back to the window later, so
    // it is polled.
    ASSERT_TRUE(Polling::until([&] { return shown().has_value(); }));
    // Looks for the trimmed name, so the spaces around " Road Trip " must be gone before it is
    // stored.
    const std::int64_t id = w.f.library.scalar("SELECT id FROM playlists WHERE name = 'Road Trip'").toLongLong();
    EXPECT_EQ(shown()->id, id);
    EXPECT_EQ(shown()->name, "Road Trip");
    EXPECT_EQ(w.window->windowTitle(), "Road Trip");
    ASSERT_TRUE(w.list->rowForPlaylist(id));
    EXPECT_EQ(w.list->currentItem(), w.list->rowForPlaylist(id));

    held = std::make_unique<HeldWriteTransaction>(w.f.library.db());
    w.sidebar->commands().requestRename(*shown());
    confirmName("Holiday");
    Polling::runFor(100);
    // The old name stays in the title until the rename is written, just as the new playlist wasn't
    // shown early.
    EXPECT_EQ(w.window->windowTitle(), "Road Trip");
    EXPECT_TRUE(held->releaseAndCommit()) << "the window waited for the database";
    held.reset();
    ASSERT_TRUE(Polling::until([&] { return w.window->windowTitle() == "Holiday"; }));
    EXPECT_EQ(shown()->id, id);
    EXPECT_EQ(shown()->name, "Holiday");
    EXPECT_EQ(w.f.library.scalar("SELECT name FROM playlists WHERE id = ?", {id}), "Holiday");
    // The list may catch up later than the title, so its row is waited for separately.
    ASSERT_TRUE(Polling::until([&] { return w.list->currentItem() && w.list->currentItem()->text() == "Holiday"; }));
}

TEST(SidebarGuiTest, DeletingAskFirstAndTheShownPlaylistGivesWayToArtists) {
    SidebarWindow w;
    const std::int64_t mix = w.playlist("Mix");
    const std::int64_t other = w.playlist("Other");
    w.list->setCurrentItem(w.list->rowForPlaylist(mix));

    // Cancel keeps it; the context menu's Delete asks the same question.
    QMenu* menu = w.list->playlistMenu(*w.list->playlistOf(w.list->rowForPlaylist(mix)));
    const QList<QAction*> actions = menu->actions();
    ASSERT_EQ(actions.size(), 3);
    EXPECT_EQ(actions[0]->text(), "Rename...");
    EXPECT_TRUE(actions[1]->isSeparator());
    EXPECT_EQ(actions[2]->text(), "Delete");
    actions[2]->trigger();
    QMessageBox* alert = w.sidebar->commands().messageAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->windowTitle(), "Delete Playlist");
    EXPECT_EQ(alert->text(), R"(Are you sure you want to delete "Mix"? This cannot be undone.)");
    QList<QString> buttons;
    // Collected as a set of texts because a message box orders its buttons by platform.
    for (QAbstractButton* button : alert->buttons()) {
        buttons << button->text();
    }
    EXPECT_TRUE(buttons.contains("Cancel") && buttons.contains("Delete"));
    alert->reject();
    Polling::runFor(20);
    EXPECT_TRUE(PlaylistDAO(w.f.library.db()).getPlaylist(mix));
    // Cancelling must also forget which playlist was asked about, or a later answer could act on
    // it.
    EXPECT_FALSE(w.sidebar->commands().playlistToDelete());

    // Deleting another playlist leaves the page; deleting the shown one goes to Artists.
    w.sidebar->commands().deletePlaylist(*w.list->playlistOf(w.list->rowForPlaylist(other)));
    EXPECT_EQ(w.view->selection()->playlistValue()->id, mix);
    EXPECT_FALSE(w.list->rowForPlaylist(other));
    // Gives the playlist an entry, so the empty playlist_tracks table checked below proves that
    // entries go with their playlist.
    ASSERT_TRUE(PlaylistDAO(w.f.library.db()).addTrack(mix, w.f.library.addTrack("x", "x")));
    w.sidebar->commands().requestDelete(*w.list->playlistOf(w.list->rowForPlaylist(mix)));
    alert = w.sidebar->commands().messageAlert();
    ASSERT_TRUE(alert);
    for (QAbstractButton* button : alert->buttons()) {
        if (button->text() == "Delete") {
            button->click();
        }
    }
    Polling::runFor(20);
    EXPECT_FALSE(PlaylistDAO(w.f.library.db()).getPlaylist(mix));
    EXPECT_EQ(w.f.library.scalar("SELECT COUNT(*) FROM playlist_tracks"), "0");
    // The shown playlist no longer exists, so the window moves to Artists instead of keeping a
    // selection without a record.
    EXPECT_EQ(w.view->selection(), SidebarItem(Kind::artists));
    EXPECT_EQ(w.window->windowTitle(), "Artists");
}

TEST(SidebarGuiTest, TrackDropsAddThroughTheDragFormatAndNeverToASmartPlaylist) {
    SidebarWindow w(6);
    // The drop texts below name ids 1 to 6 as plain numbers, which holds only while the new
    // library counts its tracks from 1.
    ASSERT_EQ(w.tracks.last(), 6);
    const std::int64_t mix = w.playlist("Mix");
    const std::int64_t smart = w.playlist("Smart", true);
    Notices content(Notifications::playlistContentChanged);

    struct Case {
        const char* what;
        std::int64_t playlist;
        QString text;
        bool taken;
        const char* entries;
        int notices;
        const char* note; // what the sidebar says after the drop ("" for nothing new said)
    };
    // The cases build on each other, as do the entries and the notice count. After "5,6" a drop of
    // -1, -7 and 2 adds only 2, since the negative ids stand for files outside the library. A drop
    // of 2 and 3 then adds 3 and says that 1 of 2 was there. A repeat still posts a notice, other
    // text is taken but adds nothing, and a smart playlist refuses the drag.
    const Case cases[] = {
        {"two tracks", mix, "velmora-trackids:5,6", true, "5,6", 1, ""},
        {"the same again", mix, "velmora-trackids:5,6", true, "5,6", 2, "Already in the playlist"},
        {"outside files and one more", mix, "velmora-trackids:-1,-7,2", true, "5,6,2", 3, ""},
        {"one there, one new", mix, "velmora-trackids:2,3", true, "5,6,2,3", 4,
         "1 of 2 tracks were already in the playlist"},
        {"plain text of another kind", mix, "5,6,1", true, "5,6,2,3", 4, ""},
        {"a smart playlist", smart, "velmora-trackids:1", false, "", 4, ""},
    };
    for (const Case& c : cases) {
        // Clears what an earlier drop said, so a text found afterwards comes from this one.
        if (Toast* note = w.sidebar->commands().note()) {
            note->clear();
        }
        EXPECT_EQ(w.dropText(c.playlist, c.text), c.taken) << c.what;
        // A row that takes the drop is highlighted during the drag, and a smart playlist's row
        // never is.
        EXPECT_EQ(w.highlightedDuringDrag, c.taken ? std::optional(c.playlist) : std::nullopt) << c.what;
        EXPECT_FALSE(w.list->dropTargetPlaylistId()) << c.what;
        EXPECT_EQ(w.entries(c.playlist), c.entries) << c.what;
        EXPECT_EQ(content.count, c.notices) << c.what;
        Toast* note = w.sidebar->commands().note();
        EXPECT_EQ(note ? note->text() : QString(), c.note) << c.what;
    }
    // Four notices for six drops, all of them for the ordinary playlist.
    EXPECT_EQ(content.playlistIds, (QList<qint64>{mix, mix, mix, mix}));
    EXPECT_EQ(w.storedCount(mix), "4");
    // The refused drop must leave the smart playlist's stored count alone too.
    EXPECT_EQ(w.storedCount(smart), "0");
}

TEST(SidebarGuiTest, RenameAfterADropKeepsTheStoredCount) {
    SidebarWindow w(3);
    const std::int64_t mix = w.playlist("Mix");
    w.list->setCurrentItem(w.list->rowForPlaylist(mix));
    // The sidebar's copy still says 0 tracks after this.
    ASSERT_TRUE(w.dropText(mix, "velmora-trackids:1,2"));
    // The database now says 2 while the sidebar's record still says 0. A rename that wrote the
    // whole record back would reset the count, which is what the checks after it look for.
    ASSERT_EQ(w.storedCount(mix), "2");

    QMenu* menu = w.list->playlistMenu(*w.list->playlistOf(w.list->rowForPlaylist(mix)));
    menu->actions().first()->trigger();
    PlaylistNameAlert* alert = w.sidebar->commands().nameAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->windowTitle(), "Rename Playlist");
    EXPECT_EQ(alert->messageLabel()->text(), "Enter a new name for the playlist");
    EXPECT_EQ(alert->nameField()->text(), "Mix");
    // A blank name can't be confirmed for a rename either.
    alert->nameField()->setText(" \t");
    EXPECT_FALSE(alert->confirmButton()->isEnabled());
    alert->nameField()->setText(" Road Trip ");
    alert->confirmButton()->click();
    Polling::runFor(20);

    EXPECT_EQ(w.f.library.scalar("SELECT name FROM playlists WHERE id = ?", {mix}), "Road Trip");
    EXPECT_EQ(w.storedCount(mix), "2");
    EXPECT_EQ(w.entries(mix), "1,2");
    // The shown page follows the new name and holds the current record.
    ASSERT_TRUE(w.view->selection()->playlistValue());
    EXPECT_EQ(w.view->selection()->playlistValue()->name, "Road Trip");
    // The selection has to hold the record as read again after the rename; the sidebar's earlier
    // copy would give 0.
    EXPECT_EQ(w.view->selection()->playlistValue()->trackCount, 2);
    EXPECT_EQ(w.list->currentItem()->text(), "Road Trip");
    EXPECT_FALSE(w.sidebar->commands().playlistToRename());
}

namespace {
// A sidebar over a playlist service of the test's own and a library holding /music/song.flac. The
// sidebar reaches the service through the window's services; here it is built over this one.
struct ImportingSidebar {
    // Members are destroyed from the last to the first: the sidebar, then the manager and its undo
    // history, then the window with the library they use.
    SidebarWindow w;
    UndoRedoManager undo;
    PlaylistManager manager{w.f.library.db(), undo};
    std::unique_ptr<Sidebar> owned;

    ImportingSidebar() {
        // EXPECT and not ASSERT, since a constructor can't return from a failed ASSERT.
        EXPECT_GT(w.f.library.addTrack("song", "Song"), 0);
        AppServices services = w.f.services();
        services.playlists = &manager;
        // A second sidebar beside the window's own, which has no playlist service. The import
        // tests therefore look at this one and use the window only for its library and folder.
        owned = std::make_unique<Sidebar>(services);
        owned->show();
    }
};
} // namespace

TEST(SidebarGuiTest, ImportShowsTheServicesMessageAsPlainTextAndCancelShowsNothing) {
    ImportingSidebar importing;
    SidebarWindow& w = importing.w;
    PlaylistManager& manager = importing.manager;
    Sidebar& sidebar = *importing.owned;

    // An empty path is how the chooser reports a cancel. Replacing the chooser also keeps a real
    // dialog from opening.
    sidebar.commands().setChoosePlaylistFile([](QWidget*) { return QString(); });
    sidebar.commands().importPlaylist();
    Polling::runFor(100);
    EXPECT_FALSE(sidebar.commands().messageAlert());

    const QString path = w.f.dir.filePath("Road & <Trip>.m3u");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Four entries follow the header. The first matches the stored track, and the missing file is
    // listed twice, so 3 lines match nothing but only 2 different ones are shown in the details.
    // The name and one entry hold markup characters, which must appear as written.
    file.write("#EXTM3U\n/music/song.flac\n/music/missing.flac\nGone <b>.mp3\n/music/missing.flac\n");
    file.close();
    sidebar.commands().setChoosePlaylistFile([path](QWidget*) { return path; });
    sidebar.commands().importPlaylist();
    ASSERT_TRUE(Polling::until([&] { return sidebar.commands().messageAlert() != nullptr; }));
    QMessageBox* alert = sidebar.commands().messageAlert();
    EXPECT_EQ(alert->windowTitle(), "Import Playlist");
    EXPECT_EQ(alert->text(), "Imported \"Road & <Trip>\" with 1 track. 3 lines matched nothing.");
    EXPECT_EQ(alert->textFormat(), Qt::PlainText);
    // The lines that matched nothing, as written in the file, each once (the details are plain text).
    EXPECT_EQ(alert->detailedText(),
              "These entries match no track in the library:\n/music/missing.flac\nGone <b>.mp3");
    // An empty task run in turn on the service's queue: when it returns, the work queued before it
    // is done. The sidebar still needs the event loop to read the result, so its list is polled.
    manager.playlistQueue().sync([] {});
    ASSERT_TRUE(Polling::until([&] { return sidebar.playlists().size() == 1; }));
    EXPECT_EQ(sidebar.playlists().first().name, "Road & <Trip>");
    alert->accept();
}

// Where no file-chooser portal runs (a plain X11 session, this test's bus) Import shows our own
// chooser: it lists a playlist file whose name is not UTF-8, and the import opens it by its bytes.
TEST(SidebarGuiTest, ImportWithoutAPortalListsAndImportsAFileWhoseNameIsNotUtf8) {
    ImportingSidebar importing;
    SidebarWindow& w = importing.w;
    Sidebar& sidebar = *importing.owned;
    ASSERT_TRUE(QDir(w.f.dir.path()).mkpath("lists"));
    const QByteArray folder = QFile::encodeName(w.f.dir.filePath("lists"));
    // By its bytes: the fixture's own folder removal passes over names that are not UTF-8.
    struct RemovedByBytes {
        // Declared after the fixture, so it runs first and the folder is already gone when the
        // temporary directory is removed.
        std::string path;
        ~RemovedByBytes() { std::filesystem::remove_all(path); }
    } removed{folder.toStdString()};
    // A lone 0xE9 byte can't be valid UTF-8 here, so the path is built from bytes; a QString would
    // not carry it unchanged. The text file beside it must not be listed.
    std::ofstream((folder + "/caf\xe9.m3u").toStdString()) << "/music/song.flac\n";
    std::ofstream((folder + "/notes.txt").toStdString()) << "/music/song.flac\n";

    QStringList listed;
    // importPlaylist() doesn't return while the chooser is open, so the dialog has to be worked
    // from a timer that fires inside its event loop.
    QTimer driver;
    driver.setInterval(20);
    QObject::connect(&driver, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<FileChooserDialog*>(QApplication::activeModalWidget());
        // The chooser isn't up yet, so the next tick looks again, 20 ms later.
        if (!dialog) {
            return;
        }
        // Stopped before any key is sent, so that a tick during the steps below can't start them a
        // second time.
        driver.stop();
        EXPECT_EQ(dialog->windowTitle(), "Import Playlist");
        QApplication::setActiveWindow(dialog);
        dialog->pathField()->setFocus();
        dialog->pathField()->selectAll();
        // Typing the folder's path and pressing Return moves the chooser there. The rows are read
        // after that, and Home and Return then open the first one.
        QTest::keyClicks(dialog->pathField(), QString::fromUtf8(folder));
        QTest::keyClick(dialog->pathField(), Qt::Key_Return);
        for (int row = 0; row < dialog->model()->rowCount(); ++row) {
            listed << dialog->model()->index(row).data().toString();
        }
        dialog->list()->setFocus();
        QTest::keyClick(dialog->list(), Qt::Key_Home);
        QTest::keyClick(dialog->list(), Qt::Key_Return);
    });
    driver.start();
    // Closes a dialog that is still open after 20 seconds, so the test fails instead of hanging.
    QTimer::singleShot(20000, [] {
        if (QWidget* stuck = QApplication::activeModalWidget()) {
            stuck->close();
        }
    });
    sidebar.commands().importPlaylist();
    // For display the byte that can't be decoded becomes the replacement character U+FFFD. Only
    // the playlist file is listed.
    EXPECT_EQ(listed, QStringList{QString::fromUtf8("caf\uFFFD.m3u")});
    ASSERT_TRUE(Polling::until([&] { return sidebar.commands().messageAlert() != nullptr; }));
    // The playlist's name goes through the path codec, which must give the same bytes back when
    // encoded. The replacement character shown in the list would have lost them.
    const QString name = FilePathCodec::decode(QByteArray("caf\xe9"));
    EXPECT_EQ(sidebar.commands().messageAlert()->text(), "Imported \"" + name + "\" with 1 track.");
    EXPECT_EQ(sidebar.commands().messageAlert()->detailedText(), "") << "every line matched";
    importing.manager.playlistQueue().sync([] {});
    ASSERT_TRUE(Polling::until([&] { return sidebar.playlists().size() == 1; }));
    EXPECT_EQ(FilePathCodec::encode(sidebar.playlists().first().name), QByteArray("caf\xe9"));
    sidebar.commands().messageAlert()->accept();
}

TEST(SidebarGuiTest, TheFooterMenuAndSettingsButton) {
    SidebarWindow w;
    int settingsShown = 0;
    // The callback has to be in the services before the sidebar is built, so this test makes a
    // sidebar of its own and leaves the window's aside.
    AppServices services = w.f.services();
    services.showSettings = [&](std::optional<SettingsTab>) { ++settingsShown; };
    Sidebar sidebar(services);
    sidebar.show();
    QToolButton* plus = sidebar.newPlaylistButton();
    EXPECT_EQ(Symbols::symbolName(plus), "plus.circle");
    EXPECT_EQ(plus->toolTip(), "New playlist");
    ASSERT_TRUE(plus->menu());
    QStringList items;
    for (QAction* action : plus->menu()->actions()) {
        // Each action becomes its text and symbol in one string, and a separator becomes "-", so
        // order, wording and icons are compared in one go.
        items << (action->isSeparator() ? QStringLiteral("-")
                                        : action->text() + "|" + Symbols::symbolName(action));
    }
    EXPECT_EQ(items, (QStringList{"New Playlist|music.note.list", "New Smart Playlist|gearshape.2", "-",
                                  "Import Playlist|square.and.arrow.down"}));
    EXPECT_EQ(Symbols::symbolName(sidebar.settingsButton()), "gearshape");
    EXPECT_EQ(sidebar.settingsButton()->toolTip(), "Settings");
    sidebar.settingsButton()->click();
    EXPECT_EQ(settingsShown, 1);

    // The smart-playlist editor's save stores the criteria and every match, whatever the limit.
    SmartPlaylistCriteria criteria;
    SmartPlaylistRule rule;
    rule.field = SmartPlaylistField::title;
    rule.comparison = SmartPlaylistComparison::contains;
    rule.value = "t";
    criteria.rules = {rule};
    // The titles t0, t1 and t2 all contain "t", so a limit of 1 would leave one track if it
    // applied to what is stored. The stored count has to be 3.
    criteria.limit = 1;
    for (int i = 0; i < 3; ++i) {
        w.f.library.addTrack(QString("s%1").arg(i), QString("t%1").arg(i));
    }
    // Stands in for the editor and saves at once, so the test covers what the sidebar does with
    // the criteria and not the editor's form.
    sidebar.commands().setPresentSmartEditor(
        [&](QWidget*, const SidebarPlaylistCommands::SaveSmartPlaylist& save) { save("Top", criteria); });
    plus->menu()->actions()[1]->trigger();
    const QList<Playlist> stored = PlaylistDAO(w.f.library.db()).getAllPlaylists();
    ASSERT_EQ(stored.size(), 1);
    EXPECT_TRUE(stored.first().isSmartPlaylist);
    EXPECT_EQ(stored.first().trackCount, 3);
    // Reads the stored JSON back into criteria, so every field that takes part in the comparison
    // must survive, the limit included.
    EXPECT_EQ(SmartPlaylistCriteria::fromJson(stored.first().smartCriteria.value_or(QString())), criteria);
}

TEST(SidebarGuiTest, ADropOfThousandsOfIdsIsOneTransaction) {
    SidebarWindow w(6);
    const std::int64_t mix = w.playlist("Mix");
    QStringList ids;
    for (int i = 0; i < 3000; ++i) {
        // An even i gives 1 + i % 6, which is 1, 3 or 5, so 1500 ids repeat three real tracks. An
        // odd i gives an id from 10001 to 12999, and none of those exist.
        ids << QString::number(i % 2 == 0 ? 1 + i % 6 : 10'000 + i); // most ids name no track
    }
    // Atomic because statements may be traced on a thread other than the test's.
    std::atomic<int> begins = 0;
    std::atomic<int> statements = 0;
    w.f.library.db().setStatementTrace([&](const QString& sql) {
        ++statements;
        // Savepoints count as well, so a nested transaction for each id would show up next to the
        // outer BEGIN.
        if (sql.trimmed().startsWith("BEGIN", Qt::CaseInsensitive) ||
            sql.trimmed().startsWith("SAVEPOINT", Qt::CaseInsensitive)) {
            ++begins;
        }
    });
    ASSERT_TRUE(w.dropText(mix, "velmora-trackids:" + ids.join(",")));
    // Switched off before the checks, because entries() and storedCount() run statements of their
    // own and the handler refers to local counters.
    w.f.library.db().setStatementTrace({});
    EXPECT_EQ(begins.load(), 1);
    EXPECT_LE(statements.load(), 10) << "the whole list in a few statements, not one per id";
    // Repeats within one drop are stored once, in the order they first appear, and unknown ids are
    // left out.
    EXPECT_EQ(w.entries(mix), "1,3,5");
    EXPECT_EQ(w.storedCount(mix), "3");
}

TEST(SidebarGuiTest, NewSmartPlaylistOpensTheEditorAsASheet) {
    SidebarWindow w;
    // No editor is set on the commands here, so the sidebar's default one opens.
    w.sidebar->newPlaylistButton()->menu()->actions()[1]->trigger();
    Polling::runFor(20);
    // Searched for under the window, because a sheet has to belong to the window it blocks.
    // Exactly one may open for one click.
    const QList<SmartPlaylistEditorView*> editors = w.window->findChildren<SmartPlaylistEditorView*>();
    ASSERT_EQ(editors.size(), 1);
    EXPECT_EQ(editors.first()->windowModality(), Qt::WindowModal);
    EXPECT_TRUE(editors.first()->isVisible());
    editors.first()->reject(); // cancel stores nothing
    Polling::runFor(20);
    EXPECT_TRUE(PlaylistDAO(w.f.library.db()).getAllPlaylists().isEmpty());
}
