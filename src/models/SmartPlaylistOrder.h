#pragma once

#include <QList>
#include <QString>

#include <optional>

// The order of a smart playlist's tracks; each case stands for a fixed ORDER BY text.
enum class SmartPlaylistOrder { dateAddedDesc, dateAddedAsc, titleAsc, artistAsc, playCountDesc, random };

namespace SmartPlaylistOrders {
const QList<SmartPlaylistOrder>& allCases();
QString rawValue(SmartPlaylistOrder order);
std::optional<SmartPlaylistOrder> fromRawValue(const QString& raw);
QString orderByText(SmartPlaylistOrder order);
// The label of the editor's sort picker.
QString displayName(SmartPlaylistOrder order);
} // namespace SmartPlaylistOrders
