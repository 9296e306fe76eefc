#include "shared/UnicodeText.h"

#include <QChar>
#include <QList>
#include <QTextBoundaryFinder>

#include <algorithm>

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
    case QChar::Number_Letter:
        return true;
    default:
        return false;
    }
}

char32_t firstCodePoint(const QString& text) {
    if (text.isEmpty()) {
        return 0;
    }
    const QChar first = text.at(0);
    if (first.isHighSurrogate() && text.size() > 1 && text.at(1).isLowSurrogate()) {
        return QChar::surrogateToUcs4(first, text.at(1));
    }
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
    return left.size() == right.size() ? 0 : (left.size() < right.size() ? -1 : 1);
}

QString sectionKey(const QString& text) {
    // Most names start with two ASCII characters: they form no cluster and need no normalising,
    // which saves a boundary finder per row of a long list.
    if (!text.isEmpty() && text.at(0).unicode() < 0x80 && (text.size() == 1 || text.at(1).unicode() < 0x80)) {
        const char16_t first = text.at(0).unicode();
        if ((first >= u'a' && first <= u'z') || (first >= u'A' && first <= u'Z')) {
            return QString(QChar(first >= u'a' ? char16_t(first - 32) : first));
        }
        return QStringLiteral("#");
    }
    const QString key = fullUpperCase(firstGrapheme(nfc(text)));
    if (key.isEmpty() || !isAlphabetic(firstCodePoint(key))) {
        return QStringLiteral("#");
    }
    return key;
}

QString trimBlanks(const QString& text) {
    const auto blank = [](QChar c) { return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space; };
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && blank(text[start])) {
        ++start;
    }
    while (end > start && blank(text[end - 1])) {
        --end;
    }
    return text.mid(start, end - start);
}

} // namespace UnicodeText
