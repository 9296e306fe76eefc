/*
 * Appends JSON to a byte buffer as the calls come in, with no tree in between. A single flag,
 * whether a value has just ended, decides where commas go, so nesting needs no stack. The caller
 * keeps the order valid: each key is followed by one value or object, and each object begun is
 * ended, since nothing here checks it.
 */
#include "remote/RemoteJsonWriter.h"

#include <QLocale>

#include <cmath>

namespace {

char hexDigit(unsigned value) {
    return "0123456789abcdef"[value & 0xF];
}

} // namespace

RemoteJsonWriter::RemoteJsonWriter(qsizetype reserve) {
    bytes_.reserve(reserve);
}

void RemoteJsonWriter::separate() {
    if (afterValue_) {
        bytes_ += ',';
    }
}

void RemoteJsonWriter::beginObject() {
    separate();
    bytes_ += '{';
    afterValue_ = false;
}

void RemoteJsonWriter::endObject() {
    bytes_ += '}';
    // A closed object is itself a value of its parent, so a key that follows it gets a comma.
    afterValue_ = true;
}

void RemoteJsonWriter::key(QByteArrayView name) {
    separate();
    bytes_ += '"';
    // Copied without escaping, so a quote or backslash in a name would break the output.
    bytes_ += name;
    bytes_ += "\":";
    afterValue_ = false;
}

void RemoteJsonWriter::value(bool flag) {
    separate();
    bytes_ += flag ? "true" : "false";
    afterValue_ = true;
}

void RemoteJsonWriter::value(qint64 number) {
    separate();
    bytes_ += QByteArray::number(number);
    afterValue_ = true;
}

void RemoteJsonWriter::value(double number) {
    // As QJsonValue keeps it: a whole number within a double's exact integers is an integer.
    constexpr double kExactIntegers = 9007199254740992.0; // 2^53
    // The range test comes before the cast, which is undefined for a double that does not fit. 3.0
    // is written as 3, and -0.0 as 0. The integer overload places the comma itself, so separate()
    // must not run before this branch.
    if (std::trunc(number) == number && std::abs(number) <= kExactIntegers) {
        value(static_cast<qint64>(number));
        return;
    }
    separate();
    // The fewest digits that read back as the same double: 0.1 stays 0.1.
    bytes_ += QByteArray::number(number, 'g', QLocale::FloatingPointShortest);
    afterValue_ = true;
}

void RemoteJsonWriter::value(const QString& text) {
    separate();
    bytes_ += '"';
    appendEscaped(text);
    bytes_ += '"';
    afterValue_ = true;
}

// Control characters, quotes and backslashes escaped, everything else as UTF-8; a lone surrogate,
// which has no UTF-8 form, as \u and its four hex digits.
void RemoteJsonWriter::appendEscaped(QStringView text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text[i].unicode();
        if (u >= 0x20 && u < 0x80 && u != '"' && u != '\\') {
            bytes_ += static_cast<char>(u);
        } else if (u < 0x80) {
            appendEscape(u);
        } else if (QChar::isHighSurrogate(u) && i + 1 < text.size() &&
                   QChar::isLowSurrogate(text[i + 1].unicode())) {
            // Both halves form one code point: D83D DE00 becomes U+1F600, written F0 9F 98 80. The
            // low half is then skipped, or it would be written again as a lone surrogate.
            appendUtf8(QChar::surrogateToUcs4(u, text[i + 1].unicode()));
            ++i;
        } else if (QChar::isSurrogate(u)) {
            bytes_ += "\\u";
            // Highest four bits first; hexDigit() drops the bits above them.
            for (int shift = 12; shift >= 0; shift -= 4) {
                bytes_ += hexDigit(u >> shift);
            }
        } else {
            appendUtf8(u);
        }
    }
}

void RemoteJsonWriter::appendEscape(char16_t u) {
    bytes_ += '\\';
    switch (u) {
    case '"':
    case '\\':
        bytes_ += static_cast<char>(u);
        return;
    case '\b':
        bytes_ += 'b';
        return;
    case '\f':
        bytes_ += 'f';
        return;
    case '\n':
        bytes_ += 'n';
        return;
    case '\r':
        bytes_ += 'r';
        return;
    case '\t':
        bytes_ += 't';
        return;
    default:
        bytes_ += "u00";
        bytes_ += hexDigit(u >> 4);
        bytes_ += hexDigit(u);
    }
}

// Expects 0x80 or more, as there is no one-byte form here. The branches write the lead byte and
// any middle bytes, the last line the final six bits: U+00E9 becomes C3 A9.
void RemoteJsonWriter::appendUtf8(char32_t c) {
    if (c < 0x800) {
        bytes_ += static_cast<char>(0xC0 | (c >> 6));
    } else if (c < 0x10000) {
        bytes_ += static_cast<char>(0xE0 | (c >> 12));
        bytes_ += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    } else {
        bytes_ += static_cast<char>(0xF0 | (c >> 18));
        bytes_ += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        bytes_ += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    }
    bytes_ += static_cast<char>(0x80 | (c & 0x3F));
}
