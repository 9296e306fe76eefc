#pragma once

#include <QCollator>
#include <QLocale>
#include <QString>

// Name comparison as people expect it in lists: the user's locale, letter case ignored, and for the
// "standard" form runs of digits compared by value ("Track 2" before "Track 10"). Under the C locale
// the collator drops numeric mode, so en_US stands in for it. Collators are kept per thread, since
// one QCollator must not be used by two threads at once.
class Collation {
public:
    // The locale the collators use: the user's, or en_US where that is the C locale.
    static QLocale collationLocale();

    // Case-insensitive, digits by value.
    static int standardCompare(const QString& a, const QString& b);
    // Case-insensitive, digits as characters.
    static int caseInsensitiveCompare(const QString& a, const QString& b);

    // Keys that compare as the functions above, for sorting many rows: build each row's key once,
    // then compare keys instead of calling the collator per comparison.
    static QCollatorSortKey standardSortKey(const QString& text);
    static QCollatorSortKey caseInsensitiveSortKey(const QString& text);

    // Tests: makes every thread's collators again from the current default locale.
    static void resetForLocaleChange();
};
