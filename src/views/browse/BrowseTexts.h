#pragma once

#include <QString>

#include <cstdint>

// The counted texts of the album and artist pages.
namespace BrowseTexts {

enum class QueuePlacement { end, next };

// "1 track", "0 tracks", "12 albums": the noun gets an "s" unless the count is exactly 1.
QString count(std::int64_t count, const QString& noun);
// The confirmation of a whole album or artist queued: "5 tracks added to queue", "1 track will play next".
QString queueConfirmation(std::int64_t trackCount, QueuePlacement placement);

} // namespace BrowseTexts
