/*
 * Checks the texts in which dragged tracks and queue rows travel: ids behind a prefix, a queue row
 * as a bare number. Encoding is compared with literal texts, decoding with a table of good and bad
 * input, and a round trip ties the two together.
 */
#include "app/tables/TrackDragPayload.h"

#include <gtest/gtest.h>

namespace {

using Ids = QList<std::int64_t>;
const QString P = TrackDragPayload::trackIdsPrefix;

TEST(TrackDragPayloadTest, EncodesIdsInTheirOrderWithDuplicates) {
    EXPECT_EQ(TrackDragPayload::encodeTrackIds({12, 7, 7}), P + "12,7,7");
    EXPECT_EQ(TrackDragPayload::encodeTrackIds({}), P);
    EXPECT_EQ(TrackDragPayload::encodeTrackIds({-5, std::numeric_limits<std::int64_t>::min()}),
              P + "-5,-9223372036854775808");
    EXPECT_EQ(TrackDragPayload::encodeQueueRow(42), "42");
}

// nullopt means the text is refused as a whole; no case expects an empty list.
struct DecodeCase {
    QString text;
    std::optional<Ids> ids;
};

// Empty parts and parts that are no numbers are dropped, so "1,x,3" gives 1 and 3, and nullopt
// comes back when no id is left. A single sign is accepted, a space is not, and an id must fit 64
// bits.
TEST(TrackDragPayloadTest, DecodesStrictly) {
    const std::vector<DecodeCase> cases = {
        {P + "12,7,7", Ids{12, 7, 7}},
        {P, std::nullopt},
        {P + ",,", std::nullopt},
        {P + "1,,2,", Ids{1, 2}},
        {P + "1,x,3", Ids{1, 3}},
        {P + "x", std::nullopt},
        {P + "+7,-5", Ids{7, -5}},
        {P + " 7", std::nullopt},
        {P + "7 ", std::nullopt},
        {P + "+", std::nullopt},
        {P + "--7", std::nullopt},
        {P + "9223372036854775807", Ids{std::numeric_limits<std::int64_t>::max()}},
        {P + "9223372036854775808", std::nullopt},
        {P + "-9223372036854775808", Ids{std::numeric_limits<std::int64_t>::min()}},
        {P + "-9223372036854775809", std::nullopt},
        {P + "99999999999999999999999", std::nullopt},
        // Digits of other scripts are not decimal digits here.
        {P + QString::fromUtf8("\xd9\xa3"), std::nullopt},
        {"Velmora-trackids:1,2", std::nullopt},
        {"1,2", std::nullopt},
        {"", std::nullopt},
        {" " + P + "1", std::nullopt},
    };
    for (const DecodeCase& c : cases) {
        EXPECT_EQ(TrackDragPayload::decodeTrackIds(c.text), c.ids) << c.text.toStdString();
    }
}

// This holds from one id upwards: an empty list encodes to the bare prefix, which decodes to
// nullopt.
TEST(TrackDragPayloadTest, ARoundTripKeepsTheList) {
    const Ids ids{3, -1, 3, 1000000000000};
    EXPECT_EQ(TrackDragPayload::decodeTrackIds(TrackDragPayload::encodeTrackIds(ids)), ids);
}

TEST(TrackDragPayloadTest, QueueRowsAreNonNegativeDecimalIndexes) {
    EXPECT_EQ(TrackDragPayload::decodeQueueRow("3"), 3);
    EXPECT_EQ(TrackDragPayload::decodeQueueRow("+3"), 3);
    EXPECT_EQ(TrackDragPayload::decodeQueueRow("0"), 0);
    // 2147483648 is one more than a 32-bit int can hold, so it is refused rather than wrapped.
    for (const char* bad : {"", "-1", "3 ", "x", "2147483648", "1,2"}) {
        EXPECT_EQ(TrackDragPayload::decodeQueueRow(QString::fromLatin1(bad)), std::nullopt) << bad;
    }
}

} // namespace
