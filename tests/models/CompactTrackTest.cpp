/*
 * Checks that a Track packed into a CompactTrack and unpacked again comes back unchanged. One full
 * track serves as the base; the tests alter a few fields of a fresh copy, pack it, unpack it with
 * track() and compare field by field. The fields a row can read without unpacking are checked
 * against the same track, both through CompactTrack's own accessors and through DrawnFields. The
 * last test packs whole lists and looks for rows that are lost or out of place.
 */
#include "models/CompactTrack.h"
#include "models/DrawnFields.h"

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

namespace {

// Every field of a Track, so that a field the packing forgets or mixes up shows by name.
void expectSameTrack(const Track& a, const Track& b, const std::string& what) {
    // Presence must match first. Two invalid times then count as the same without a look at their
    // zone. For valid ones, QDateTime's == compares only the moment, so 12:00 UTC equals 13:00 at
    // an offset of 3600 seconds; the time spec and the offset are compared as well, or a packing
    // that loses the zone would pass.
    const auto sameTime = [](const std::optional<QDateTime>& x, const std::optional<QDateTime>& y) {
        if (x.has_value() != y.has_value()) {
            return false;
        }
        if (!x) {
            return true;
        }
        return x->isValid() == y->isValid() &&
               (!x->isValid() ||
                (*x == *y && x->timeSpec() == y->timeSpec() && x->offsetFromUtc() == y->offsetFromUtc()));
    };
    // Compares the bytes, because == would fail on a NaN that came back intact and would take 0.0
    // for -0.0. The "reals that are no number" case depends on this.
    const auto sameReal = [](const std::optional<double>& x, const std::optional<double>& y) {
        return x.has_value() == y.has_value() && (!x || std::memcmp(&*x, &*y, sizeof(double)) == 0);
    };
    EXPECT_EQ(a.id, b.id) << what;
    EXPECT_EQ(a.title, b.title) << what;
    EXPECT_EQ(a.titleSort, b.titleSort) << what;
    EXPECT_EQ(a.artistId, b.artistId) << what;
    EXPECT_EQ(a.artistName, b.artistName) << what;
    EXPECT_EQ(a.albumId, b.albumId) << what;
    EXPECT_EQ(a.albumTitle, b.albumTitle) << what;
    EXPECT_EQ(a.albumArtistName, b.albumArtistName) << what;
    EXPECT_EQ(a.trackNumber, b.trackNumber) << what;
    EXPECT_EQ(a.discNumber, b.discNumber) << what;
    EXPECT_EQ(a.year, b.year) << what;
    EXPECT_EQ(a.genreId, b.genreId) << what;
    EXPECT_EQ(a.genreName, b.genreName) << what;
    EXPECT_EQ(a.composerId, b.composerId) << what;
    EXPECT_EQ(a.composerName, b.composerName) << what;
    EXPECT_TRUE(sameReal(a.duration, b.duration)) << what;
    EXPECT_EQ(a.bitrate, b.bitrate) << what;
    EXPECT_EQ(a.sampleRate, b.sampleRate) << what;
    EXPECT_EQ(a.channelCount, b.channelCount) << what;
    EXPECT_EQ(a.formatName, b.formatName) << what;
    EXPECT_EQ(a.bitDepth, b.bitDepth) << what;
    EXPECT_EQ(a.filePath, b.filePath) << what;
    EXPECT_EQ(a.fileSize, b.fileSize) << what;
    EXPECT_TRUE(sameTime(a.dateAdded, b.dateAdded)) << what << ": date added";
    EXPECT_TRUE(sameTime(a.dateModified, b.dateModified)) << what << ": date modified";
    EXPECT_TRUE(sameTime(a.lastPlayed, b.lastPlayed)) << what << ": last played";
    EXPECT_EQ(a.playCount, b.playCount) << what;
    EXPECT_EQ(a.rating, b.rating) << what;
    EXPECT_EQ(a.isFavorite, b.isFavorite) << what;
    EXPECT_EQ(a.hasArtwork, b.hasArtwork) << what;
    EXPECT_EQ(a.lyrics, b.lyrics) << what;
    EXPECT_TRUE(sameReal(a.replayGainTrackGain, b.replayGainTrackGain)) << what << ": track gain";
    EXPECT_TRUE(sameReal(a.replayGainAlbumGain, b.replayGainAlbumGain)) << what << ": album gain";
    EXPECT_TRUE(sameReal(a.startTime, b.startTime)) << what << ": start";
    EXPECT_TRUE(sameReal(a.endTime, b.endTime)) << what << ": end";
}

// The base for every test here. The five ids differ from one another, so two of them swapped in
// packing show up.
Track everyField() {
    Track t;
    t.id = 4711;
    t.title = QStringLiteral("Für Elise — 月光");
    t.titleSort = QStringLiteral("fur elise");
    t.artistId = 12;
    t.artistName = QStringLiteral("Ludwig");
    t.albumId = 99;
    t.albumTitle = QStringLiteral("Bagatellen");
    t.albumArtistName = QStringLiteral("Various");
    t.trackNumber = 3;
    t.discNumber = 2;
    t.year = 1810;
    t.genreId = 7;
    t.genreName = QStringLiteral("Classical");
    t.composerId = 8;
    t.composerName = QStringLiteral("Beethoven");
    t.duration = 181.25;
    t.bitrate = 1411;
    t.sampleRate = 96000;
    t.channelCount = 2;
    t.formatName = QStringLiteral("FLAC");
    t.bitDepth = 24;
    // The last character before the extension lies outside the 16-bit range and takes two QChars,
    // a proper surrogate pair.
    t.filePath = QStringLiteral("/music/Ludwig/Bagatellen/03 Für Elise 🎹.flac");
    // More than 32 bits can hold (4,294,967,295 at most), so a narrowed size would show.
    t.fileSize = 5'000'000'000;
    // The three times use three time specs, UTC, local and a fixed offset of an hour, and two of
    // them carry milliseconds, so that neither the spec nor the fraction can be dropped unnoticed.
    t.dateAdded = QDateTime::fromMSecsSinceEpoch(1'600'000'000'123, Qt::UTC);
    t.dateModified = QDateTime::fromMSecsSinceEpoch(1'500'000'000'000, Qt::LocalTime);
    t.lastPlayed = QDateTime::fromMSecsSinceEpoch(1'700'000'000'500, Qt::OffsetFromUTC, 3600);
    t.playCount = 42;
    t.rating = 5;
    t.isFavorite = true;
    t.hasArtwork = true;
    t.lyrics = QStringLiteral("Line one\nLine two ♪");
    t.replayGainTrackGain = -7.5;
    t.replayGainAlbumGain = 1.25;
    t.startTime = 10.5;
    t.endTime = 191.75;
    return t;
}

// Each case changes a fresh full track, and its name is printed with a failure. A case may also
// replace the track as a whole, as "nothing optional" does.
TEST(CompactTrackTest, GivesBackTheSameTrack) {
    const std::pair<const char*, std::function<void(Track&)>> cases[] = {
        {"every field", [](Track&) {}},
        {"nothing optional", [](Track& t) { t = Track{}; }},
        {"a file opened from outside", [](Track& t) { t.id = -3; }},
        {"the sort title is the title", [](Track& t) { t.titleSort = t.title; }},
        {"empty texts are not absent ones",
         [](Track& t) {
             t.title.clear();
             t.titleSort = QString();
             // Assigning a QString, even a null one, makes the optional present. QString's ==
             // treats null and empty as equal, so the comparison pins the presence of the text and
             // not whether it is null.
             t.artistName = QString();
             t.genreName = QString();
             t.lyrics = QString();
             t.filePath.clear();
         }},
        {"extreme numbers",
         [](Track& t) {
             t.id = std::numeric_limits<std::int64_t>::max();
             t.artistId = std::numeric_limits<std::int64_t>::min();
             t.trackNumber = -1;
             t.year = 0;
             t.fileSize = std::numeric_limits<std::int64_t>::min();
             t.playCount = std::numeric_limits<std::int64_t>::max();
             t.rating = 0;
         }},
        {"reals that are no number",
         [](Track& t) {
             t.duration = std::numeric_limits<double>::quiet_NaN();
             t.replayGainTrackGain = -std::numeric_limits<double>::infinity();
             t.startTime = -0.0;
         }},
        {"invalid times",
         [](Track& t) {
             // A default QDateTime is invalid, which is not the same as an absent time: it has to
             // come back present and still invalid.
             t.dateAdded = QDateTime();
             t.lastPlayed = QDateTime();
         }},
        {"a surrogate without its pair",
         [](Track& t) {
             // Half a surrogate pair has no valid UTF-8 form, and QString's conversion to UTF-8
             // would replace it. A path or text like this survives only if the packing keeps the
             // UTF-16 units as they are.
             t.filePath = QStringLiteral("/music/") + QChar(0xd800) + QStringLiteral("x.flac");
             t.lyrics = QString(QChar(0xdc00));
         }},
        {"flags off",
         [](Track& t) {
             t.isFavorite = false;
             t.hasArtwork = false;
         }},
        // Each drawn text alone present but empty, or present but null, beside two absent ones.
        {"an empty artist alone",
         [](Track& t) {
             t.artistName = QString("");
             t.albumArtistName.reset();
             t.albumTitle.reset();
         }},
        {"an empty album artist alone",
         [](Track& t) {
             t.artistName.reset();
             t.albumArtistName = QString("");
             t.albumTitle.reset();
         }},
        {"an empty album title alone",
         [](Track& t) {
             t.artistName.reset();
             t.albumArtistName.reset();
             t.albumTitle = QString("");
         }},
        {"null drawn texts that are there",
         [](Track& t) {
             t.artistName = QString();
             t.albumArtistName = QString();
             t.albumTitle = QString();
         }},
        {"no drawn texts",
         [](Track& t) {
             t.artistName.reset();
             t.albumArtistName.reset();
             t.albumTitle.reset();
         }},
        {"drawn numbers at the bottom",
         [](Track& t) {
             // With the next case this covers both ends of the 64-bit range: a packing that kept
             // fewer bits, or set aside an extreme value to mean "absent", would fail here.
             t.trackNumber = std::numeric_limits<std::int64_t>::min();
             t.year = std::numeric_limits<std::int64_t>::min();
             t.rating = std::numeric_limits<std::int64_t>::min();
         }},
        {"drawn numbers at the top",
         [](Track& t) {
             t.trackNumber = std::numeric_limits<std::int64_t>::max();
             t.year = std::numeric_limits<std::int64_t>::max();
             t.rating = std::numeric_limits<std::int64_t>::max();
         }},
        {"drawn numbers negative and zero",
         [](Track& t) {
             t.trackNumber = 0;
             t.year = -1;
             t.rating = -5;
         }},
        {"no drawn numbers",
         [](Track& t) {
             t.trackNumber.reset();
             t.year.reset();
             t.rating.reset();
         }},
    };
    for (const auto& [what, change] : cases) {
        Track original = everyField();
        change(original);
        const CompactTrack compact(original);
        expectSameTrack(compact.track(), original, what);
        // Packs the unpacked track once more, so a track that has been through the packing must be
        // as good an input as the first one.
        expectSameTrack(CompactTrack(compact.track()).track(), original, std::string(what) + ", twice");
    }
}

TEST(CompactTrackTest, TheDrawnFieldsAreTheTracksAndHiResIsWorkedOut) {
    Track t = everyField();
    const CompactTrack hiRes(t);
    EXPECT_EQ(hiRes.id, t.id);
    EXPECT_EQ(hiRes.title, t.title);
    // The three text accessors are dereferenced, which needs the texts to be present; everyField
    // sets them all. A QString compared with an empty optional is unequal, so an absent text in
    // the track would fail too.
    EXPECT_EQ(*hiRes.artistName(), t.artistName);
    EXPECT_EQ(*hiRes.albumArtistName(), t.albumArtistName);
    EXPECT_EQ(*hiRes.albumTitle(), t.albumTitle);
    EXPECT_EQ(hiRes.trackNumber(), t.trackNumber);
    EXPECT_EQ(hiRes.year(), t.year);
    EXPECT_EQ(hiRes.rating(), t.rating);
    EXPECT_EQ(hiRes.duration, t.duration);
    EXPECT_TRUE(hiRes.hiRes());
    // 96000 Hz with 24 bits counted as hi-res above; 44100 Hz with 16 bits must not. Both values
    // drop together, so this doesn't tell which of them decides.
    t.sampleRate = 44100;
    t.bitDepth = 16;
    EXPECT_FALSE(CompactTrack(t).hiRes());
    // Guards the memory saving: a field added to CompactTrack must keep it below half the size of
    // a Track.
    EXPECT_LT(sizeof(CompactTrack), sizeof(Track) / 2);
}

// The presence of the drawn texts and numbers and the hi-res mark share one byte: every mix of them
// comes back, each present one holding the very value an absent one is kept as (an empty text, 0).
TEST(CompactTrackTest, EveryMixOfPresentDrawnFieldsAndHiResComesBack) {
    using Text = std::optional<QString> Track::*;
    using Number = std::optional<std::int64_t> Track::*;
    // The order of the two arrays sets the meaning of the bits in a mix: bits 0 to 2 are the
    // texts, bits 3 to 5 the numbers, and bit 6 is hi-res. This numbering is the test's own.
    const Text texts[] = {&Track::artistName, &Track::albumArtistName, &Track::albumTitle};
    const Number numbers[] = {&Track::trackNumber, &Track::year, &Track::rating};
    constexpr unsigned kHiRes = 1u << 6;
    // Seven bits give 128 mixes, 0 to 127. Mix 74 is 64 + 8 + 2: hi-res, an empty album artist and
    // track number 0, with the other four drawn fields absent.
    for (unsigned mix = 0; mix < 2 * kHiRes; ++mix) {
        Track t = everyField();
        for (unsigned i = 0; i < 3; ++i) {
            // The & binds tighter than the ?:, so the bit is tested first and then picks a present
            // or an absent value.
            t.*texts[i] = mix & (1u << i) ? std::optional(QString("")) : std::nullopt;
            t.*numbers[i] = mix & (1u << (3 + i)) ? std::optional<std::int64_t>(0) : std::nullopt;
        }
        t.sampleRate = mix & kHiRes ? 96000 : 44100;
        t.bitDepth = mix & kHiRes ? 24 : 16;
        const std::string what = "mix " + std::to_string(mix);
        const CompactTrack compact(t);
        expectSameTrack(compact.track(), t, what);
        // The cast to bool is needed: the masked value is 64 when set, and would not equal true.
        EXPECT_EQ(compact.hiRes(), bool(mix & kHiRes)) << what;
        // DrawnFields gives the texts as pointers, null for an absent text, so an empty text that
        // is there must still give a pointer.
        EXPECT_EQ(DrawnFields::artistName(compact) != nullptr, t.artistName.has_value()) << what;
        EXPECT_EQ(DrawnFields::albumArtistName(compact) != nullptr, t.albumArtistName.has_value()) << what;
        EXPECT_EQ(DrawnFields::albumTitle(compact) != nullptr, t.albumTitle.has_value()) << what;
        EXPECT_EQ(DrawnFields::trackNumber(compact), t.trackNumber) << what;
        EXPECT_EQ(DrawnFields::year(compact), t.year) << what;
        EXPECT_EQ(DrawnFields::rating(compact), t.rating) << what;
    }
}

// A long list is packed in blocks on several threads: each row still holds its own track, at its place,
// across the blocks' edges, and lists of none or one block come out alike.
TEST(CompactTrackTest, AListPackedInBlocksKeepsEveryTrackAtItsPlace) {
    // The counts are an empty list, a single row, exactly one block, and two blocks with 3 rows
    // over. The casts give all four the same type, which the braced list in a range-for needs.
    for (const qsizetype count :
         {qsizetype(0), qsizetype(1), CompactTrack::kParallelBlock, 2 * CompactTrack::kParallelBlock + 3}) {
        QList<Track> tracks;
        for (qsizetype i = 0; i < count; ++i) {
            Track t = everyField();
            // Ids start at 1, and the id, title and path all depend on the place, so a row that
            // landed elsewhere or mixed two tracks is noticed.
            t.id = i + 1;
            t.title = QString("Song %1").arg(i);
            t.filePath = QString("/music/%1.flac").arg(i);
            tracks.append(t);
        }
        const QList<CompactTrack> rows = CompactTrack::list(tracks);
        // An assertion and not an expectation, since the loop below indexes the rows up to count.
        ASSERT_EQ(rows.size(), count);
        for (qsizetype i = 0; i < count; ++i) {
            // A plain comparison that stops at the first wrong row, so that a shifted block
            // reports one failure and not thousands. The break leaves only this loop; the
            // remaining counts are still tried.
            if (rows[i].id != i + 1 || rows[i].title != tracks[i].title ||
                rows[i].track().filePath != tracks[i].filePath) {
                ADD_FAILURE() << "row " << i << " of " << count << " holds track " << rows[i].id;
                break;
            }
        }
    }
}

} // namespace
