// The track table on a real X screen: fixture tracks with badges and ratings, a star clicked with
// the mouse, and the row menu opened by a right click.
#include "app/tables/TrackRatingDelegate.h"
#include "app/tables/TrackTableModel.h"
#include "app/tables/TrackTableView.h"
#include "database/PlaylistDAO.h"
#include "database/TrackDAO.h"
#include "shared/Preferences.h"
#include "support/Polling.h"
#include "support/PrivateXServer.h"
#include "support/TestLibrary.h"
#include "ui/Symbols.h"

#include <QApplication>
#include <QHeaderView>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

// Fills a temporary library, shows a standalone table over it and works through it with synthetic
// mouse events and direct calls. The row order of the fixture matters: the star click, the
// selection and the menu address rows by index, so they have to run before the sort at the end
// rearranges the table. The rating is checked in the database and the sort in the displayed
// tracks, while the screenshots are just required not to be empty.
TEST(TrackTableX11GuiTest, FixtureTracksWithBadgesRatingsAndTheRowMenuOnScreen) {
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    Symbols::useBreezeTheme();
    TestLibrary library;
    QTemporaryDir dir;
    // The file lies in the temporary folder, which is declared first and so is removed after the
    // preferences are destroyed.
    Preferences preferences(dir.filePath("preferences.json"), 0.0);
    struct Row {
        const char* title;
        const char* artist;
        const char* album;
        int year;
        int bits;
        int rate;
        double seconds;
        std::optional<int> rating;
    };
    // Row 2 has no rating, so the star click has something to set; row 4 has the title that sorts
    // first; row 5 lacks artist, album and year and runs over an hour (3725 s is 1:02:05).
    const Row rows[] = {
        {"So What", "Miles Davis", "Kind of Blue", 1959, 24, 96000, 562, 5},
        {"Freddie Freeloader", "Miles Davis", "Kind of Blue", 1959, 16, 44100, 589, 3},
        {"Blue in Green", "Miles Davis", "Kind of Blue", 1959, 16, 48000, 337, std::nullopt},
        {"Take Five", "The Dave Brubeck Quartet", "Time Out", 1959, 16, 44100, 324, 4},
        {"A Love Supreme, Pt. I – Acknowledgement", "John Coltrane", "A Love Supreme", 1965, 24, 192000, 463,
         1},
        {"Untitled Demo", nullptr, nullptr, 0, 16, 44100, 3725, std::nullopt},
    };
    QList<Track> tracks;
    int number = 1;
    for (const Row& r : rows) {
        AudioMetadata m = TestLibrary::metadata(QString::number(number), r.title);
        // A null artist stands for missing album and year too, and the metadata then keeps what
        // TestLibrary gave it.
        if (r.artist) {
            m.artist = QString::fromUtf8(r.artist);
            m.album = QString::fromUtf8(r.album);
            m.year = r.year;
        }
        m.trackNumber = number++;
        m.bitDepth = r.bits;
        m.sampleRate = r.rate;
        m.duration = r.seconds;
        const std::int64_t id = library.addTrack(m);
        TrackDAO(library.db())
            .setRating(id, r.rating ? std::optional<std::int64_t>(*r.rating) : std::nullopt);
        // Fetched after setRating, so the Track handed to the table already holds its rating.
        tracks << TrackDAO(library.db()).getTrack(id).value();
    }
    Playlist mix;
    // Qt menus read a single & as a mnemonic mark, so this name appears in a menu as written only
    // when it is escaped.
    mix.name = "Rock & Roll";
    mix.dateCreated = mix.dateModified = QDateTime::currentDateTime();
    PlaylistDAO(library.db()).createPlaylist(mix);

    AppServices services;
    // The services point at locals declared before the table, which therefore outlive it.
    services.database = &library.db();
    services.preferences = &preferences;
    TrackTableView table(services);
    table.setWindowTitle("Songs");
    table.setTracks(tracks);
    table.resize(960, 360);
    table.move(20, 20);
    table.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&table));

    // The third star of the unrated "Blue in Green", clicked on screen.
    const QRect cell = table.visualRect(table.model()->index(2, 6));
    // Skips the inset and two stars of 14 pixels, then goes 6 pixels into the third: 34 pixels
    // past the inset, within the 28 to 41 that star covers. A change of star width in the delegate
    // must be followed here.
    QTest::mouseClick(table.viewport(), Qt::LeftButton, {},
                      {cell.left() + TrackRatingDelegate::kInset + 2 * 14 + 6, cell.center().y()});
    EXPECT_EQ(library.scalar("SELECT rating FROM tracks WHERE id = ?", {tracks[2].id}), "3");

    table.selectRow(0);
    // Adds row 3 to the selection of row 0 instead of replacing it. The menu is then opened on a
    // selected row, which gives "Edit 2 Tracks...".
    table.selectionModel()->select(table.model()->index(3, 0),
                                   QItemSelectionModel::Select | QItemSelectionModel::Rows);
    const QRect row3 = table.visualRect(table.model()->index(3, 2));
    QMenu* menu = table.showContextMenu(3, table.viewport()->mapToGlobal(row3.center()));
    ASSERT_TRUE(menu);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
    Polling::runFor(300);
    QStringList titles;
    for (QAction* action : menu->actions()) {
        titles << (action->isSeparator() ? "-" : action->text());
    }
    EXPECT_EQ(titles, (QStringList{"Play Now", "Add to Queue", "Play Next", "-", "Add to Favorites", "Rate",
                                   "Add to Playlist", "-", "Edit 2 Tracks...", "Show in File Manager"}));
    EXPECT_FALSE(PrivateXServer::current()->screenshot("track-table-with-menu").isEmpty());

    // The rating submenu, opened from its item.
    QAction* rate = menu->actions().at(5);
    menu->setActiveAction(rate);
    // The submenu is looked up anew on each poll, with a null check before it is asked whether it
    // is visible.
    ASSERT_TRUE(Polling::until([&] { return rate->menu() && rate->menu()->isVisible(); }, 2000));
    Polling::runFor(200);
    EXPECT_FALSE(PrivateXServer::current()->screenshot("track-table-rate-submenu").isEmpty());
    // An open popup takes the mouse input, so the menu is closed before the header is clicked.
    menu->close();
    Polling::runFor(100);

    // Sorted by title with a click on its header.
    QHeaderView* header = table.horizontalHeader();
    // 30 pixels into the section keeps clear of its edge, where a press would start a column
    // resize.
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, {header->sectionViewportPosition(1) + 30, 10});
    Polling::runFor(200);
    // This track was added fifth, so it comes first only if the click really sorted the titles in
    // ascending order.
    EXPECT_EQ(table.displayedTracks().first().title, "A Love Supreme, Pt. I – Acknowledgement");
    EXPECT_FALSE(PrivateXServer::current()->screenshot("track-table-sorted-by-title").isEmpty());
}
