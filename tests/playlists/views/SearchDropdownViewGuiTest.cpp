#include "playlists/views/SearchDropdownView.h"

#include "metadata/ArtworkManager.h"
#include "playlists/SearchManager.h"
#include "playlists/views/SearchDropdownRow.h"
#include "shared/Formatting.h"
#include "support/QtPrinters.h"
#include "support/TestLibrary.h"
#include "ui/Divider.h"
#include "ui/ElidedLabel.h"

#include <QLabel>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// Answers picture requests only when the test says so.
class HeldArtwork : public ArtworkManager {
public:
    using ArtworkManager::ArtworkManager;
    // The three overrides note the kind and the name, such as "track:song", and keep the
    // completion. Nothing is answered until a test calls it, so a row can be looked at before its
    // picture comes.
    void loadTrackArtwork(const Track& track, Completion completion) override {
        held << Request{QStringLiteral("track:") + track.title, std::move(completion)};
    }
    void loadAlbumArtwork(const QString& title, const std::optional<QString>&,
                          Completion completion) override {
        held << Request{QStringLiteral("album:") + title, std::move(completion)};
    }
    void loadArtistArtwork(const QString& name, Completion completion) override {
        held << Request{QStringLiteral("artist:") + name, std::move(completion)};
    }
    struct Request {
        QString what;
        Completion completion;
    };
    QList<Request> held;
};

// What it shows does not matter: the tests only ask whether a row has a picture.
QImage redSquare() {
    QImage image(40, 40, QImage::Format_ARGB32);
    image.fill(Qt::red);
    return image;
}

class SearchDropdownViewGuiTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Per search word: this many matching tracks, albums and artists.
        kinds("alpha", 6, 0, 0);
        kinds("bravo", 5, 0, 0);
        kinds("charlie", 5, 5, 0);
        kinds("delta", 100, 6, 0);
        kinds("echo", 4, 0, 4);
        kinds("foxtrot", 9, 6, 3);
        // Made after the library is filled and before any search. It uses search and artwork,
        // which are declared before it and so outlive it.
        dropdown = std::make_unique<SearchDropdownView>(search, &artwork);
        dropdown->setOnTrackSelected([this](const Track& t) { picked << "track " + QString::number(t.id); });
        dropdown->setOnAlbumSelected([this](const Album& a) { picked << "album " + a.title; });
        dropdown->setOnArtistSelected([this](const Artist& a) { picked << "artist " + a.name; });
        dropdown->show();
    }
    void add(const QString& title, std::optional<QString> artist, std::optional<QString> album,
             double duration = 180.5) {
        // The running number keeps the tracks apart, since many of them share the title "song".
        AudioMetadata m = TestLibrary::metadata(QString::number(++files), title);
        m.artist = artist;
        m.album = album;
        m.duration = duration;
        ASSERT_GT(lib.addTrack(m), 0);
    }
    // Album and artist tracks match the word too; plain "tune" tracks make up the rest.
    void kinds(const QString& word, int tracks, int albums, int artists) {
        for (int i = 0; i < albums; ++i) {
            add("song", "Nobody", word + " album " + QString::number(i));
        }
        for (int i = 0; i < artists; ++i) {
            // Without an album, so that the word brings up the artist and the track but no album
            // row.
            add("song", word + " artist " + QString::number(i), std::nullopt);
        }
        for (int i = albums + artists; i < tracks; ++i) {
            add(word + " tune " + QString::number(i), "Nobody", std::nullopt);
        }
    }
    void type(const QString& text) {
        QSignalSpy published(&search, &SearchManager::searchResultsChanged);
        search.setSearchText(text);
        search.performSearch();
        // Blank text publishes from within performSearch, before wait is reached, and wait only
        // notices signals still to come. Hence the look at the count first.
        ASSERT_TRUE(published.size() > 0 || published.wait(10000)) << text.toStdString();
    }
    QList<SearchDropdownRow*> rows(const char* name) {
        return dropdown->findChildren<SearchDropdownRow*>(QString::fromLatin1(name));
    }
    QStringList headers() {
        QStringList texts;
        for (QWidget* header : dropdown->findChildren<QWidget*>("sectionHeader")) {
            QString text = header->findChild<QLabel*>("sectionTitle")->text();
            // The count label exists only in some sections: with it the text is "Tracks 6",
            // without it just "Tracks".
            if (auto* count = header->findChild<QLabel*>("sectionCount")) {
                text += " " + count->text();
            }
            texts << text;
        }
        return texts;
    }
    QString line(SearchDropdownRow* row, const char* name) {
        auto* label = row->findChild<ElidedLabel*>(QString::fromLatin1(name));
        return label ? label->text() : QStringLiteral("<none>");
    }

    TestLibrary lib;
    HeldArtwork artwork{lib.db()};
    SearchManager search{lib.db()};
    std::unique_ptr<SearchDropdownView> dropdown;
    QStringList picked;
    int files = 0;
};

TEST_F(SearchDropdownViewGuiTest, SectionsShowTheFirstRowsAndCountsFromSix) {
    struct Case {
        QString word;
        int trackRows, albumRows, artistRows;
        QStringList headers;
        int dividers;
    };
    // At most 5 tracks, 3 albums and 3 artists get a row. The header shows a count from six
    // matches on, so 6 gives "Tracks 6" and 5 gives "Tracks"; it counts the matches, not the rows,
    // as in "Tracks 100". Dividers stand between sections, one fewer than there are sections.
    const QList<Case> cases{
        {"alpha", 5, 0, 0, {"Tracks 6"}, 0},
        {"bravo", 5, 0, 0, {"Tracks"}, 0},
        {"charlie", 5, 3, 0, {"Tracks", "Albums"}, 1},
        {"delta", 5, 3, 0, {"Tracks 100", "Albums 6"}, 1},
        {"echo", 4, 0, 3, {"Tracks", "Artists"}, 1},
        {"foxtrot", 5, 3, 3, {"Tracks 9", "Albums 6", "Artists"}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word.toStdString());
        type(c.word);
        EXPECT_EQ(dropdown->display(), SearchDropdownView::Display::results);
        EXPECT_EQ(rows("trackRow").size(), c.trackRows);
        EXPECT_EQ(rows("albumRow").size(), c.albumRows);
        EXPECT_EQ(rows("artistRow").size(), c.artistRows);
        EXPECT_EQ(headers(), c.headers);
        EXPECT_EQ(dropdown->findChildren<Divider*>().size(), c.dividers);
        EXPECT_EQ(dropdown->width(), SearchDropdownView::panelWidth);
        EXPECT_LE(dropdown->height(), SearchDropdownView::maximumHeight);
        QTest::qWait(1); // the replaced display goes at the next turn of the loop
    }
    type("foxtrot");
    EXPECT_EQ(dropdown->height(), SearchDropdownView::maximumHeight) << "eleven rows scroll";
}

TEST_F(SearchDropdownViewGuiTest, OnlyAlbumsHaveNoDivider) {
    // Album rows whose tracks are gone still match.
    lib.db().execute("DELETE FROM tracks WHERE album_title LIKE 'charlie album%'");
    lib.db().execute("DELETE FROM tracks WHERE title LIKE 'charlie tune%'");
    type("charlie");
    EXPECT_EQ(headers(), QStringList({"Albums"}));
    EXPECT_EQ(rows("albumRow").size(), 3);
    EXPECT_EQ(dropdown->findChildren<Divider*>().size(), 0);
}

TEST_F(SearchDropdownViewGuiTest, RowTextsFollowWhatTheItemHas) {
    add("Lone zulu", std::nullopt, std::nullopt, 65);
    // 3725 seconds are 1 hour, 2 minutes and 5 seconds, which reaches the form with hours.
    add("zulu song", "Zulu Band", "Zulu Nights", 3725);
    // Inserted directly, to get an album that has no artist and no track of its own.
    lib.db().execute("INSERT INTO albums (title, title_sort, track_count, date_added) VALUES "
                     "('zulu orphan', 'zulu orphan', 1, 0)");
    // The counts are the scanner's to keep; here they are set as it would.
    lib.db().execute("UPDATE albums SET track_count = 1 WHERE title = 'Zulu Nights'");
    lib.db().execute("UPDATE artists SET track_count = 1 WHERE name = 'Zulu Band'");
    type("zulu");
    const QList<SearchDropdownRow*> tracks = rows("trackRow");
    ASSERT_EQ(tracks.size(), 2);
    EXPECT_EQ(line(tracks[0], "firstLine"), "Lone zulu");
    EXPECT_EQ(line(tracks[0], "secondLine"), "<none>") << "a single line without artist";
    EXPECT_EQ(line(tracks[0], "trailing"), formatDuration(65));
    // The artist takes the second line; the album is not shown in a track row.
    EXPECT_EQ(line(tracks[1], "secondLine"), "Zulu Band");
    EXPECT_EQ(line(tracks[1], "trailing"), "1:02:05");

    const QList<SearchDropdownRow*> albums = rows("albumRow");
    ASSERT_EQ(albums.size(), 2);
    EXPECT_EQ(line(albums[0], "firstLine"), "Zulu Nights");
    EXPECT_EQ(line(albums[0], "secondLine"), "Zulu Band");
    // The word stays "tracks" even for one.
    EXPECT_EQ(line(albums[0], "trailing"), "1 tracks");
    EXPECT_EQ(line(albums[1], "firstLine"), "zulu orphan");
    EXPECT_EQ(line(albums[1], "secondLine"), "1 tracks") << "the count twice without an artist";
    EXPECT_EQ(line(albums[1], "trailing"), "1 tracks");

    const QList<SearchDropdownRow*> artists = rows("artistRow");
    ASSERT_EQ(artists.size(), 1);
    EXPECT_EQ(line(artists[0], "firstLine"), "Zulu Band");
    // An artist row has its count on the second line and nothing at the end.
    EXPECT_EQ(line(artists[0], "secondLine"), "1 tracks");
    EXPECT_EQ(line(artists[0], "trailing"), "<none>");
}

TEST_F(SearchDropdownViewGuiTest, StatusAndNoResultsLines) {
    QSemaphore release;
    // Holds the database queue, so the search stays pending and the status line can be looked at.
    lib.db().dbQueue().async([&] { release.acquire(); });
    search.setSearchText("alpha");
    search.performSearch();
    ASSERT_TRUE(QTest::qWaitFor([&] { return search.isSearching(); }, 10000));
    EXPECT_EQ(dropdown->display(), SearchDropdownView::Display::searching);
    QWidget* status = dropdown->findChild<QWidget*>("searchingLine");
    ASSERT_NE(status, nullptr);
    EXPECT_NE(status->findChild<QLabel*>(), nullptr);
    EXPECT_EQ(status->findChild<QLabel*>()->text(), "Searching...");
    // One line of text with 16 above and 16 below.
    EXPECT_GE(dropdown->height(), 32 + status->findChild<QLabel*>()->fontMetrics().height());
    release.release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !search.isSearching(); }, 10000));
    EXPECT_EQ(dropdown->display(), SearchDropdownView::Display::results);

    // Blanks are answered without a query, the text with quotes after one that finds nothing. The
    // message must repeat each exactly as typed, with its blanks and quotes.
    for (const QString& text : {QString("  "), QString("no \"such\" thing"), QString(" \t")}) {
        SCOPED_TRACE(text.toStdString());
        type(text);
        EXPECT_EQ(dropdown->display(), SearchDropdownView::Display::noResults);
        QLabel* message = dropdown->findChild<QLabel*>("noResultsLine");
        ASSERT_NE(message, nullptr);
        EXPECT_EQ(message->text(), "No results for \"" + text + "\"");
        // Plain text, so that typed markup is shown as it is and not rendered.
        EXPECT_EQ(message->textFormat(), Qt::PlainText);
        EXPECT_GE(dropdown->height(), message->fontMetrics().height() + 32) << "16 above and below";
        QTest::qWait(1);
    }
}

TEST_F(SearchDropdownViewGuiTest, AClickHandsTheItemToItsCallbackOnly) {
    type("foxtrot");
    QTest::mouseClick(rows("trackRow").at(1), Qt::LeftButton);
    QTest::mouseClick(rows("albumRow").at(0), Qt::LeftButton);
    QTest::mouseClick(rows("artistRow").at(2), Qt::LeftButton);
    // Row 1 must hand over the track at index 1 of the results: rows keep the order of the
    // results.
    const QString second = QString::number(search.searchResults().tracks.at(1).id);
    EXPECT_EQ(picked, QStringList({"track " + second, "album foxtrot album 0", "artist foxtrot artist 2"}));
    EXPECT_EQ(search.searchText(), "foxtrot") << "the pop-up itself never clears";
    EXPECT_TRUE(dropdown->isVisible());
    for (QWidget* w : dropdown->findChildren<QWidget*>()) {
        // No part of the pop-up may take the keyboard focus, so a click leaves it where it was.
        EXPECT_EQ(w->focusPolicy(), Qt::NoFocus) << w->metaObject()->className();
    }
}

TEST_F(SearchDropdownViewGuiTest, PicturesArriveLaterAndStayWithTheirRows) {
    type("echo");
    // Pictures are asked for only for rows that are shown: four tracks, then three of the four
    // artists. Entries 4 to 6 are therefore the artists.
    ASSERT_EQ(artwork.held.size(), 4 + 3);
    EXPECT_EQ(artwork.held[0].what, "track:song");
    EXPECT_EQ(artwork.held[4].what, "artist:echo artist 0");
    QList<SearchDropdownRow*> artists = rows("artistRow");
    EXPECT_FALSE(artists[0]->hasPicture());
    artwork.held[4].completion(redSquare());
    artwork.held[5].completion(ArtworkError{});
    EXPECT_TRUE(artists[0]->hasPicture());
    EXPECT_FALSE(artists[1]->hasPicture()) << "a failure keeps the placeholder";

    // New results with the same artists keep the picture; a late answer for a row gone is dropped.
    const auto late = artwork.held[6].completion;
    // None of the requests is answered after this, so the picture in the first row can only have
    // been carried over from before.
    type("echo artist");
    // Lets the replaced rows go, so that the lookup finds just the new ones.
    QTest::qWait(1);
    artists = rows("artistRow");
    ASSERT_EQ(artists.size(), 3);
    EXPECT_TRUE(artists[0]->hasPicture());
    type("zzz nothing");
    QTest::qWait(1);
    // This is the answer for the third artist, whose row is gone by now. It must neither touch
    // that row nor bring one back.
    late(redSquare());
    EXPECT_TRUE(rows("artistRow").isEmpty());
}

} // namespace
