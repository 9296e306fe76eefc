/*
 * Works out letters, case, order and trimming for texts that may hold surrogate pairs and
 * combining marks. The case tests take one grapheme: a single scalar is looked up by category and
 * range tables, a longer cluster is judged by converting it. sectionKey() chains normalising,
 * cutting the first grapheme and upper-casing, with a shortcut for ASCII. The functions keep no
 * state between calls.
 */
#include "shared/UnicodeText.h"

#include <QChar>
#include <QList>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <initializer_list>

namespace UnicodeText {

QString nfc(const QString& text) {
    return text.normalized(QString::NormalizationForm_C);
}

QString firstGrapheme(const QString& text) {
    if (text.isEmpty()) {
        return {};
    }
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    const qsizetype end = finder.toNextBoundary();
    // The finder gives -1 when it has no further boundary; the whole text is then the grapheme.
    return end > 0 ? text.left(end) : text;
}

// QString's case conversion applies the special (one-to-many) mappings of Unicode.
QString fullUpperCase(const QString& text) {
    return text.toUpper();
}

QString fullLowerCase(const QString& text) {
    return text.toLower();
}

bool isAlphabetic(char32_t codePoint) {
    switch (QChar::category(codePoint)) {
    case QChar::Letter_Uppercase:
    case QChar::Letter_Lowercase:
    case QChar::Letter_Titlecase:
    case QChar::Letter_Modifier:
    case QChar::Letter_Other:
    // Letter numbers such as U+2163 (Roman four) pass here, while decimal digits do not.
    case QChar::Number_Letter:
        return true;
    default:
        return false;
    }
}

namespace {

// Both ends belong to the range, so a single code point is written with first equal to last.
struct Range {
    char32_t first;
    char32_t last;
};

bool inRanges(char32_t c, std::initializer_list<Range> ranges) {
    return std::any_of(ranges.begin(), ranges.end(), [c](Range r) { return c >= r.first && c <= r.last; });
}

// A size of 1 includes an unpaired surrogate; two units count only as a high surrogate followed by
// a low one.
bool isOneScalar(const QString& text) {
    return text.size() == 1 || (text.size() == 2 && text.at(0).isHighSurrogate() && text.at(1).isLowSurrogate());
}

} // namespace

bool hasUppercaseProperty(char32_t c) {
    // The category alone would miss U+2160, a Roman numeral classed as a letter number, and the
    // circled capitals, classed as symbols.
    return QChar::category(c) == QChar::Letter_Uppercase ||
           inRanges(c, {{0x2160, 0x216F}, {0x24B6, 0x24CF}, {0x1F130, 0x1F149}, {0x1F150, 0x1F169},
                        {0x1F170, 0x1F189}});
}

bool hasLowercaseProperty(char32_t c) {
    return QChar::category(c) == QChar::Letter_Lowercase ||
           inRanges(c, {{0x00AA, 0x00AA}, {0x00BA, 0x00BA}, {0x02B0, 0x02B8}, {0x02C0, 0x02C1},
                        {0x02E0, 0x02E4}, {0x0345, 0x0345}, {0x037A, 0x037A}, {0x10FC, 0x10FC},
                        {0x1D2C, 0x1D6A}, {0x1D78, 0x1D78}, {0x1D9B, 0x1DBF}, {0x2071, 0x2071},
                        {0x207F, 0x207F}, {0x2090, 0x209C}, {0x2170, 0x217F}, {0x24D0, 0x24E9},
                        {0x2C7C, 0x2C7D}, {0xA69C, 0xA69D}, {0xA770, 0xA770}, {0xA7F2, 0xA7F4},
                        {0xA7F8, 0xA7F9}, {0xAB5C, 0xAB5F}, {0xAB69, 0xAB69}, {0x10780, 0x10780},
                        {0x10783, 0x10785}, {0x10787, 0x107B0}, {0x107B2, 0x107BA}, {0x1E030, 0x1E06D}});
}

bool isUpperCaseCharacter(const QString& grapheme) {
    if (grapheme.isEmpty()) {
        return false;
    }
    if (isOneScalar(grapheme)) {
        return hasUppercaseProperty(firstCodePoint(grapheme));
    }
    // The second test rejects clusters without case: "1" with a combining acute survives both
    // conversions unchanged, whereas "E" with one changes when lowered.
    return grapheme.toUpper() == grapheme && grapheme.toLower() != grapheme;
}

bool isLowerCaseCharacter(const QString& grapheme) {
    if (grapheme.isEmpty()) {
        return false;
    }
    if (isOneScalar(grapheme)) {
        return hasLowercaseProperty(firstCodePoint(grapheme));
    }
    return grapheme.toLower() == grapheme && grapheme.toUpper() != grapheme;
}

char32_t firstCodePoint(const QString& text) {
    if (text.isEmpty()) {
        return 0;
    }
    const QChar first = text.at(0);
    if (first.isHighSurrogate() && text.size() > 1 && text.at(1).isLowSurrogate()) {
        return QChar::surrogateToUcs4(first, text.at(1));
    }
    // An unpaired surrogate comes back as its own unit value.
    return first.unicode();
}

int compareCodePoints(const QString& a, const QString& b) {
    const QList<uint> left = a.toUcs4();
    const QList<uint> right = b.toUcs4();
    const qsizetype common = std::min(left.size(), right.size());
    for (qsizetype i = 0; i < common; ++i) {
        if (left.at(i) != right.at(i)) {
            return left.at(i) < right.at(i) ? -1 : 1;
        }
    }
    // With the common part equal, the shorter text sorts first: "ab" before "abc".
    return left.size() == right.size() ? 0 : (left.size() < right.size() ? -1 : 1);
}

QString sectionKey(const QString& text) {
    // Most names start with two ASCII characters: they form no cluster and need no normalising,
    // which saves a boundary finder per row of a long list.
    if (!text.isEmpty() && text.at(0).unicode() < 0x80 && (text.size() == 1 || text.at(1).unicode() < 0x80)) {
        // The second unit was checked too because "e" followed by U+0301 must take the long way
        // and become "É", not "E".
        const char16_t first = text.at(0).unicode();
        if ((first >= u'a' && first <= u'z') || (first >= u'A' && first <= u'Z')) {
            // Lower-case ASCII lies 32 above upper case: "a" is 97 and gives 65, "A".
            return QString(QChar(first >= u'a' ? char16_t(first - 32) : first));
        }
        return QStringLiteral("#");
    }
    // Composing comes before cutting, and upper-casing last, so a text starting with "ß" yields
    // the two-letter key "SS". Only the key's first code point is then tested.
    const QString key = fullUpperCase(firstGrapheme(nfc(text)));
    if (key.isEmpty() || !isAlphabetic(firstCodePoint(key))) {
        return QStringLiteral("#");
    }
    return key;
}

QString trimBlanks(const QString& text) {
    // The tab needs its own test because its category is control, not space separator.
    const auto blank = [](QChar c) { return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space; };
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && blank(text[start])) {
        ++start;
    }
    // Stopping at start keeps an all-blank text from running past it; the result is then empty.
    while (end > start && blank(text[end - 1])) {
        --end;
    }
    return text.mid(start, end - start);
}

} // namespace UnicodeText
