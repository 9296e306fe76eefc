/*
 * Cuts a request target into path and query, the query into pairs whose values pass through
 * percentDecode, and reads single values as numbers. The number readers share one pattern: a
 * library reader does the work, and its result counts only if it stopped exactly at the end of the
 * text. Nothing is kept between calls but the C locale object.
 */
#include "remote/RemoteQuery.h"

#include <QStringDecoder>

#include <charconv>
#include <cctype>
#include <cstdlib>
#include <locale.h>

namespace RemoteQuery {
namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

std::optional<QString> strictUtf8(const QByteArray& bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // Assigning to a QString runs the conversion, as decode() returns a lazy object; hasError()
    // tells nothing before that. Stateless makes a sequence cut off at the end an error too.
    QString text = decoder.decode(bytes);
    if (decoder.hasError()) {
        return std::nullopt;
    }
    return text;
}

// Plain strtod follows the process's locale and, with a decimal comma, would stop at the point of
// "1.5".
locale_t cLocale() {
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

// The text's bytes when the C reader may see them: not empty, no leading blank, no NUL inside
// (the reader would stop there and a shorter text would pass as the whole).
std::optional<QByteArray> numberBytes(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    if (bytes.isEmpty() || std::isspace(static_cast<unsigned char>(bytes.front())) ||
        bytes.contains('\0')) {
        return std::nullopt;
    }
    return bytes;
}

} // namespace

Target splitTarget(const QString& target) {
    const qsizetype first = target.indexOf(QLatin1Char('?'));
    if (first < 0) {
        return {target, QString()};
    }
    const qsizetype second = target.indexOf(QLatin1Char('?'), first + 1);
    const qsizetype end = second < 0 ? target.size() : second;
    // For "/a?b=1?c" first is 2 and end is 6, so the query is the 3 characters "b=1".
    return {target.left(first), target.mid(first + 1, end - first - 1)};
}

QMap<QString, QString> parseQuery(const QString& query) {
    QMap<QString, QString> values;
    if (query.isEmpty()) {
        return values;
    }
    for (const QString& part : query.split(QLatin1Char('&'))) {
        const QStringList pieces = part.split(QLatin1Char('='));
        if (pieces.size() != 2) {
            continue;
        }
        values.insert(pieces[0], percentDecode(pieces[1]).value_or(pieces[1]));
    }
    return values;
}

std::optional<QString> percentDecode(const QString& text) {
    // The bytes are gathered first and decoded together, because one character may span several
    // escapes: "%C3%A9" gives 195 and 169, which only together are "é".
    const QByteArray raw = text.toUtf8();
    QByteArray decoded;
    decoded.reserve(raw.size());
    for (qsizetype i = 0; i < raw.size(); ++i) {
        if (raw[i] != '%') {
            decoded.append(raw[i]);
            continue;
        }
        if (i + 2 >= raw.size()) {
            return std::nullopt;
        }
        const int high = hexValue(raw[i + 1]);
        const int low = hexValue(raw[i + 2]);
        if (high < 0 || low < 0) {
            return std::nullopt;
        }
        decoded.append(static_cast<char>(high * 16 + low));
        i += 2;
    }
    return strictUtf8(decoded);
}

std::optional<double> parseDouble(const QString& text) {
    const std::optional<QByteArray> bytes = numberBytes(text);
    if (!bytes) {
        return std::nullopt;
    }
    char* end = nullptr;
    const double value = strtod_l(bytes->constData(), &end, cLocale());
    // "1.5x" leaves end at the "x" and is refused. Overflow is not: "1e999" comes back as
    // infinity, and "0x10" is read as 16.
    if (end != bytes->constData() + bytes->size()) {
        return std::nullopt;
    }
    return value;
}

std::optional<float> parseFloat(const QString& text) {
    const std::optional<QByteArray> bytes = numberBytes(text);
    if (!bytes) {
        return std::nullopt;
    }
    char* end = nullptr;
    // Read straight as a float, so the text is rounded once; "1e39" is infinity here but finite in
    // parseDouble.
    const float value = strtof_l(bytes->constData(), &end, cLocale());
    if (end != bytes->constData() + bytes->size()) {
        return std::nullopt;
    }
    return value;
}

std::optional<std::int64_t> parseInteger(const QString& text) {
    const QByteArray bytes = text.toLatin1(); // a letter outside Latin-1 becomes "?", no digit
    if (bytes.isEmpty()) {
        return std::nullopt;
    }
    qsizetype start = 0;
    if (bytes[0] == '+') {
        start = 1; // from_chars takes "-" but not "+"
    }
    const char* first = bytes.constData() + start;
    const char* last = bytes.constData() + bytes.size();
    // from_chars would read "+-5" as -5 once the plus is skipped, so that pair of signs is refused
    // here.
    if (first == last || (first[0] == '-' && (last - first == 1 || start == 1))) {
        return std::nullopt;
    }
    std::int64_t value = 0;
    const auto [ptr, error] = std::from_chars(first, last, value, 10);
    if (error != std::errc() || ptr != last) {
        return std::nullopt;
    }
    return value;
}

} // namespace RemoteQuery
