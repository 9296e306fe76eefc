/*
 * Checks the table model without a view: cell texts and roles, sorting, filtering, drag and drop,
 * and the signals sent when rows change. Most tests load tracks with setTracks(), act on the model
 * and read the shown order back through tracks(). Two orders matter throughout: the page's own
 * order, which setTracks() and appendTracks() bring back, and the order shown after a sort or a
 * drop. Sort keys are made on the first sort and have to stay with their rows, so several tests
 * sort once, change the rows and sort again.
 */
#include "app/tables/TrackTableModel.h"
#include "app/tables/TrackDragPayload.h"
#include "shared/Collation.h"
#include "support/QtPrinters.h"

#include <QCoreApplication>
#include <QLocale>
#include <QMimeData>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

using Column = TrackTableColumn;

Track track(std::int64_t id, const QString& title) {
    Track t;
    t.id = id;
    t.title = title;
    return t;
}

// Ids count from 1 in list order, so in the tests below a title's place plus one is its id: the
// third title has id 3.
QList<Track> named(const QStringList& titles) {
    QList<Track> tracks;
    for (int i = 0; i < titles.size(); ++i) {
        tracks.append(track(i + 1, titles[i]));
    }
    return tracks;
}

// Reads tracks(), so it gives the rows as shown now: sorted, and without those hidden by
// showOnly().
QStringList titlesOf(const TrackTableModel& model) {
    QStringList titles;
    for (const Track& t : model.tracks()) {
        titles << t.title;
    }
    return titles;
}

// data() is called without a role and so answers for display; section() turns the column into the
// index the model counts by.
QString cell(const TrackTableModel& model, int row, Column column) {
    return model.data(model.index(row, TrackTableColumns::section(column))).toString();
}

// Holds the ids under the track type alone, with no plain text beside it, so a drop that succeeds
// with it was read from that type.
std::unique_ptr<QMimeData> payload(const QList<std::int64_t>& ids) {
    auto mime = std::make_unique<QMimeData>();
    mime->setData(TrackDragPayload::trackIdsType, TrackDragPayload::encodeTrackIds(ids).toUtf8());
    return mime;
}

// Runs the queued request for more rows, if one was made.
void deliver() {
    // The second pass takes up whatever the first one may have queued in turn.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

// Changes the default locale for one block and puts the old one back at its end. The collation is
// reset after both switches, so that it picks up the locale then in force and later tests don't
// compare by a locale that is gone.
class LocaleScope {
public:
    explicit LocaleScope(const QLocale& locale) {
        QLocale::setDefault(locale);
        Collation::resetForLocaleChange();
    }
    ~LocaleScope() {
        QLocale::setDefault(saved_);
        Collation::resetForLocaleChange();
    }

private:
    // Default-constructed, it copies the default locale. Members are initialised before the
    // constructor body runs, so this is still the old locale and not the one being set.
    QLocale saved_;
};

TEST(TrackTableModelTest, CellsShowTheTrackAsTheColumnsSay) {
    // The four tracks differ in what the badge looks at: plain has 16 bit at 44100 Hz, deep only a
    // bit depth, fast and opus only a sample rate. Between them they also leave out the artist,
    // album, year and track number, so the fallback and the empty texts both come up.
    Track plain = track(1, "Plain");
    plain.bitDepth = 16;
    plain.sampleRate = 44100;
    // 3725 seconds are 3600 + 2 * 60 + 5, shown as "1:02:05".
    plain.duration = 3725;
    plain.trackNumber = 7;
    plain.year = 1999;
    Track deep = track(2, "Deep");
    deep.bitDepth = 24;
    deep.artistName = "Track Artist";
    deep.albumArtistName = "Album Artist";
    deep.albumTitle = "Album";
    Track fast = track(3, "Fast");
    fast.sampleRate = 48000;
    fast.formatName = "FLAC";
    fast.artistName = "Track Artist";
    // The fraction is not shown: 59.4 seconds read "0:59".
    fast.duration = 59.4;

    Track opus = track(4, "Lossy");
    opus.sampleRate = 48000; // Opus always decodes at 48 kHz
    opus.formatName = "OPUS";

    TrackTableModel model;
    model.setTracks({plain, deep, fast, opus});
    struct Case {
        int row;
        Column column;
        QString text;
    };
    const Case cases[] = {
        {0, Column::trackNumber, "7"},
        {0, Column::title, "Plain"},
        {0, Column::artist, "Unknown Artist"},
        {0, Column::album, "Unknown Album"},
        {0, Column::year, "1999"},
        {0, Column::duration, "1:02:05"},
        {1, Column::trackNumber, ""},
        {1, Column::artist, "Album Artist"},
        {1, Column::album, "Album"},
        {1, Column::year, ""},
        {2, Column::artist, "Track Artist"},
        {2, Column::duration, "0:59"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(cell(model, c.row, c.column), c.text) << c.row << "/" << int(c.column);
    }
    // More than 16 bit or more than 44100 Hz is enough on its own, as deep and fast show. The
    // lossy format loses the badge although its rate equals that of fast.
    const int badge = TrackTableModel::HiResRole;
    EXPECT_FALSE(model.data(model.index(0, 1), badge).toBool()) << "16 bit, 44100 Hz";
    EXPECT_TRUE(model.data(model.index(1, 1), badge).toBool()) << "24 bit";
    EXPECT_TRUE(model.data(model.index(2, 1), badge).toBool()) << "48000 Hz";
    EXPECT_FALSE(model.data(model.index(3, 1), badge).toBool()) << "lossy at 48000 Hz";
    const int right = int(Qt::AlignRight | Qt::AlignVCenter);
    // Sections 0, 4 and 5 are track number, year and duration, the number columns; the title in
    // section 1 stands for a column that is not right-aligned.
    EXPECT_EQ(model.data(model.index(0, 0), Qt::TextAlignmentRole).toInt(), right);
    EXPECT_EQ(model.data(model.index(0, 4), Qt::TextAlignmentRole).toInt(), right);
    EXPECT_EQ(model.data(model.index(0, 5), Qt::TextAlignmentRole).toInt(), right);
    EXPECT_NE(model.data(model.index(0, 1), Qt::TextAlignmentRole).toInt(), right);
    QStringList headers;
    for (int s = 0; s < model.columnCount(); ++s) {
        headers << model.headerData(s, Qt::Horizontal).toString();
    }
    // This order is also what the bare section numbers in these tests rely on, such as 1 for the
    // title and 4 for the year.
    EXPECT_EQ(headers, (QStringList{"#", "Title", "Artist", "Album", "Year", "Duration", "Rating"}));
}

TEST(TrackTableModelTest, SortsByEachColumnsRuleStablyInBothDirections) {
    // The titles mix case and digit runs, and several rows share a value or have none in the other
    // columns, so each expected list depends on how ties are kept as well as on the column's rule.
    QList<Track> rows = named({"Track 10", "track 2", "Track 1", "Zed", "alpha"});
    rows[0].year = 2001;
    rows[2].year = 1990;
    rows[3].year = 2001;
    // Only two rows are rated. The three without a rating come before 2 and 5 in ascending order,
    // and among themselves keep the order Track 1, Zed, alpha.
    rows[0].rating = 5;
    rows[1].rating = 2;
    rows[0].duration = 30;
    // "track 2" and "Zed" both last 10 seconds; "track 2" stands first in the list and so stays
    // first in the sorted one.
    rows[1].duration = 10;
    rows[2].duration = 20;
    rows[3].duration = 10;
    rows[4].duration = 40;
    rows[3].albumArtistName = "B";
    rows[1].artistName = "a";
    struct Case {
        Column column;
        Qt::SortOrder order;
        QStringList expected;
    };
    const Case cases[] = {
        {Column::title, Qt::AscendingOrder, {"alpha", "Track 1", "track 2", "Track 10", "Zed"}},
        {Column::title, Qt::DescendingOrder, {"Zed", "Track 10", "track 2", "Track 1", "alpha"}},
        // No year counts as 0 and comes first; equal years keep the present order.
        {Column::year, Qt::AscendingOrder, {"track 2", "alpha", "Track 1", "Track 10", "Zed"}},
        {Column::year, Qt::DescendingOrder, {"Track 10", "Zed", "Track 1", "track 2", "alpha"}},
        {Column::rating, Qt::AscendingOrder, {"Track 1", "Zed", "alpha", "track 2", "Track 10"}},
        {Column::duration, Qt::AscendingOrder, {"track 2", "Zed", "Track 1", "Track 10", "alpha"}},
        // "Unknown Artist" for three; "a" and "B" compare without case.
        {Column::artist, Qt::AscendingOrder, {"track 2", "Zed", "Track 10", "Track 1", "alpha"}},
        {Column::trackNumber, Qt::AscendingOrder, {"Track 10", "track 2", "Track 1", "Zed", "alpha"}},
    };
    for (const Case& c : cases) {
        // A new model for each case, because ties keep the order shown before the sort: on a
        // reused model the last case's result would decide them.
        TrackTableModel model;
        model.setTracks(rows);
        model.sort(TrackTableColumns::section(c.column), c.order);
        EXPECT_EQ(titlesOf(model), c.expected) << int(c.column) << "/" << int(c.order);
    }
}

// A replaced row sorts by its new texts: its key is made again unless its drawn texts stayed, and a
// text that came to be there, even empty, is a change.
TEST(TrackTableModelTest, AReplacedRowSortsByItsNewTexts) {
    struct Case {
        const char* what;
        std::function<void(Track&)> change;
        QStringList expected;
    };
    const Case cases[] = {
        {"an album artist that is there but empty",
         [](Track& t) { t.albumArtistName = QString(""); },
         {"c", "a", "b"}},
        {"another track artist", [](Track& t) { t.artistName = "A"; }, {"c", "a", "b"}},
        {"another rating only", [](Track& t) { t.rating = 5; }, {"a", "b", "c"}},
    };
    for (const Case& c : cases) {
        // The artists M, N and Z put the rows in the order a, b, c. An empty artist and "A" both
        // sort before M and so bring "c" to the front, while a new rating leaves its artist Z and
        // its last place alone.
        QList<Track> rows = named({"a", "b", "c"});
        rows[0].artistName = "M";
        rows[1].artistName = "N";
        rows[2].artistName = "Z";
        TrackTableModel model;
        model.setTracks(rows);
        const int artist = TrackTableColumns::section(Column::artist);
        model.sort(artist, Qt::AscendingOrder); // keys made
        Track changed = rows[2];
        c.change(changed);
        // If the key for "Z" were kept here, the second sort would leave "c" last and the first
        // two cases would fail.
        model.replaceTrack(2, changed);
        model.sort(artist, Qt::AscendingOrder);
        EXPECT_EQ(titlesOf(model), c.expected) << c.what;
    }
}

// By character codes "Track 10" would come before "Track 2", as '1' is less than '2', and "track
// 1" would come last, as 't' is greater than 'T'. The expected order needs digit runs read as
// numbers and case set aside, in the C locale too.
TEST(TrackTableModelTest, DigitRunsCompareByValueUnderEveryLocaleTheCLocaleIncluded) {
    for (const QLocale& locale : {QLocale::c(), QLocale(QLocale::German, QLocale::Germany),
                                  QLocale(QLocale::English, QLocale::UnitedStates)}) {
        // Has to exist before the model sorts, since the keys are made with the collation then in
        // force.
        LocaleScope scope(locale);
        TrackTableModel model;
        model.setTracks(named({"Track 10", "Track 2", "track 1"}));
        model.sort(TrackTableColumns::section(Column::title), Qt::AscendingOrder);
        EXPECT_EQ(titlesOf(model), (QStringList{"track 1", "Track 2", "Track 10"}))
            << locale.name().toStdString();
    }
}

TEST(TrackTableModelTest, ALongListSortsStablyAsTheCollatorOrdersItsTitles) {
    // Long enough for keys and sort to be split over several threads; many titles repeat.
    QList<Track> rows;
    // The letters repeat every 26 rows and the numbers every 97, so a title comes back after 26 *
    // 97 = 2522 rows and occurs nine or ten times in the list. The counter is 64 bits wide because
    // 24999 * 104729 is about 2.6 billion, more than a 32-bit int can hold.
    for (qint64 i = 0; i < 25'000; ++i) {
        rows << track(
            i + 1,
            QStringLiteral("%1 Song %2").arg(QChar(char16_t(u'a' + (i * 7919) % 26))).arg((i * 104729) % 97));
    }
    for (const Qt::SortOrder order : {Qt::AscendingOrder, Qt::DescendingOrder}) {
        QList<Track> expected = rows;
        // Descending order turns the comparison round instead of reversing the sorted list.
        // Reversing would also turn round the rows with equal titles, which have to keep their
        // order in both directions.
        std::stable_sort(expected.begin(), expected.end(), [&](const Track& a, const Track& b) {
            const int c = Collation::standardCompare(a.title, b.title);
            return order == Qt::AscendingOrder ? c < 0 : c > 0;
        });
        TrackTableModel model;
        model.setTracks(rows);
        model.sort(TrackTableColumns::section(Column::title), order);
        const QList<Track> sorted = model.tracks();
        ASSERT_EQ(sorted.size(), expected.size());
        qsizetype mismatches = 0;
        for (qsizetype i = 0; i < sorted.size(); ++i) {
            // Ids are compared because the titles repeat: two swapped rows with the same title
            // would not be noticed. Counting the differences gives one failure message instead of
            // thousands.
            mismatches += sorted[i].id != expected[i].id ? 1 : 0;
        }
        EXPECT_EQ(mismatches, 0) << int(order);
    }
}

// One model goes through all the steps, so each starts from the order the last one left. With b=1,
// A=2, b=3, a=4 and B=5, ascending gives 2 4 | 1 3 5. Descending swaps the two groups but not the
// rows inside them, giving 1 3 5 | 2 4.
TEST(TrackTableModelTest, RepeatedSortsKeepEqualRowsInTheirShownOrder) {
    TrackTableModel model;
    QList<Track> rows = named({"b", "A", "b", "a", "B"});
    model.setTracks(rows);
    // The titles differ only in case or not at all, so ids are needed to tell equal rows apart.
    const auto ids = [&] {
        QList<std::int64_t> out;
        for (const Track& t : model.tracks()) {
            out << t.id;
        }
        return out;
    };
    const int title = TrackTableColumns::section(Column::title);
    struct Step {
        int column;
        Qt::SortOrder order;
        QList<std::int64_t> expected;
    };
    const Step steps[] = {
        {title, Qt::AscendingOrder, {2, 4, 1, 3, 5}},
        {title, Qt::DescendingOrder, {1, 3, 5, 2, 4}},
        {TrackTableColumns::section(Column::year), Qt::AscendingOrder, {1, 3, 5, 2, 4}}, // all equal
        {title, Qt::AscendingOrder, {2, 4, 1, 3, 5}},
        {title, Qt::AscendingOrder, {2, 4, 1, 3, 5}},
    };
    for (const Step& step : steps) {
        model.sort(step.column, step.order);
        EXPECT_EQ(ids(), step.expected);
    }
}

TEST(TrackTableModelTest, AnUpdateAfterASortShowsThePagesOrderAgain) {
    TrackTableModel model;
    const QList<Track> page = named({"b", "c", "a"});
    model.setTracks(page);
    model.sort(TrackTableColumns::section(Column::title), Qt::AscendingOrder);
    ASSERT_EQ(titlesOf(model), (QStringList{"a", "b", "c"}));
    // The same list as before, yet it is not ignored: the sort is undone and the page's order
    // comes back.
    model.setTracks(page);
    EXPECT_EQ(titlesOf(model), (QStringList{"b", "c", "a"}));
    // Keys follow the rows through sorts and added pages: a later sort still orders everything.
    QList<Track> longer = page;
    longer.append(track(9, "0 first"));
    // The shown order is b, c, a at this point, so the longer list only adds a row, and that row
    // needs a key before the next sort.
    model.setTracks(longer);
    model.sort(TrackTableColumns::section(Column::title), Qt::DescendingOrder);
    EXPECT_EQ(titlesOf(model), (QStringList{"c", "b", "a", "0 first"}));
    model.sort(TrackTableColumns::section(Column::title), Qt::AscendingOrder);
    EXPECT_EQ(titlesOf(model), (QStringList{"0 first", "a", "b", "c"}));
}

// A page's search narrows the rows the table holds: row numbers, ids and tracks are those shown, a
// header sort holds for the narrowed and the widened view, and any update of the rows shows them all.
TEST(TrackTableModelTest, ANarrowedViewShowsOnlyTheGivenRowsAndAnUpdateShowsEveryRowAgain) {
    TrackTableModel model;
    const QList<Track> page = named({"d", "b", "a", "c", "e"});
    model.setTracks(page);
    // The numbers are places in the page's list: 0, 2 and 4 are "d", "a" and "e". Ids follow the
    // same list, so "a" has id 3 and the hidden "b" has id 2.
    model.showOnly({0, 2, 4, 99, -1}); // places out of range are skipped
    EXPECT_TRUE(model.isFiltered());
    ASSERT_EQ(titlesOf(model), (QStringList{"d", "a", "e"}));
    EXPECT_EQ(model.trackAt(1)->id, 3);
    EXPECT_EQ(model.rowOf(2), -1) << "a hidden row has no row number";
    EXPECT_EQ(model.rowAt(3), nullptr);
    EXPECT_EQ(model.rows().size(), 5) << "the page's rows are all kept";

    model.sort(TrackTableColumns::section(Column::title), Qt::AscendingOrder);
    EXPECT_EQ(titlesOf(model), (QStringList{"a", "d", "e"}));
    // Places still count in the page's order after a sort: 0, 1 and 2 are "d", "b" and "a", shown
    // sorted as a, b, d. Counted in the sorted order they would give a, b, c.
    model.showOnly({0, 1, 2});
    EXPECT_EQ(titlesOf(model), (QStringList{"a", "b", "d"}));
    // The hidden rows come back into their sorted places, although the header sort was made while
    // they were out of view.
    model.showAll();
    EXPECT_FALSE(model.isFiltered());
    EXPECT_EQ(titlesOf(model), (QStringList{"a", "b", "c", "d", "e"}));

    model.showOnly({1});
    QList<Track> longer = page;
    longer.append(track(9, "f"));
    model.setTracks(longer); // starts with the one shown row's id: still every row, in page order
    EXPECT_FALSE(model.isFiltered());
    EXPECT_EQ(titlesOf(model), (QStringList{"d", "b", "a", "c", "e", "f"}));

    model.showOnly({1});
    // Appending drops the filter just as setTracks() does, so the new row cannot be hidden by
    // places given before it came.
    model.appendTracks({track(10, "g")});
    EXPECT_EQ(titlesOf(model), (QStringList{"d", "b", "a", "c", "e", "f", "g"}));
}

TEST(TrackTableModelTest, APageThatTakesOverTheShownOrderKeepsItsRowsAndSortsRight) {
    TrackTableModel model;
    model.setAllowReorder(true);
    QList<Track> page = named({"d", "b", "a", "c"});
    model.setTracks(page);
    model.sort(TrackTableColumns::section(Column::title), Qt::DescendingOrder); // keys made: d c b a
    const auto mime = payload({3});                                             // "a" to the top
    // The rows show d, c, b, a after the sort, and gap 0 lies above "d". The drop leaves an order
    // that is neither the page's nor a sorted one.
    ASSERT_TRUE(model.dropMimeData(mime.get(), Qt::MoveAction, 0, 0, {}));
    ASSERT_EQ(titlesOf(model), (QStringList{"a", "d", "c", "b"}));
    // The page stores the new order and adds a row: no reset, and the kept keys still fit their rows.
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    QList<Track> stored = model.tracks();
    // The id stays, so the row still counts as the same one, but its key has to be made again:
    // with the key for "c" the row "e" would sort between "b" and "d".
    stored[2].title = "e"; // renamed meanwhile
    stored.append(track(9, "0"));
    model.setTracks(stored);
    EXPECT_EQ(reset.size(), 0);
    EXPECT_EQ(titlesOf(model), (QStringList{"a", "d", "e", "b", "0"}));
    model.sort(TrackTableColumns::section(Column::title), Qt::AscendingOrder);
    EXPECT_EQ(titlesOf(model), (QStringList{"0", "a", "b", "d", "e"}));
}

// dropRow names a gap counted before the dragged rows are taken out. Dragging A to gap 2 puts it
// above C: B A C D. Several rows land together, so A and C dropped at the end give B D A C.
TEST(TrackTableModelTest, ReorderDropsMoveTheDraggedRowsToTheGap) {
    struct Case {
        QList<std::int64_t> dragged; // ids: A=1, B=2, C=3, D=4
        int dropRow;                 // -1: after the last row
        QStringList expected;
    };
    const Case cases[] = {
        {{1}, 2, {"B", "A", "C", "D"}},    {{4}, 1, {"A", "D", "B", "C"}}, {{1, 3}, -1, {"B", "D", "A", "C"}},
        {{3, 1}, 4, {"B", "D", "A", "C"}}, // the rows keep their present order, not the payload's
        {{2}, 0, {"B", "A", "C", "D"}},    {{2}, 2, {"A", "B", "C", "D"}}, // onto its own gap
        {{99}, 1, {"A", "B", "C", "D"}}, // no such row: unchanged order, still reported
    };
    for (const Case& c : cases) {
        TrackTableModel model;
        model.setTracks(named({"A", "B", "C", "D"}));
        model.setAllowReorder(true);
        QList<qint64> reported;
        // Set after the rows, so that only the drop can report. The report is compared with the
        // ids of the whole list, not just those of the moved rows.
        model.setOnReorder([&](const QList<qint64>& ids) { reported = ids; });
        const auto mime = payload(c.dragged);
        EXPECT_TRUE(model.canDropMimeData(mime.get(), Qt::MoveAction, c.dropRow, 0, {}));
        ASSERT_TRUE(model.dropMimeData(mime.get(), Qt::MoveAction, c.dropRow, 0, {}));
        EXPECT_EQ(titlesOf(model), c.expected);
        QList<qint64> expectedIds;
        for (const Track& t : model.tracks()) {
            expectedIds << t.id;
        }
        EXPECT_EQ(reported, expectedIds);
    }
}

TEST(TrackTableModelTest, DropsAreRefusedOntoRowsWithoutReorderingAndForForeignPayloads) {
    TrackTableModel model;
    model.setTracks(named({"A", "B", "C", "D"}));
    int reports = 0;
    model.setOnReorder([&](const QList<qint64>&) { ++reports; });
    const auto good = payload({1});
    // With reordering on, these would all be valid gaps, -1 meaning the end; here only the missing
    // permission refuses them.
    for (const int row : {-1, 0, 2, 4}) {
        EXPECT_FALSE(model.canDropMimeData(good.get(), Qt::MoveAction, row, 0, {})) << row;
        EXPECT_FALSE(model.dropMimeData(good.get(), Qt::MoveAction, row, 0, {})) << row;
    }
    model.setAllowReorder(true);
    // Qt gives a drop on an item itself as row -1 and column -1 with that item as parent, whereas
    // a gap comes with a row and no parent.
    EXPECT_FALSE(model.canDropMimeData(good.get(), Qt::MoveAction, -1, -1, model.index(1, 0)))
        << "onto a row";
    EXPECT_FALSE(model.dropMimeData(good.get(), Qt::MoveAction, -1, -1, model.index(1, 0)));
    QMimeData plainOnly;
    // A well-formed payload, but only as plain text: ids are taken from the track type alone, so
    // text dragged in from elsewhere does not move rows.
    plainOnly.setText(TrackDragPayload::encodeTrackIds({1}));
    QMimeData malformed;
    // The other two have the right type and a bad text: one has no number after the prefix, the
    // other a prefix that differs only in case.
    malformed.setData(TrackDragPayload::trackIdsType, "velmora-trackids:x");
    QMimeData wrongCase;
    wrongCase.setData(TrackDragPayload::trackIdsType, "Velmora-trackids:1");
    for (const QMimeData* mime :
         std::initializer_list<const QMimeData*>{&plainOnly, &malformed, &wrongCase}) {
        EXPECT_FALSE(model.dropMimeData(mime, Qt::MoveAction, 2, 0, {}));
    }
    EXPECT_EQ(titlesOf(model), (QStringList{"A", "B", "C", "D"}));
    EXPECT_EQ(reports, 0);
}

// The indexes name rows 3, 1, 3 and 0 in mixed columns. Each row counts once and the order is that
// of the rows, not of the indexes: rows 0, 1 and 3 give ids 1, 2 and 4.
TEST(TrackTableModelTest, DragPayloadNamesTheRowsInRowOrderAsIdsAndAsText) {
    TrackTableModel model;
    model.setTracks(named({"A", "B", "C", "D"}));
    // The caller owns what mimeData() returns.
    const std::unique_ptr<QMimeData> mime(
        model.mimeData({model.index(3, 0), model.index(1, 2), model.index(3, 5), model.index(0, 1)}));
    ASSERT_TRUE(mime);
    const QString expected = TrackDragPayload::trackIdsPrefix + "1,2,4";
    EXPECT_EQ(QString::fromUtf8(mime->data(TrackDragPayload::trackIdsType)), expected);
    EXPECT_EQ(mime->text(), expected);
    EXPECT_TRUE(model.supportedDragActions().testFlag(Qt::CopyAction));
    EXPECT_TRUE(model.supportedDragActions().testFlag(Qt::MoveAction));
}

TEST(TrackTableModelTest, RowsNearTheEndAskForMore) {
    struct Case {
        int rows;
        int askedRow;
        bool asks;
    };
    // The last 50 rows ask: of 1000 rows, row 949 is still silent and row 950 is the first to ask.
    // A list of 30 rows lies within that range as a whole, so even row 0 asks.
    const Case cases[] = {
        {1000, 0, false},  {1000, 949, false}, {1000, 950, true},
        {1000, 999, true}, {30, 0, true},      {30, 29, true},
    };
    for (const Case& c : cases) {
        TrackTableModel model;
        QList<Track> rows;
        for (int i = 0; i < c.rows; ++i) {
            rows.append(track(i + 1, QString::number(i)));
        }
        model.setTracks(rows);
        int asked = 0;
        model.setOnScrollNearEnd([&] { ++asked; });
        (void)model.data(model.index(c.askedRow, 1));
        // The request is queued and not made inside data(), so the count is right only after the
        // events have run.
        deliver();
        EXPECT_EQ(asked, c.asks ? 1 : 0) << c.rows << " rows, row " << c.askedRow;
        // Every later request asks again: the page guards against loading twice.
        (void)model.data(model.index(c.askedRow, 2));
        deliver();
        EXPECT_EQ(asked, c.asks ? 2 : 0);
    }
}

TEST(TrackTableModelTest, AnExtendingUpdateInsertsTheNewRowsAndOtherChangesReset) {
    TrackTableModel model;
    model.setTracks(named({"A", "B"}));
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    QList<Track> extended = named({"A", "B", "C", "D"});
    // A kept row changes in the same update that adds rows. It must take the new value and still
    // not cause a reset.
    extended[0].rating = 4;
    model.setTracks(extended);
    EXPECT_EQ(inserted.size(), 1);
    // rowsInserted carries the parent, the first and the last new row: C and D are rows 2 and 3.
    EXPECT_EQ(inserted.first().at(1).toInt(), 2);
    EXPECT_EQ(inserted.first().at(2).toInt(), 3);
    EXPECT_EQ(reset.size(), 0);
    EXPECT_EQ(model.tracks()[0].rating, 4) << "kept rows take the page's new values";
    model.setTracks(extended);
    EXPECT_EQ(reset.size(), 0) << "the same rows again";
    // Ids 1, 2 and 3 match the first three rows, but the list has become shorter, and that is a
    // reset.
    model.setTracks(named({"A", "X", "C"}));
    EXPECT_EQ(reset.size(), 1);
    model.setTracks({});
    EXPECT_EQ(reset.size(), 2);
    EXPECT_EQ(model.rowCount(), 0);
}

TEST(TrackTableModelTest, AppendedPagesGoAfterTheRowsAndASortedTableShowsThePageOrderAgain) {
    TrackTableModel model;
    model.setTracks(named({"c", "a"}));
    model.sort(TrackTableColumns::section(Column::title), Qt::AscendingOrder); // keys made
    // Goes back to the page's order c, a but leaves the rows with the keys of the sort above, so
    // the append has to add keys for its own rows.
    model.setTracks(named({"c", "a"}));
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    model.appendTracks({track(3, "b"), track(4, "0")});
    EXPECT_EQ(titlesOf(model), (QStringList{"c", "a", "b", "0"}));
    ASSERT_EQ(inserted.size(), 1);
    EXPECT_EQ(inserted.first().at(1).toInt(), 2);
    EXPECT_EQ(reset.size(), 0);
    model.sort(TrackTableColumns::section(Column::title), Qt::AscendingOrder);
    EXPECT_EQ(titlesOf(model), (QStringList{"0", "a", "b", "c"})) << "the appended rows have their keys";

    // The table is sorted at this point. Appending undoes that and shows everything in page order,
    // with the new row last.
    model.appendTracks({track(5, "d")});
    EXPECT_EQ(titlesOf(model), (QStringList{"c", "a", "b", "0", "d"}));
    model.appendTracks({});
    EXPECT_EQ(model.rowCount(), 5);
}

} // namespace
