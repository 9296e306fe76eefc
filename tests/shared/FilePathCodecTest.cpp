/*
 * Checks that file names given as bytes survive the way through text and URLs, whether or not they
 * are valid UTF-8. One test runs a table of names through the conversions, the other covers text
 * that only resembles raw bytes and the two forms for showing names.
 */
#include "shared/FilePathCodec.h"

#include <gtest/gtest.h>

namespace {

struct Name {
    const char* what;
    QByteArray bytes;
};

// The overlong case is split into two literals because a hex escape swallows every hex digit after
// it, and b is one.
const Name kNames[] = {
    {"plain", "/m/Album/01 Song.flac"},
    {"UTF-8", "/m/Caf\xc3\xa9/\xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x8e\xb5.ogg"},
    {"a Latin-1 byte", "/m/caf\xe9.ogg"},
    {"bytes that look like a cut sequence", "/m/\xe6\x97.ogg"},
    {"an encoded surrogate", "/m/\xed\xb3\xa9.ogg"},
    {"an overlong slash", "/m/a\xc0\xaf"
                          "b.ogg"},
    {"every high byte", QByteArray("/\x80\x9f\xa0\xbf\xc0\xc1\xf5\xff")},
    {"newline, quotes, backslash", "/m/a\nb \"c\" 'd' e\\f.flac"},
};

} // namespace

TEST(FilePathCodecTest, EveryNameSurvivesTheRoundTripThroughTextFaithfully) {
    for (const Name& name : kNames) {
        SCOPED_TRACE(name.what);
        const QString text = FilePathCodec::decode(name.bytes);
        EXPECT_EQ(FilePathCodec::encode(text), name.bytes);
        EXPECT_EQ(FilePathCodec::localPath(FilePathCodec::fileUrl(text)), text);
        // Qt reads malformed UTF-8 as U+FFFD, which is written back as three other bytes, so only
        // valid names come back equal.
        const bool valid = QString::fromUtf8(name.bytes).toUtf8() == name.bytes;
        EXPECT_EQ(FilePathCodec::holdsRawBytes(text), !valid);
        if (valid) {
            EXPECT_EQ(text, QString::fromUtf8(name.bytes)) << "valid UTF-8 reads as it always did";
            EXPECT_EQ(FilePathCodec::fileUrl(text), QUrl::fromLocalFile(text));
        }
    }
}

TEST(FilePathCodecTest, TextWithRealSurrogatePairsIsNotTakenForRawBytes) {
    // U+10080 is the pair D800 DC80, whose second half lies in the range used for raw bytes.
    const QString text = QString::fromUcs4(U"a\U00010080b");
    EXPECT_FALSE(FilePathCodec::holdsRawBytes(text));
    EXPECT_EQ(FilePathCodec::encode(text), text.toUtf8());
    // displayName spells the byte out as a visible escape, while shownName below gives one sign
    // per raw byte, two for two in a row.
    EXPECT_EQ(FilePathCodec::displayName(FilePathCodec::decode(QByteArray("caf\xe9"))),
              QStringLiteral("caf\\xe9"));
    // Lists show each raw byte as one replacement sign; real pairs stay whole.
    EXPECT_EQ(FilePathCodec::shownName(FilePathCodec::decode(QByteArray("caf\xe9\xe8 \xc3\xa9"))),
              QString::fromUtf8("caf\uFFFD\uFFFD \u00e9"));
    EXPECT_EQ(FilePathCodec::shownName(text), text);
}
