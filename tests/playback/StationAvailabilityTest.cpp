/*
 * Checks which built-in stations have at least one matching track in the library. The class under
 * test refreshes asynchronously and announces its result by signal, so a helper waits for that
 * signal before reading the stations. Its answer is compared with a separate count query per
 * station, which serves as the reference. Genre matching has to agree with SQLite's ASCII-only
 * case folding, and a direct comparison with SQLite covers that rule.
 */
#include "playback/StationAvailability.h"

#include "database/TrackDAO.h"
#include "support/Polling.h"
#include "support/TestLibrary.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <optional>

namespace {

QStringList ids(const QList<RadioStation>& stations) {
    QStringList out;
    for (const RadioStation& station : stations) {
        out << station.id;
    }
    return out;
}

// The stations the per-station count query keeps, in the built-in order.
QStringList countedStations(DatabaseManager& db) {
    TrackDAO dao(db);
    QStringList out;
    for (const RadioStation& station : RadioStation::builtInStations()) {
        // A station counts when some track matches one of its keywords and is not ruled out by its
        // exclusions.
        if (dao.countTracksByGenres(station.keywords, RadioStation::excludedKeywords(station)) > 0) {
            out << station.id;
        }
    }
    return out;
}

// Returns nothing because GoogleTest's ASSERT macros need a void function. A genre can be absent
// or an empty string, and the two are stored as given.
void addTracks(TestLibrary& library, const QList<std::optional<QString>>& genres) {
    int n = 0;
    for (const std::optional<QString>& genre : genres) {
        AudioMetadata m = TestLibrary::metadata(QString::number(n), QStringLiteral("t%1").arg(n));
        m.genre = genre;
        ++n;
        ASSERT_GT(library.addTrack(m), 0);
    }
}

QStringList refreshed(DatabaseManager& db) {
    StationAvailability availability(db);
    // Attached before refresh, so the signal cannot be missed however early it comes.
    QSignalSpy published(&availability, &StationAvailability::stationsChanged);
    availability.refresh();
    EXPECT_TRUE(Polling::until([&] { return published.count() == 1; }));
    return ids(availability.stations());
}

} // namespace

TEST(StationAvailabilityTest, TheStationsFoundAreTheOnesTheCountQueryKeeps) {
    // Appended to "FUN" below, it would read as "funk" after Unicode lower-casing and wrongly
    // match a keyword.
    const QString kelvinK = QString(QChar(0x212A)); // lower-cases to "k" in Unicode, not in SQLite
    struct Case {
        const char* what;
        QList<std::optional<QString>> genres;
        QStringList expected; // a spot check besides the equality
    };
    const Case cases[] = {
        {"empty library", {}, {}},
        {"no genres at all", {std::nullopt, QString()}, {}},
        {"rock forms and jazz",
         {"Rock", "Hard Rock", "rock & roll", "Jazz Fusion", "ROCK"},
         {"rock", "jazz"}},
        // "punk" belongs to a more specific station, so the broad rock station gets nothing.
        {"only excluded matches", {"Punk Rock"}, {"punk"}},
        {"SQLite folds ASCII only", {"FUN" + kelvinK, QStringLiteral("R\u00D6CK")}, {}},
        {"mixed case and substrings",
         {"Synthpop", "Deep House", "hip hop", "Trip-Hop", "Bossa Nova", "Ska Punk", "Death Metal", "Folk"},
         {"pop", "electronic", "hiphop", "folk", "metal", "punk", "jazz", "reggae", "latin"}},
        {"genres no station knows", {"Spoken Word", "Audiobook", "Soundtrack"}, {}},
    };
    for (const Case& c : cases) {
        // A new library for each case, so genres from earlier rows cannot keep a station
        // available.
        TestLibrary library;
        addTracks(library, c.genres);
        const QStringList counted = countedStations(library.db());
        const QStringList found = refreshed(library.db());
        // Compares the lists as they are, so the stations also have to come in the built-in order.
        EXPECT_EQ(found, counted) << c.what;
        for (const QString& id : c.expected) {
            EXPECT_TRUE(found.contains(id)) << c.what << ": " << id.toStdString();
        }
        // An empty expectation is strict: nothing may be found. Otherwise the expected ids are a
        // subset, and further stations are allowed.
        if (c.expected.isEmpty()) {
            EXPECT_TRUE(found.isEmpty()) << c.what;
        }
    }
}

TEST(StationAvailabilityTest, OnlyTheNewestRefreshIsPublished) {
    TestLibrary library;
    addTracks(library, {QString("Jazz")});
    StationAvailability availability(library.db());
    QSignalSpy published(&availability, &StationAvailability::stationsChanged);
    availability.refresh();
    // Changes the data between the two requests so that their results can be told apart. The first
    // may read Jazz or already Blues, but its result must be dropped either way.
    ASSERT_TRUE(library.db().execute("UPDATE tracks SET genre_name = 'Blues'"));
    availability.refresh();
    EXPECT_TRUE(Polling::until([&] { return published.count() >= 1; }));
    // Gives a late result from the first refresh time to arrive; checking at once could miss a
    // second signal.
    Polling::runFor(100);
    EXPECT_EQ(published.count(), 1);
    EXPECT_EQ(ids(availability.stations()), QStringList{"blues"});
}

// The two sides are folded differently. The keyword is lower-cased by Qt with full Unicode rules,
// the genre only in its ASCII letters. So the genre "électro" contains the keyword "Électro", but
// the genre "ÉLECTRO" keeps its capital É and does not contain "électro". An empty keyword is
// contained in any genre.
TEST(StationAvailabilityTest, GenreContainsFoldsLikeSqlite) {
    struct Case {
        QString genre;
        QString keyword;
        bool contains;
    };
    const Case cases[] = {
        {"HARD ROCK", "rock", true},   {"rock", "Rock", true},        {"Röck", "rock", false},
        {"R&B Soul", "r&b", true},     {"", "rock", false},           {"Rock", "", true},
        {"Hip-Hop", "hip hop", false}, {"ÉLECTRO", "électro", false}, {"électro", "Électro", true},
    };
    TestLibrary library;
    for (const Case& c : cases) {
        EXPECT_EQ(StationAvailability::genreContains(c.genre, c.keyword), c.contains)
            << c.genre.toStdString() << " / " << c.keyword.toStdString();
        // The same question to SQLite itself.
        const QString sqlite = library.scalar("SELECT LOWER(?) LIKE ?",
                                              {c.genre, QStringLiteral("%") + c.keyword.toLower() + "%"});
        // LIKE treats % and _ as wildcards, and the keywords in the table contain neither, so the
        // pattern is a plain substring search. Checking it against the same expectation shows that
        // the table itself describes SQLite correctly.
        EXPECT_EQ(sqlite == "1", c.contains) << c.genre.toStdString() << " / " << c.keyword.toStdString();
    }
}
