#pragma once

#include <QString>

// Text rules for section letters and initials: canonical composition, whole grapheme clusters, full
// case mapping (one "ß" becomes "SS") and the alphabetic test by Unicode category.
namespace UnicodeText {

// Canonical composition (NFC), so "e" + combining acute and "é" are one text.
QString nfc(const QString& text);
// The first user-perceived character (grapheme cluster) of the text; empty for an empty text.
QString firstGrapheme(const QString& text);
// Full upper-case mapping; the result may be longer than the input.
QString fullUpperCase(const QString& text);
// Full lower-case mapping.
QString fullLowerCase(const QString& text);
// Whether the code point is a letter of any script (letter categories and letter numbers).
bool isAlphabetic(char32_t codePoint);
// The first code point of the text (0 for an empty text), surrogate pairs joined.
char32_t firstCodePoint(const QString& text);

// The Unicode Uppercase and Lowercase properties (the letter categories and the Other_ ranges, such
// as circled letters and modifier letters).
bool hasUppercaseProperty(char32_t codePoint);
bool hasLowercaseProperty(char32_t codePoint);
// A user-perceived character's case: one scalar by its property; several by whether upper-casing
// leaves it as it is and lower-casing changes it (or the reverse).
bool isUpperCaseCharacter(const QString& grapheme);
bool isLowerCaseCharacter(const QString& grapheme);

// Orders texts by their code points (not UTF-16 units, which put letters beyond the basic plane
// before U+E000…U+FFFF): negative, zero or positive.
int compareCodePoints(const QString& a, const QString& b);

// A list's section letter: the first grapheme of the NFC text, upper-cased; "#" when the text is
// empty or does not begin with a letter.
QString sectionKey(const QString& text);

// The text without the tabs and space separators (U+0020, U+00A0, U+3000 …) at its ends; other
// white space, such as a line break, stays.
QString trimBlanks(const QString& text);

} // namespace UnicodeText
