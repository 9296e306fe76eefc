/*
 * Drives the column browser page as a user would, with clicks on its genre, artist and album
 * lists, and checks the lists, the highlighted rows and the track table. Reads finish later than
 * the click that starts them, so the helpers wait for the page to stop loading before anything is
 * compared. Library changes are written directly to the database and announced by notification,
 * and the last test covers answers that arrive too late.
 */
#include "views/library/ColumnBrowserView.h"

#include "app/tables/TrackTableView.h"
#include "shared/NotificationCenter.h"
#include "shared/Notifications.h"
#include "support/QtPrinters.h"
#include "views/library/LibraryPageFixture.h"
#include "views/library/LibraryPageHeader.h"

#include <QLabel>
#include <QListWidget>
#include <QTest>

#include <gtest/gtest.h>

namespace {

QStringList rows(const QListWidget* list) {
    QStringList texts;
    for (int row = 0; row < list->count(); ++row) {
        texts << list->item(row)->text();
    }
    return texts;
}

// "-" stands for no selected row, which is different from the "All" row being selected.
QString highlighted(const QListWidget* list) {
    const QList<QListWidgetItem*> selected = list->selectedItems();
    return selected.isEmpty() ? QString("-") : selected.first()->text();
}

class ColumnBrowserViewGuiTest : public LibraryPageFixture {
protected:
    void SetUp() override {
        LibraryPageFixture::SetUp();
        struct Row {
            const char* title;
            const char* genre;
            const char* artist;
            const char* album;
        };
        // One artist's name contains markup, which the list has to show as plain text. "d-four"
        // has no genre and so is found only while no genre is chosen.
        const Row rowsToAdd[] = {
            {"b-one", "rock", "Zebra", "Stripes"},      {"a-two", "Rock", "apple", "Orchard"},
            {"c-three", "Rock", "Zebra", "Orchard"},    {"d-four", nullptr, "apple", "Stripes"},
            {"e-five", "Jazz", "<i>Zebra</i>", "Blue"},
        };
        for (const Row& r : rowsToAdd) {
            AudioMetadata m = TestLibrary::metadata(r.title, r.title);
            if (r.genre) {
                m.genre = QString(r.genre);
            }
            m.artist = QString(r.artist);
            m.album = QString(r.album);
            ASSERT_TRUE(library.addTrack(m));
        }
    }
    std::unique_ptr<ColumnBrowserView> showPage() {
        auto page = std::make_unique<ColumnBrowserView>(services());
        page->resize(900, 600);
        page->show();
        waitForPage(*page);
        return page;
    }
    // The short run after loading lets events that are still queued reach the widgets before a
    // test reads them.
    void waitForPage(ColumnBrowserView& page) {
        EXPECT_TRUE(Polling::until([&] { return !page.isLoading(); }));
        Polling::runFor(20);
    }
    // A click on the row with this text, as the user chooses it.
    void choose(ColumnBrowserView& page, QListWidget* list, const QString& text) {
        // The match is exact, so "Rock" does not find "rock". The "All" row has its count in its
        // text and must be named with the current one, such as "All (3)".
        const QList<QListWidgetItem*> found = list->findItems(text, Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1) << text.toStdString();
        // The item's rectangle is in viewport coordinates, so the click goes to the viewport and
        // not to the list itself.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(found.first()).center());
        waitForPage(page);
    }
    QStringList titles(ColumnBrowserView& page) {
        QStringList result;
        for (const Track& t : page.table()->displayedTracks()) {
            result << t.title;
        }
        return result;
    }
};

TEST_F(ColumnBrowserViewGuiTest, ColumnsCountTheirValuesAndListThemInByteOrder) {
    auto page = showPage();
    // The number after "All" counts the values in the column, not the tracks: three genres for
    // five tracks, one of which has none.
    EXPECT_EQ(rows(page->genreList()), QStringList({"All (3)", "Jazz", "Rock", "rock"}));
    EXPECT_EQ(rows(page->artistList()), QStringList({"All (3)", "<i>Zebra</i>", "Zebra", "apple"}));
    EXPECT_EQ(rows(page->albumList()), QStringList({"All (3)", "Blue", "Orchard", "Stripes"}));
    EXPECT_EQ(highlighted(page->genreList()), "All (3)");
    EXPECT_EQ(page->header()->countLabel()->text(), "5 tracks");
    EXPECT_EQ(titles(*page), QStringList({"a-two", "b-one", "c-three", "d-four", "e-five"}));

    choose(*page, page->genreList(), "rock");
    EXPECT_EQ(rows(page->artistList()), QStringList({"All (1)", "Zebra"}));
    EXPECT_EQ(titles(*page), QStringList({"b-one"}));
    EXPECT_EQ(page->header()->countLabel()->text(), "1 tracks");
    EXPECT_FALSE(titles(*page).contains("d-four")) << "a track without a genre only under All";
}

TEST_F(ColumnBrowserViewGuiTest, AChoiceClearsTheChoicesToItsRight) {
    auto page = showPage();
    choose(*page, page->genreList(), "Rock");
    choose(*page, page->artistList(), "Zebra");
    choose(*page, page->albumList(), "Orchard");
    EXPECT_EQ(titles(*page), QStringList({"c-three"}));

    // Under "Rock", "apple" has a single album, "Orchard". It is the same title that was chosen
    // before, and the choice is dropped all the same.
    choose(*page, page->artistList(), "apple");
    EXPECT_FALSE(page->selection().album) << "another artist clears the album";
    EXPECT_EQ(highlighted(page->albumList()), "All (1)");
    EXPECT_EQ(page->selection().genre, QString("Rock"));

    choose(*page, page->albumList(), "Orchard");
    choose(*page, page->genreList(), "All (3)");
    EXPECT_FALSE(page->selection().genre);
    EXPECT_FALSE(page->selection().artist);
    EXPECT_FALSE(page->selection().album);
    // The "All" row and three artists: clearing the genre widens the artist column again.
    EXPECT_EQ(rows(page->artistList()).size(), 4);
    EXPECT_EQ(highlighted(page->artistList()), "All (3)");
    EXPECT_EQ(titles(*page).size(), 5);
}

TEST_F(ColumnBrowserViewGuiTest, ALibraryUpdateReadsEverythingAgainAndKeepsTheChoices) {
    auto page = showPage();
    choose(*page, page->genreList(), "Rock");
    choose(*page, page->artistList(), "Zebra");
    AudioMetadata m = TestLibrary::metadata("f-six", "f-six");
    m.genre = QString("Rock");
    m.artist = QString("Zebra");
    m.album = QString("Later");
    ASSERT_TRUE(library.addTrack(m));
    NotificationCenter::defaultCenter().post(Notifications::libraryDidUpdate);
    // Waits for the result and not for the end of loading, which could look finished before the
    // new read has begun.
    ASSERT_TRUE(Polling::until([&] { return titles(*page).size() == 2; }));
    waitForPage(*page);
    EXPECT_EQ(page->selection().genre, QString("Rock"));
    EXPECT_EQ(page->selection().artist, QString("Zebra"));
    EXPECT_EQ(highlighted(page->genreList()), "Rock");
    EXPECT_EQ(highlighted(page->artistList()), "Zebra");
    // The album column is read again under the kept choices, so the new "Later" appears beside
    // "Orchard".
    EXPECT_EQ(rows(page->albumList()), QStringList({"All (2)", "Later", "Orchard"}));
    EXPECT_EQ(titles(*page), QStringList({"c-three", "f-six"}));

    // A choice the library no longer holds stays, with nothing highlighted and nothing listed.
    ASSERT_TRUE(library.db().execute("UPDATE tracks SET artist_name = 'Zed' WHERE artist_name = 'Zebra'"));
    NotificationCenter::defaultCenter().post(Notifications::libraryDidUpdate);
    ASSERT_TRUE(Polling::until([&] { return titles(*page).isEmpty(); }));
    waitForPage(*page);
    EXPECT_EQ(page->selection().artist, QString("Zebra"));
    EXPECT_EQ(highlighted(page->artistList()), "-");
}

TEST_F(ColumnBrowserViewGuiTest, OnlyTheNewestAnswerOfEachListIsShown) {
    auto page = showPage();
    // Quick choices in a row: every answer but the last one's is stale when it arrives.
    for (int round = 0; round < 10; ++round) {
        // The event loop does not run between these calls, so 40 choices are made before the page
        // can take in an answer. The last one, "Rock", must win with its two tracks.
        page->selectGenre(QString("rock"));
        page->selectGenre(QString("Jazz"));
        page->selectGenre(std::nullopt);
        page->selectGenre(QString("Rock"));
    }
    waitForPage(*page);
    EXPECT_EQ(titles(*page), QStringList({"a-two", "c-three"}));
    EXPECT_EQ(rows(page->artistList()), QStringList({"All (2)", "Zebra", "apple"}));

    // A page closed with reads on their way takes no answers.
    page->loadAll();
    // The page is destroyed while its reads are under way. The run afterwards gives late answers
    // time to arrive, and the test passes if none of them touches the deleted page.
    page.reset();
    Polling::runFor(100);
}

} // namespace
