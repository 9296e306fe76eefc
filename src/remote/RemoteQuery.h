#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>

#include <cstdint>
#include <optional>

// The readers of request targets and their parameters. Every one is strict: what it cannot read
// whole is nothing, never a guess (Qt's own readers skip blanks and never fail on a bad escape).
namespace RemoteQuery {

// The text before the first "?" and the text between it and a second "?" (or the end).
struct Target {
    QString path;
    QString query;
};
Target splitTarget(const QString& target);

// "a=1&b=2": a piece without exactly one "=" is skipped, keys stay as written, values are
// percent-decoded (the raw value where that fails), "+" stays "+", the last repetition wins.
QMap<QString, QString> parseQuery(const QString& query);

// "%xx" escapes to bytes, read as UTF-8; nothing for a "%" without two hex digits after it or for
// bytes that are not UTF-8.
std::optional<QString> percentDecode(const QString& text);

// A number as the C library reads one in the C locale ("1.5", "-2e3", "inf", "nan"), the whole
// text and no leading blank; nothing for anything else.
std::optional<double> parseDouble(const QString& text);
std::optional<float> parseFloat(const QString& text);
// An optional sign and one or more decimal digits within 64 bits.
std::optional<std::int64_t> parseInteger(const QString& text);

} // namespace RemoteQuery
