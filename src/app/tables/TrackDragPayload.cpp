/*
 * Writes track ids and queue rows as drag text and reads them back. Both decoders go through
 * parseDecimal, which takes nothing but a plain decimal number that fits, so malformed or
 * oversized numbers give no value instead of a wrong one.
 */
#include "app/tables/TrackDragPayload.h"

#include <QStringList>

#include <limits>

namespace TrackDragPayload {

QString encodeTrackIds(const QList<std::int64_t>& ids) {
    QStringList pieces;
    pieces.reserve(ids.size());
    for (std::int64_t id : ids) {
        pieces.append(QString::number(id));
    }
    return trackIdsPrefix + pieces.join(QLatin1Char(','));
}

std::optional<QList<std::int64_t>> decodeTrackIds(const QString& text) {
    if (!text.startsWith(trackIdsPrefix, Qt::CaseSensitive)) {
        return std::nullopt;
    }
    QList<std::int64_t> ids;
    const QStringList pieces = text.mid(trackIdsPrefix.size()).split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (const QString& piece : pieces) {
        // A bad piece costs only itself: after the prefix, "5,x,7" yields 5 and 7.
        if (const std::optional<std::int64_t> id = parseDecimal(piece)) {
            ids.append(*id);
        }
    }
    if (ids.isEmpty()) {
        return std::nullopt;
    }
    return ids;
}

QString encodeQueueRow(int row) {
    return QString::number(row);
}

std::optional<int> decodeQueueRow(const QString& text) {
    const std::optional<std::int64_t> row = parseDecimal(text);
    // The range is checked before the cast, which would otherwise turn a number too big for int
    // into some other row.
    if (!row || *row < 0 || *row > std::numeric_limits<int>::max()) {
        return std::nullopt;
    }
    return static_cast<int>(*row);
}

std::optional<std::int64_t> parseDecimal(const QString& piece) {
    qsizetype index = 0;
    bool negative = false;
    if (index < piece.size() && (piece[index] == QLatin1Char('+') || piece[index] == QLatin1Char('-'))) {
        negative = piece[index] == QLatin1Char('-');
        ++index;
    }
    // An empty text or a lone sign has no digits and is not a number.
    if (index == piece.size()) {
        return std::nullopt;
    }
    // Accumulated as a negative number, whose range reaches one further than the positive one.
    constexpr std::int64_t lowest = std::numeric_limits<std::int64_t>::min();
    std::int64_t value = 0;
    for (; index < piece.size(); ++index) {
        const char16_t c = piece[index].unicode();
        if (c < u'0' || c > u'9') {
            return std::nullopt;
        }
        const int digit = c - u'0';
        // Checked before multiplying, as signed overflow is undefined. At -922337203685477580 a
        // further digit 8 passes and gives exactly the lowest value; a 9 moves the limit to
        // -922337203685477579 and is refused.
        if (value < (lowest + digit) / 10) {
            return std::nullopt;
        }
        value = value * 10 - digit;
    }
    if (!negative) {
        // The lowest value has no positive counterpart, so 9223372036854775808 is accepted only
        // with a minus sign.
        if (value == lowest) {
            return std::nullopt;
        }
        value = -value;
    }
    return value;
}

} // namespace TrackDragPayload
