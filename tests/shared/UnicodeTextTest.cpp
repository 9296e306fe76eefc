#include "shared/UnicodeText.h"

#include <gtest/gtest.h>

namespace {

struct KeyCase {
    const char* text; // UTF-8
    const char* key;
};

void PrintTo(const KeyCase& c, std::ostream* os) {
    *os << '"' << c.text << '"';
}

class SectionKeyTest : public ::testing::TestWithParam<KeyCase> {};

TEST_P(SectionKeyTest, IsTheFirstLetterUpperCasedOrHash) {
    EXPECT_EQ(UnicodeText::sectionKey(QString::fromUtf8(GetParam().text)).toStdString(), GetParam().key);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, SectionKeyTest,
    ::testing::Values(KeyCase{"abbey road", "A"}, KeyCase{"10cc hits", "#"}, KeyCase{"", "#"},
                      KeyCase{"   x", "#"}, KeyCase{"!!!", "#"},
                      KeyCase{"\xc3\xa9mile", "\xc3\x89"}, // émile → É
                      // e + combining acute composes first, so the key is one precomposed É.
                      KeyCase{"e\xcc\x81"
                              "clair",
                              "\xc3\x89"},
                      // A leading sharp s upper-cases to two letters.
                      KeyCase{"\xc3\x9f-bahn", "SS"},
                      // Greek and Japanese letters are letters too; a digit of another script is not.
                      KeyCase{"\xce\xbb\xcf\x8c\xce\xb3\xce\xbf\xcf\x82", "\xce\x9b"},
                      KeyCase{"\xe3\x81\x82\xe3\x81\x84", "\xe3\x81\x82"}, KeyCase{"\xd9\xa3 x", "#"},
                      // An emoji outside the basic plane is one grapheme and no letter.
                      KeyCase{"\xf0\x9f\x8e\xb8 rock", "#"},
                      // One ASCII letter, and ASCII letters followed by marks that join them.
                      KeyCase{"z", "Z"}, KeyCase{"a\xcc\x81"
                                                 "bc",
                                                 "\xc3\x81"},
                      KeyCase{"1\xef\xb8\x8f\xe2\x83\xa3 hits", "#"},
                      // A letter outside the basic plane (Gothic ahsa) stays whole.
                      KeyCase{"\xf0\x90\x8c\xb0x", "\xf0\x90\x8c\xb0"}));

TEST(UnicodeTextTest, FirstGraphemeKeepsCombiningMarksAndSurrogatePairs) {
    EXPECT_EQ(UnicodeText::firstGrapheme(QString::fromUtf8("e\xcc\x81x")), QString::fromUtf8("e\xcc\x81"));
    EXPECT_EQ(UnicodeText::firstGrapheme(QString::fromUtf8("\xf0\x9f\x8e\xb8!")),
              QString::fromUtf8("\xf0\x9f\x8e\xb8"));
    EXPECT_EQ(UnicodeText::firstGrapheme(QString()), QString());
}

TEST(UnicodeTextTest, CaseMappingIsFull) {
    EXPECT_EQ(UnicodeText::fullUpperCase(QString::fromUtf8("stra\xc3\x9f"
                                                           "e")),
              QStringLiteral("STRASSE"));
    EXPECT_EQ(UnicodeText::fullLowerCase(QStringLiteral("ABC")), QStringLiteral("abc"));
    EXPECT_EQ(UnicodeText::nfc(QString::fromUtf8("Cafe\xcc\x81")), QString::fromUtf8("Caf\xc3\xa9"));
}

TEST(UnicodeTextTest, SectionKeysOrderByCodePoint) {
    // "#" first, then A–Z, then accented and other letters: plain code-point order of the keys.
    EXPECT_LT(QStringLiteral("#"), QStringLiteral("A"));
    EXPECT_LT(UnicodeText::sectionKey(QStringLiteral("zed")),
              UnicodeText::sectionKey(QString::fromUtf8("\xc3\xa9mile")));
}

} // namespace
