#pragma once

#include <QList>
#include <QString>

#include <cstdint>
#include <optional>

// The drag formats between our own views: track ids ("velmora-trackids:" and the ids in decimal,
// joined by ",") and one queue row (its index in decimal). The track table also writes the id text
// as plain text, which is what the sidebar's playlist rows read.
namespace TrackDragPayload {

inline const QString trackIdsType = QStringLiteral("com.velmora.trackids");
inline const QString queueRowType = QStringLiteral("com.velmora.queuerow");
inline const QString trackIdsPrefix = QStringLiteral("velmora-trackids:");

QString encodeTrackIds(const QList<std::int64_t>& ids);
// The ids in the order written, duplicates kept; pieces that are not decimal 64-bit integers are
// skipped; no result without the exact prefix or without any id.
std::optional<QList<std::int64_t>> decodeTrackIds(const QString& text);

QString encodeQueueRow(int row);
// A row index in the same number form; no result for anything else or a negative index.
std::optional<int> decodeQueueRow(const QString& text);

// An optional "+" or "-" and one or more ASCII digits, nothing else, within 64 bits.
std::optional<std::int64_t> parseDecimal(const QString& piece);

} // namespace TrackDragPayload
