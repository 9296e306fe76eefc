/*
 * Tests the full page of search results together with the player and the queue of the shared
 * fixture. A search goes through SearchManager, the page follows its state, and the tests read the
 * sections, rows and grids that result. Tracks from `add` are only listed, while those from the
 * fixture's addTrack are also played. After an action that starts playing, a test calls settle
 * before it looks at the player.
 */
#include "playlists/views/SearchResultsView.h"

#include "database/PlaylistDAO.h"
#include "playlists/SearchManager.h"
#include "playlists/views/SearchArtistGridItem.h"
#include "playlists/views/SearchTrackRow.h"
#include "support/PlayerManagerFixture.h"
#include "ui/Divider.h"
#include "ui/ElidedLabel.h"
#include "ui/Symbols.h"
#include "ui/TileGridView.h"
#include "views/browse/AlbumGridItem.h"

#include <QLabel>
#include <QMenu>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace player_fixture;

namespace {

class SearchResultsViewGuiTest : public PlayerManagerFixture {
protected:
    void SetUp() override {
        // The base comes first, since the services below point into what it sets up.
        PlayerManagerFixture::SetUp();
        AppServices services;
        services.database = &library.db();
        services.player = &player();
        services.queue = &queue;
        page = std::make_unique<SearchResultsView>(search, services);
        page->resize(900, 700);
        // The page has to be on show, because isVisible on a hover button is true only if its
        // parents are visible too.
        page->show();
    }
    void TearDown() override {
        // The page holds pointers to the player and the queue, so it goes before the fixture takes
        // them down.
        page.reset();
        PlayerManagerFixture::TearDown();
    }
    // A track to list, not to play: its file is not there.
    void add(const QString& title, std::optional<QString> artist, std::optional<QString> album) {
        AudioMetadata m = TestLibrary::metadata(title, title);
        m.artist = artist;
        m.album = album;
        // Ten seconds, shown as "0:10" in the rows.
        m.duration = 10;
        ASSERT_GT(library.addTrack(m), 0);
    }
    void type(const QString& text) {
        // The spy must exist before the search starts, because blank text publishes at once.
        QSignalSpy published(&search, &SearchManager::searchResultsChanged);
        search.setSearchText(text);
        search.performSearch();
        ASSERT_TRUE(published.size() > 0 || published.wait(10000)) << text.toStdString();
    }
    QList<SearchTrackRow*> rows() { return page->findChildren<SearchTrackRow*>(); }
    // Lists only the sections that exist, in the fixed order tracks, albums, artists. The brackets
    // in "Tracks (4)" come from the count label itself.
    QStringList sections() {
        QStringList texts;
        for (const char* name : {"tracksSection", "albumsSection", "artistsSection"}) {
            if (QWidget* section = page->findChild<QWidget*>(name)) {
                texts << section->findChild<QLabel*>("sectionTitle")->text() + " " +
                             section->findChild<QLabel*>("sectionCount")->text();
            }
        }
        return texts;
    }
    QStringList labels(QWidget* root) {
        QStringList texts;
        for (QLabel* label : root->findChildren<QLabel*>()) {
            // Labels without text, such as those that hold only a symbol, are left out.
            if (!label->text().isEmpty()) {
                texts << label->text();
            }
        }
        return texts;
    }

    SearchManager search{library.db()};
    std::unique_ptr<SearchResultsView> page;
};

} // namespace

TEST_F(SearchResultsViewGuiTest, TheThreeStatesAndTheirTexts) {
    EXPECT_EQ(page->objectName(), "SearchResultsView");
    EXPECT_EQ(page->windowTitle(), "Search Results");
    EXPECT_EQ(page->state(), SearchResultsView::State::empty);
    EXPECT_EQ(labels(page->widget()), QStringList({"Enter a search term"}));

    // The state is the same as before any search, but the text differs: the page tells "nothing
    // typed" from "nothing found".
    type("   ");
    EXPECT_EQ(page->state(), SearchResultsView::State::empty);
    EXPECT_EQ(labels(page->widget()),
              QStringList({"No results found", "Try searching for a track, album, or artist"}))
        << "blanks are a text that found nothing";

    add("Blue Moon", "Night Band", "Deep Blue");
    type("blue");
    EXPECT_EQ(page->state(), SearchResultsView::State::results);
    QSemaphore release;
    // Keeps the next search waiting, so that the page stays in its searching state while it is
    // checked.
    library.db().dbQueue().async([&] { release.acquire(); });
    search.setSearchText("moon");
    search.performSearch();
    ASSERT_TRUE(QTest::qWaitFor([&] { return search.isSearching(); }, 10000));
    EXPECT_EQ(page->state(), SearchResultsView::State::searching);
    EXPECT_EQ(labels(page->widget()), QStringList({"Searching..."}));
    EXPECT_TRUE(rows().isEmpty()) << "earlier results are not shown meanwhile";
    release.release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !search.isSearching(); }, 10000));
    // Only "Blue Moon" is in the library, and it matches "moon" as well.
    EXPECT_EQ(rows().size(), 1);
}

TEST_F(SearchResultsViewGuiTest, SectionsCountTheirListsAndRowsShowWhatTheTrackHas) {
    // One track for each combination: artist and album, artist only, album only, neither.
    add("jazz one", "Art Jazz", "Jazz Nights");
    add("jazz two", "Art Jazz", std::nullopt);
    add("jazz three", std::nullopt, "Loose Jazz");
    add("jazz four", std::nullopt, std::nullopt);
    type("jazz");
    EXPECT_EQ(sections(), QStringList({"Tracks (4)", "Albums (2)", "Artists (1)"}));
    const QList<SearchTrackRow*> shown = rows();
    ASSERT_EQ(shown.size(), 4);
    QStringList details;
    for (SearchTrackRow* row : shown) {
        details << row->findChild<ElidedLabel*>("title")->text() + " | " +
                       row->findChild<ElidedLabel*>("detail")->text() + " | " +
                       row->findChild<ElidedLabel*>("duration")->text();
    }
    // The rows come sorted by title. The dot stands only between an artist and an album; with one
    // of them it is left out, and with neither the detail is empty.
    EXPECT_EQ(details, QStringList({"jazz four |  | 0:10", "jazz one | Art Jazz • Jazz Nights | 0:10",
                                    "jazz three | Loose Jazz | 0:10", "jazz two | Art Jazz | 0:10"}));
    EXPECT_EQ(page->findChild<QWidget*>("trackList")->findChildren<Divider*>().size(), 3)
        << "none after the last";

    auto* albums = page->findChild<TileGridView*>("albumGrid");
    ASSERT_NE(albums, nullptr);
    auto* albumItems = dynamic_cast<AlbumGridItem*>(albums->delegate());
    // The cast gives null if the grid has another kind of delegate, so this also checks the type.
    ASSERT_NE(albumItems, nullptr);
    EXPECT_EQ(albumItems->albums().size(), 2);
    EXPECT_EQ(albums->metrics().minimumTileWidth, 180);
    EXPECT_EQ(albums->metrics().maximumTileWidth, 220);
    EXPECT_EQ(albums->metrics().columnSpacing, 16);
    EXPECT_EQ(albums->metrics().rowSpacing, 20);
    auto* artists = page->findChild<TileGridView*>("artistGrid");
    ASSERT_NE(artists, nullptr);
    auto* artistItems = dynamic_cast<SearchArtistGridItem*>(artists->delegate());
    ASSERT_NE(artistItems, nullptr);
    ASSERT_EQ(artistItems->artists().size(), 1);
    // The count is the stored one, which `add` leaves at 0 although two tracks name this artist.
    EXPECT_EQ(artistItems->accessibleText(0), "Art Jazz, 0 tracks");

    // Only the title contains both words; no album or artist does, so those two sections
    // disappear.
    type("jazz one");
    EXPECT_EQ(sections(), QStringList({"Tracks (1)"})) << "a section only with entries";
    EXPECT_EQ(page->findChild<QWidget*>("trackList")->findChildren<Divider*>().size(), 0);
}

TEST_F(SearchResultsViewGuiTest, AClickQueuesWhilePlayingAndPlaysOtherwise) {
    const Track first = addTrack("tune first");
    const Track second = addTrack("tune second");
    const Track third = addTrack("tune third");
    type("tune");
    ASSERT_EQ(rows().size(), 3);
    // Serves all three cases: no new search is typed, so the row stays.
    SearchTrackRow* row = rows()[1];
    ASSERT_EQ(row->track().id, second.id);

    struct Case {
        const char* state;
        std::function<void()> arrange;
        const char* symbol;
        const char* help;
        bool queued;
    };
    // A click adds to the queue only while something is playing. Paused counts like stopped: the
    // clicked track replaces the one that was loaded.
    const QList<Case> cases{
        {"stopped", [&] { player().stop(); }, "play.circle.fill", "Play Now", false},
        {"playing", [&] { playAndSettle(first); }, "plus.circle.fill", "Add to Queue", true},
        {"paused",
         [&] {
             // Another track than the clicked one, so the check below shows that the click changed
             // it.
             playAndSettle(third);
             player().pause();
         },
         "play.circle.fill", "Play Now", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        c.arrange();
        settle();
        // The queue carries over from case to case, so growth is measured from here.
        const qsizetype before = queue.queue().size();
        // The button appears when the pointer enters the row. The event is sent by hand, so the
        // place of the real pointer does not matter.
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), row->mapToGlobal(QPointF(5, 5)));
        QApplication::sendEvent(row, &enter);
        ASSERT_TRUE(row->hoverButton()->isVisible());
        // The symbol and the help text must announce what the click below will do in this state.
        EXPECT_EQ(Symbols::symbolName(row->hoverButton()), c.symbol);
        EXPECT_EQ(row->hoverButton()->toolTip(), c.help);
        // Sent to the row itself, not to its button: the whole row reacts.
        QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(20, row->height() / 2));
        settle();
        if (c.queued) {
            EXPECT_EQ(queue.queue().size(), before + 1);
            EXPECT_EQ(queue.queue().last().id, second.id);
            ASSERT_TRUE(player().currentTrack());
            EXPECT_EQ(player().currentTrack()->id, first.id) << "playing goes on";
        } else {
            ASSERT_TRUE(player().currentTrack());
            EXPECT_EQ(player().currentTrack()->id, second.id);
            EXPECT_EQ(player().playbackState(), PlaybackState::playing);
        }
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(row, &leave);
        EXPECT_FALSE(row->hoverButton()->isVisible());
    }
}

TEST_F(SearchResultsViewGuiTest, TheRowMenuActsOnTheTrack) {
    const Track playing = addTrack("song a");
    const Track track = addTrack("song b");
    type("song");
    SearchTrackRow* row = rows()[1];
    ASSERT_EQ(row->track().id, track.id);

    // Made before any playlist exists. The submenu is there all the same, only empty.
    std::unique_ptr<QMenu> empty = row->makeContextMenu();
    QStringList items;
    QMenu* playlists = nullptr;
    for (QAction* action : empty->actions()) {
        items << (action->isSeparator() ? "-" : action->text());
        if (action->menu()) {
            playlists = action->menu();
        }
    }
    EXPECT_EQ(items, QStringList({"Play Now", "Add to Queue", "Play Next", "-", "Add to Favorites",
                                  "Add to Playlist", "-", "Show in File Manager"}));
    ASSERT_NE(playlists, nullptr);
    EXPECT_TRUE(playlists->actions().isEmpty()) << "no playlists";

    // Alpha is created second but must be listed first.
    for (const QString& name : {QString("B & B"), QString("Alpha")}) {
        Playlist p;
        p.name = name;
        ASSERT_GT(PlaylistDAO(library.db()).createPlaylist(p), 0);
    }
    // A new menu is needed, since a menu lists the playlists there were when it was made.
    std::unique_ptr<QMenu> menu = row->makeContextMenu();
    // Finds an entry by its exact text, so a reordered menu does not matter here; null when there
    // is none.
    const auto item = [&](const QString& text) -> QAction* {
        for (QAction* action : menu->actions()) {
            if (action->text() == text) {
                return action;
            }
        }
        return nullptr;
    };
    QMenu* submenu = item("Add to Playlist")->menu();
    ASSERT_EQ(submenu->actions().size(), 2);
    EXPECT_EQ(submenu->actions()[0]->text(), "Alpha");
    EXPECT_EQ(submenu->actions()[1]->text(), "B && B");
    submenu->actions()[1]->trigger();
    // The stored name has a single ampersand; only the menu text doubles it.
    const std::int64_t bb = library.scalar("SELECT id FROM playlists WHERE name = 'B & B'").toLongLong();
    ASSERT_EQ(PlaylistDAO(library.db()).getPlaylistTracks(bb).size(), 1);
    EXPECT_EQ(PlaylistDAO(library.db()).getPlaylistTracks(bb)[0].id, track.id);

    playAndSettle(playing);
    item("Play Next")->trigger();
    item("Add to Queue")->trigger();
    // The playing track is at index 0 and the two additions follow it. The same track may stand in
    // the queue twice.
    ASSERT_EQ(queue.queue().size(), 3);
    EXPECT_EQ(queue.queue()[1].id, track.id);
    EXPECT_EQ(queue.queue()[2].id, track.id);
    item("Play Now")->trigger();
    settle();
    ASSERT_TRUE(player().currentTrack());
    EXPECT_EQ(player().currentTrack()->id, track.id) << "plays even while playing";
    item("Add to Favorites")->trigger();
    settle();
    // The favorite is read back from the database, so it must have been stored and not just shown.
    EXPECT_EQ(library.scalar("SELECT is_favorite FROM tracks WHERE id = ?", {track.id}), "1");
}
