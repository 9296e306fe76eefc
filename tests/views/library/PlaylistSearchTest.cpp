/*
 * Checks the text search of a playlist without a page or a database. A PlaylistSearch is built
 * once from a list of tracks, and filter() then returns the entries that match a text, in the
 * order of the list it is given. Case is ignored, and a match has to lie within one field of one
 * entry.
 */
#include "views/library/PlaylistSearch.h"

#include <gtest/gtest.h>

namespace {

// Artist and album can be absent or empty, and the tests use both: "Charlie" has no artist at all,
// "Delta" has empty strings.
Track track(const QString& title, std::optional<QString> artist = std::nullopt,
            std::optional<QString> album = std::nullopt) {
    Track t;
    t.title = title;
    t.artistName = std::move(artist);
    t.albumTitle = std::move(album);
    return t;
}

QStringList titles(const QList<Track>& tracks) {
    QStringList out;
    for (const Track& t : tracks) {
        out << t.title;
    }
    return out;
}

} // namespace

TEST(PlaylistSearchTest, MatchesAnyFieldWithinOneEntryInListOrder) {
    const QList<Track> tracks = {track("Alpha", "Miles", "Blue"), track("Bravo", "Miles", "Sketches"),
                                 track("Charlie", std::nullopt, "Blue Train"), track("Delta", "", ""),
                                 track("Echo", "Nina", "Café")};
    const PlaylistSearch search(tracks);
    struct Case {
        QString text;
        QStringList found;
    };
    const Case cases[] = {
        {"", {"Alpha", "Bravo", "Charlie", "Delta", "Echo"}},
        {"MILES", {"Alpha", "Bravo"}},       // one artist, two rows
        {"blue", {"Alpha", "Charlie"}},      // albums that share a prefix
        {"ha", {"Alpha", "Charlie"}},        // titles
        {"avo", {"Bravo"}},
        {"ab", {}},                          // "Alpha" then "Bravo": no match across two titles
        {"milesblue", {}},                   // nor across two names
        {"é", {"Echo"}},
        {" ", {"Charlie"}},                  // blanks are a real search: "Blue Train"
        {"zzz", {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(titles(search.filter(tracks, c.text)), c.found) << c.text.toStdString();
    }
}

TEST(PlaylistSearchTest, RowsAddedAfterTheKeysAndControlCharactersAreStillMatched) {
    QList<Track> tracks = {track("Alpha"), track("Bravo")};
    const PlaylistSearch search(tracks);
    // The search was built for two rows and now gets three, so the last one has to be matched
    // without anything prepared for it.
    tracks.append(track("Alphabet"));
    EXPECT_EQ(titles(search.filter(tracks, "alpha")), QStringList({"Alpha", "Alphabet"}));
    tracks.append(track(QStringLiteral("Nul") + QChar(0) + QStringLiteral("Title")));
    // A QString can hold a null character. If the search joined its fields with one, looking for
    // it would also find the other rows, so exactly one result is expected.
    EXPECT_EQ(titles(search.filter(tracks, QString(QChar(0)))).size(), 1);
}
