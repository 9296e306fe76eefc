/*
 * Follows smart playlist rules from their user-entered text to the tracks they select. The first
 * two tests compare the generated SQL and its bound parameters with exact expected text, passing
 * in a fixed time so that relative dates come out the same on each run. The others run the rules
 * through PlaylistDAO on a small real library, where NULL values, letter case and LIKE wildcards
 * decide the outcome. A rule whose value cannot be used gives no condition and drops out, so it
 * widens the selection instead of emptying it.
 */
#include "database/SmartPlaylistQuery.h"
#include "database/DatabaseTime.h"
#include "database/PlaylistDAO.h"
#include "support/QtPrinters.h"
#include "support/TestLibrary.h"

#include <gtest/gtest.h>

namespace {

using F = SmartPlaylistField;
using C = SmartPlaylistComparison;
// Seconds since the epoch. A rule for the last 7 days binds this minus 7 * 86400, which is
// 1,699,395,200.
constexpr double kNow = 1'700'000'000.0;
// A macro because adjacent string literals are joined by the compiler, which a constant could not
// do. It is the tail that settles ties after the chosen order.
#define ALBUM_ORDER ", album_title COLLATE NOCASE, album_id, disc_number, track_number, title_sort"

// Each rule gets a fresh id, which plays no part in the SQL compared below.
SmartPlaylistRule rule(F field, C comparison, const QString& value) {
    return SmartPlaylistRule{QUuid::createUuid(), field, comparison, value};
}

struct ConditionCase {
    F field;
    C comparison;
    const char* value;
    const char* sql; // nullptr: the rule gives no condition
    // Compared as a DatabaseValue, so a year is expected as a double even when the text was a
    // whole number.
    DatabaseValue param;
};

TEST(SmartPlaylistQueryTest, EachRuleGivesItsConditionAndBoundParameter) {
    // Text for LIKE has its percent signs, underscores and backslashes escaped, while equals binds
    // it unchanged because = knows no wildcards. Negated text rules and notInTheLast also accept
    // NULL, or tracks without a value would vanish from them. Numbers must fill the whole text and
    // stay finite: a space, a stray letter or 1e999 gives no condition. Days may be fractional, so
    // 1.5 reaches back 129,600 seconds. For a favorite, true in any case or 1 binds 1, and the
    // other texts here bind 0.
    const ConditionCase cases[] = {
        {F::title, C::contains, "100%", "title LIKE ? ESCAPE '\\'", "%100\\%%"},
        {F::title, C::contains, "a_b", "title LIKE ? ESCAPE '\\'", "%a\\_b%"},
        {F::title, C::contains, "C:\\x", "title LIKE ? ESCAPE '\\'", "%C:\\\\x%"},
        {F::title, C::contains, "", "title LIKE ? ESCAPE '\\'", "%%"},
        {F::artistName, C::doesNotContain, "x", "(artist_name NOT LIKE ? ESCAPE '\\' OR artist_name IS NULL)",
         "%x%"},
        {F::genreName, C::equals, "Ro%ck", "genre_name = ?", "Ro%ck"},
        {F::genreName, C::notEquals, "Rock", "(genre_name != ? OR genre_name IS NULL)", "Rock"},
        {F::albumTitle, C::beginsWith, "Th_", "album_title LIKE ? ESCAPE '\\'", "Th\\_%"},
        {F::albumTitle, C::endsWith, "ed", "album_title LIKE ? ESCAPE '\\'", "%ed"},
        {F::title, C::greaterThan, "5", nullptr, {}},
        {F::year, C::equals, "1965", "year = ?", 1965.0},
        {F::year, C::notEquals, "-2.5e1", "year != ?", -25.0},
        {F::playCount, C::greaterOrEqual, "3", "play_count >= ?", 3.0},
        {F::rating, C::lessThan, "3", "rating < ?", 3.0},
        {F::duration, C::lessOrEqual, "240.5", "duration <= ?", 240.5},
        {F::year, C::greaterThan, "1965", "year > ?", 1965.0},
        {F::year, C::equals, "19x5", nullptr, {}},
        {F::year, C::equals, "", nullptr, {}},
        {F::year, C::equals, " 1965", nullptr, {}},
        {F::year, C::equals, "1965 ", nullptr, {}},
        {F::year, C::equals, "1e999", nullptr, {}},
        {F::year, C::contains, "1965", nullptr, {}},
        {F::dateAdded, C::inTheLast, "7", "date_added >= ?", kNow - 7 * 86400.0},
        {F::dateAdded, C::lessThan, "1.5", "date_added < ?", kNow - 1.5 * 86400.0},
        {F::lastPlayed, C::notInTheLast, "30", "(last_played < ? OR last_played IS NULL)",
         kNow - 30 * 86400.0},
        {F::lastPlayed, C::greaterThan, "2", "last_played > ?", kNow - 2 * 86400.0},
        {F::lastPlayed, C::equals, "2", nullptr, {}},
        {F::dateAdded, C::inTheLast, "week", nullptr, {}},
        {F::isFavorite, C::equals, "TRUE", "is_favorite = ?", 1},
        {F::isFavorite, C::notEquals, "true", "is_favorite = ?", 1},
        {F::isFavorite, C::equals, "1", "is_favorite = ?", 1},
        {F::isFavorite, C::equals, "yes", "is_favorite = ?", 0},
        {F::isFavorite, C::equals, "0", "is_favorite = ?", 0},
        {F::isFavorite, C::equals, "", "is_favorite = ?", 0}};
    for (const ConditionCase& c : cases) {
        const SmartPlaylistRule r = rule(c.field, c.comparison, c.value);
        const auto condition = SmartPlaylistQuery::ruleCondition(r, kNow);
        const std::string label = (SmartPlaylistFields::displayName(c.field) + " " +
                                   SmartPlaylistComparisons::displayName(c.comparison) + " " + c.value)
                                      .toStdString();
        // Leaves before the text comparison, which needs a real string.
        if (!c.sql) {
            EXPECT_FALSE(condition) << label;
            continue;
        }
        ASSERT_TRUE(condition) << label;
        EXPECT_EQ(condition->text, c.sql) << label;
        // An assertion, because the next line reads the first parameter.
        ASSERT_EQ(condition->params.size(), 1) << label;
        EXPECT_EQ(condition->params[0], c.param) << label;
    }
}

TEST(SmartPlaylistQueryTest, TheStatementJoinsConditionsAndAppendsOrderAndLimit) {
    SmartPlaylistCriteria c;
    // The middle rule has an unusable year. It must leave no trace, neither a dangling AND nor a
    // parameter without a placeholder.
    c.rules = {rule(F::artistName, C::contains, "Bea"), rule(F::year, C::equals, "bad"),
               rule(F::year, C::greaterThan, "1965")};
    c.orderBy = SmartPlaylistOrder::dateAddedDesc;
    const auto all = SmartPlaylistQuery::selectStatement(c, kNow);
    EXPECT_EQ(
        all.text,
        "SELECT * FROM tracks WHERE artist_name LIKE ? ESCAPE '\\' AND year > ? ORDER BY date_added DESC" ALBUM_ORDER);
    // Parameters stand in the order of their placeholders: the artist pattern, then the year.
    EXPECT_EQ(all.params, DatabaseParams({"%Bea%", 1965.0}));
    // Any rule may now match, so the conditions are joined with OR. The limit is written into the
    // statement as a number, not bound, and the parameters stay as they were.
    c.matchAll = false;
    c.limit = 25;
    EXPECT_EQ(SmartPlaylistQuery::selectStatement(c, kNow).text,
              "SELECT * FROM tracks WHERE artist_name LIKE ? ESCAPE '\\' OR year > ? ORDER BY date_added "
              "DESC" ALBUM_ORDER " LIMIT 25");
    // The count has the same conditions but neither order nor limit, so it can exceed the number
    // of tracks listed.
    EXPECT_EQ(SmartPlaylistQuery::countStatement(c, kNow).text,
              "SELECT COUNT(*) as count FROM tracks WHERE artist_name LIKE ? ESCAPE '\\' OR year > ?");
    // With no usable rule left the WHERE goes too, and the statement covers the whole library.
    // Random order also comes without the album columns, as there are no ties to settle.
    c.rules = {rule(F::year, C::equals, "x")};
    c.orderBy = SmartPlaylistOrder::random;
    EXPECT_EQ(SmartPlaylistQuery::selectStatement(c, kNow).text,
              "SELECT * FROM tracks ORDER BY RANDOM() LIMIT 25");
    EXPECT_EQ(SmartPlaylistQuery::countStatement(c, kNow).text, "SELECT COUNT(*) as count FROM tracks");
}

// The same rules against a real library: which tracks each selects.
class SmartPlaylistSelectionTest : public ::testing::Test {
protected:
    void SetUp() override {
        struct Row {
            const char* title;
            std::optional<QString> artist;
            std::optional<QString> genre;
            std::optional<std::int64_t> rating;
            double addedDaysAgo;
            std::optional<double> playedDaysAgo;
            bool favorite;
        };
        // Chosen so that near misses show: an unescaped underscore would let a_b match axb as
        // well, the two Beatles differ only in case, and the missing values test how NULL is
        // treated.
        const Row rows[] = {{"100% Pure", "Beatles", "Rock", 5, 1, 1, true},
                            {"a_b", "beatles", "rock", std::nullopt, 10, std::nullopt, false},
                            {"axb", std::nullopt, std::nullopt, 2, 40, 60, false},
                            {"C:\\x", "Other", "Jazz", 3, 3, 5, true}};
        // These selections use the real clock, so the dates are set relative to it. They lie days
        // away from the limits of 7 and 30 used below, and the time the test takes cannot tip a
        // track over.
        const double now = DatabaseTime::now();
        for (const Row& r : rows) {
            AudioMetadata m = TestLibrary::metadata(r.title, r.title);
            m.artist = r.artist;
            m.genre = r.genre;
            const std::int64_t id = lib.addTrack(m);
            ASSERT_GT(id, 0);
            // Replaces the date the track got when added. A track never played gets NULL, which is
            // not the same as a play long ago.
            ASSERT_TRUE(lib.db().execute(
                "UPDATE tracks SET rating = ?, date_added = ?, last_played = ?, is_favorite = ? WHERE id = ?",
                {r.rating, now - r.addedDaysAgo * 86400,
                 r.playedDaysAgo ? std::optional(now - *r.playedDaysAgo * 86400) : std::nullopt, r.favorite,
                 id}));
        }
    }
    // Runs a single rule in title order, so that the expected lists can be written down in one
    // fixed order.
    QStringList select(F field, C comparison, const QString& value) {
        SmartPlaylistCriteria c;
        c.rules = {rule(field, comparison, value)};
        c.orderBy = SmartPlaylistOrder::titleAsc;
        QStringList titles;
        for (const Track& t : dao.getSmartPlaylistTracks(c)) {
            titles << t.title;
        }
        // Checks on each call that the count query selects as many tracks as the list query.
        EXPECT_EQ(dao.getSmartPlaylistTrackCount(c), titles.size());
        return titles;
    }
    TestLibrary lib;
    PlaylistDAO dao{lib.db()};
};

TEST_F(SmartPlaylistSelectionTest, RulesSelectTheTracksTheyDescribe) {
    struct Case {
        F field;
        C comparison;
        const char* value;
        QStringList expected;
    };
    // Equality is case-sensitive and LIKE is not for ASCII: "Rock" equals one genre, but
    // containing "rock" finds two. Empty text is contained in each title, so its negation selects
    // none. A track without an artist passes doesNotContain, whereas one without a rating passes
    // neither lessThan nor notEquals. For dates, lessThan 7 means added before that moment, so the
    // tracks of 10 and 40 days ago match. The unusable year selects all four.
    const Case cases[] = {{F::title, C::contains, "100%", {"100% Pure"}},
                          {F::title, C::contains, "a_b", {"a_b"}},
                          {F::title, C::contains, "C:\\x", {"C:\\x"}},
                          {F::title, C::contains, "", {"100% Pure", "a_b", "axb", "C:\\x"}},
                          {F::title, C::doesNotContain, "", {}},
                          {F::genreName, C::notEquals, "Rock", {"a_b", "axb", "C:\\x"}},
                          {F::genreName, C::equals, "Rock", {"100% Pure"}},
                          {F::genreName, C::contains, "rock", {"100% Pure", "a_b"}},
                          {F::artistName, C::doesNotContain, "beat", {"axb", "C:\\x"}},
                          {F::rating, C::lessThan, "3", {"axb"}},
                          {F::rating, C::notEquals, "5", {"axb", "C:\\x"}},
                          {F::dateAdded, C::inTheLast, "7", {"100% Pure", "C:\\x"}},
                          {F::dateAdded, C::lessThan, "7", {"a_b", "axb"}},
                          {F::lastPlayed, C::notInTheLast, "30", {"a_b", "axb"}},
                          {F::isFavorite, C::equals, "TRUE", {"100% Pure", "C:\\x"}},
                          {F::isFavorite, C::equals, "yes", {"a_b", "axb"}},
                          {F::year, C::equals, "19x5", {"100% Pure", "a_b", "axb", "C:\\x"}}};
    for (const Case& c : cases) {
        EXPECT_EQ(select(c.field, c.comparison, c.value), c.expected)
            << SmartPlaylistFields::displayName(c.field).toStdString() << " "
            << SmartPlaylistComparisons::displayName(c.comparison).toStdString() << " " << c.value;
    }
}

// A folder scanned at once gives every track the same date added: the newest-first default must
// still list them as their albums do, not in whatever order the table holds them.
TEST(SmartPlaylistOrderTest, TracksAddedTogetherListInAlbumDiscAndTrackOrder) {
    TestLibrary lib;
    struct Row {
        const char* title;
        const char* album;
        std::int64_t disc;
        std::int64_t track;
    };
    // Inserted out of order, so the table's own order cannot pass for the right one. Track 10 has
    // to follow track 2, which shows that numbers are compared and not the titles.
    const Row rows[] = {{"B2-1", "Beta", 2, 1}, {"A1-2", "Alpha", 1, 2}, {"B1-1", "Beta", 1, 1},
                        {"A1-1", "Alpha", 1, 1}, {"A1-10", "Alpha", 1, 10}};
    for (const Row& r : rows) {
        AudioMetadata m = TestLibrary::metadata(r.title, r.title);
        m.album = QString::fromUtf8(r.album);
        m.discNumber = r.disc;
        m.trackNumber = r.track;
        const std::int64_t id = lib.addTrack(m);
        ASSERT_GT(id, 0);
        // The same value in each row makes the date useless for sorting and leaves the order to
        // the columns after it.
        ASSERT_TRUE(lib.db().execute("UPDATE tracks SET date_added = ? WHERE id = ?", {kNow, id}));
    }
    // Both directions give one list: descending applies to the date alone, and the columns after
    // it stay ascending.
    for (const SmartPlaylistOrder order : {SmartPlaylistOrder::dateAddedDesc, SmartPlaylistOrder::dateAddedAsc}) {
        SmartPlaylistCriteria c;
        c.orderBy = order;
        QStringList titles;
        for (const Track& t : PlaylistDAO(lib.db()).getSmartPlaylistTracks(c)) {
            titles << t.title;
        }
        EXPECT_EQ(titles, QStringList({"A1-1", "A1-2", "A1-10", "B1-1", "B2-1"}))
            << SmartPlaylistOrders::rawValue(order).toStdString();
    }
}

TEST_F(SmartPlaylistSelectionTest, TheCountIgnoresLimitAndOrdersApply) {
    SmartPlaylistCriteria c;
    // Two of the four tracks, so the list is cut while the count further down is not.
    c.limit = 2;
    c.orderBy = SmartPlaylistOrder::artistAsc;
    const QList<Track> tracks = dao.getSmartPlaylistTracks(c);
    ASSERT_EQ(tracks.size(), 2);
    // SQLite puts NULL before other values in ascending order.
    EXPECT_FALSE(tracks[0].artistName) << "no artist sorts first";
    // "Beatles" and "beatles" tie when case is ignored, so either may come second; lower-casing
    // accepts both.
    EXPECT_EQ(tracks[1].artistName.value_or("").toLower(), "beatles") << "ASCII case is ignored";
    EXPECT_EQ(dao.getSmartPlaylistTrackCount(c), 4);
    // Without rules the clause is empty, with no WHERE left over, and can be appended as it is.
    EXPECT_EQ(PlaylistDAO::buildWhereClause(true, {}).text, "");
    EXPECT_TRUE(PlaylistDAO::buildRuleCondition(rule(F::year, C::equals, "2000")));
}

} // namespace
