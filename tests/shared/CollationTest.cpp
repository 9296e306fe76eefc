/*
 * Holds Collation's comparisons and their sort keys to the same order under several default
 * locales. Each parameterized case installs its locale as the process default, tells Collation to
 * reset, and undoes both afterwards. The last test checks the choice of locale alone, so it saves
 * and restores the default itself.
 */
#include "shared/Collation.h"

#include <gtest/gtest.h>

#include <QLocale>

#include <algorithm>
#include <vector>

namespace {

// Runs each case under the given default locale; the C locale is where numeric mode used to vanish.
class CollationTest : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        // A default-constructed QLocale is the current default, so it has to be read before
        // setDefault replaces it.
        saved_ = QLocale();
        QLocale::setDefault(QLocale(QString::fromLatin1(GetParam())));
        Collation::resetForLocaleChange();
    }
    void TearDown() override {
        QLocale::setDefault(saved_);
        Collation::resetForLocaleChange();
    }
    QLocale saved_;
};

TEST_P(CollationTest, StandardCompareIgnoresCaseAndReadsDigitsAsNumbers) {
    EXPECT_LT(Collation::standardCompare(QStringLiteral("Track 2"), QStringLiteral("Track 10")), 0);
    EXPECT_LT(Collation::standardCompare(QStringLiteral("disc 9"), QStringLiteral("Disc 10")), 0);
    EXPECT_EQ(Collation::standardCompare(QStringLiteral("abbey road"), QStringLiteral("Abbey Road")), 0);
    EXPECT_LT(Collation::standardCompare(QStringLiteral("apple"), QStringLiteral("Banana")), 0);
}

TEST_P(CollationTest, CaseInsensitiveCompareReadsDigitsAsCharacters) {
    // The first difference is '2' against '1', so read as characters 2 comes after 10, the reverse
    // of standardCompare.
    EXPECT_GT(Collation::caseInsensitiveCompare(QStringLiteral("Track 2"), QStringLiteral("Track 10")), 0);
    EXPECT_EQ(Collation::caseInsensitiveCompare(QStringLiteral("ROCK"), QStringLiteral("rock")), 0);
    // By code point é (U+00E9) would land after Z (U+005A), so this needs a collation that sorts
    // it near e.
    EXPECT_LT(Collation::caseInsensitiveCompare(QStringLiteral("émile"), QStringLiteral("Zebra")), 0);
}

TEST_P(CollationTest, SortKeysOrderAsTheComparisons) {
    const std::vector<QString> names = {QStringLiteral("Track 10"), QStringLiteral("track 1"),
                                        QStringLiteral("Track 2"),  QStringLiteral("Émile"),
                                        QStringLiteral("zoo"),      QStringLiteral("Abba")};
    for (const QString& a : names) {
        for (const QString& b : names) {
            const int byCollator = Collation::standardCompare(a, b);
            const int byKey = Collation::standardSortKey(a).compare(Collation::standardSortKey(b));
            // Only signs are compared, since the size of a result carries no meaning. Together
            // with the next check, a tie must be a tie for the keys too.
            EXPECT_EQ(byCollator < 0, byKey < 0) << a.toStdString() << " / " << b.toStdString();
            EXPECT_EQ(byCollator > 0, byKey > 0) << a.toStdString() << " / " << b.toStdString();
            const int insensitive = Collation::caseInsensitiveCompare(a, b);
            const int insensitiveKey =
                Collation::caseInsensitiveSortKey(a).compare(Collation::caseInsensitiveSortKey(b));
            // Less-than is enough here, because the loops also visit each pair swapped.
            EXPECT_EQ(insensitive < 0, insensitiveKey < 0) << a.toStdString() << " / " << b.toStdString();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Locales, CollationTest, ::testing::Values("C", "en_US", "de_DE"));

TEST(CollationLocaleTest, TheCLocaleFallsBackToUsEnglish) {
    const QLocale saved;
    QLocale::setDefault(QLocale::c());
    // No reset comes before either check, so collationLocale must follow the default by itself.
    EXPECT_EQ(Collation::collationLocale().name(), QStringLiteral("en_US"));
    QLocale::setDefault(QLocale(QStringLiteral("fr_FR")));
    EXPECT_EQ(Collation::collationLocale().name(), QStringLiteral("fr_FR"));
    QLocale::setDefault(saved);
}

} // namespace
