#include "views/browse/ArtistPlaceholderStyle.h"

#include <gtest/gtest.h>

namespace {

TEST(ArtistPlaceholderStyleTest, HashesAndHuesAreTheDocumentedValues) {
    struct Case {
        const char* name;
        std::int64_t hash;
        int remainder;
    };
    for (const Case& c : {Case{"abc", 7430836138530658124LL, 284}, Case{"ABC", 7430836138530658124LL, 284},
                          Case{"", 5472609002491880230LL, 70}, Case{"   ", 4877629396136148696LL, 96}}) {
        const QString name = QString::fromUtf8(c.name);
        EXPECT_EQ(ArtistPlaceholderStyle::nameHash(name), c.hash) << c.name;
        EXPECT_EQ(ArtistPlaceholderStyle::nameHash(name) % 360, c.remainder) << c.name;
        EXPECT_DOUBLE_EQ(ArtistPlaceholderStyle::hue(name), c.remainder / 360.0) << c.name;
    }
}

TEST(ArtistPlaceholderStyleTest, TheSecondHueWrapsPastOne) {
    // Find names whose hue sits near the top, so the +0.06 wraps below 1.
    for (int i = 0; i < 2000; ++i) {
        const QString name = QStringLiteral("artist %1").arg(i);
        const double hue = ArtistPlaceholderStyle::hue(name);
        const double second = ArtistPlaceholderStyle::secondColor(name).hsvHueF();
        const double expected = std::fmod(hue + 0.06, 1.0);
        ASSERT_NEAR(second, expected, 1e-3) << name.toStdString();
        ASSERT_LT(second, 1.0);
    }
    EXPECT_NEAR(ArtistPlaceholderStyle::firstColor(QStringLiteral("abc")).saturationF(), 0.55, 1e-3);
    EXPECT_NEAR(ArtistPlaceholderStyle::secondColor(QStringLiteral("abc")).valueF(), 0.7, 1e-3);
}

TEST(ArtistPlaceholderStyleTest, TheSecondHueWrapsAtRemainder339) {
    struct Case {
        int remainder;
        double second;
    };
    for (const Case& c : {Case{353, 0.04056}, Case{338, 0.99889}, Case{339, 0.00167}}) {
        // Names are searched for the remainder, since only names go in.
        QString found;
        for (int i = 0; i < 100000 && found.isEmpty(); ++i) {
            const QString name = QStringLiteral("n%1").arg(i);
            if (ArtistPlaceholderStyle::nameHash(name) % 360 == c.remainder) {
                found = name;
            }
        }
        ASSERT_FALSE(found.isEmpty()) << c.remainder;
        EXPECT_NEAR(ArtistPlaceholderStyle::hue(found), c.remainder / 360.0, 1e-12);
        EXPECT_NEAR(ArtistPlaceholderStyle::secondColor(found).hsvHueF(), c.second, 5e-4) << c.remainder;
    }
}

TEST(ArtistPlaceholderStyleTest, InitialIsTheFirstCharacterUpperCased) {
    struct Case {
        const char* name;
        const char* initial;
    };
    for (const Case& c : {Case{"", "?"}, Case{"   ", "?"}, Case{" \n radiohead", "R"},
                          Case{"\xc3\x9f"
                               "ach",
                               "SS"},
                          Case{"\xc3\xa9mile", "\xc3\x89"},
                          Case{"e\xcc\x81"
                               "cole",
                               "E\xcc\x81"},
                          Case{"10cc", "1"}}) {
        EXPECT_EQ(ArtistPlaceholderStyle::initial(QString::fromUtf8(c.name)).toStdString(), c.initial)
            << c.name;
    }
}

} // namespace
