#pragma once

#include "database/SqliteConnection.h"

#include <cstdint>
#include <optional>
#include <vector>

class DatabaseManager;

// The title_sort order of every track, kept between searches so that putting a large set of matches
// in order reads nothing. It is taken again only once the library has stopped changing: when the content
// stamp is the one the previous call saw (while a scan writes, reading the whole order for each search
// would cost more than it saves). Used on the database queue only.
class TrackTitleOrder {
public:
    // The first `limit` of `ids` in title_sort, id order (ids of no track left out), or nothing when no
    // current order is at hand. An out-of-date order is read again only for a caller that would otherwise
    // walk much of the library (`worthReading`).
    std::optional<std::vector<std::int64_t>> firstInOrder(DatabaseManager& db,
                                                          const std::vector<std::int64_t>& ids,
                                                          std::int64_t limit, bool worthReading);

private:
    bool take(DatabaseManager& db);

    // 1 + the position of the track with that id in the order; 0 where there is no track.
    std::vector<std::uint32_t> rankById_;
    // The ids in that order: idByRank_[rank - 1].
    std::vector<std::int64_t> idByRank_;
    std::optional<SqliteConnection::ContentStamp> taken_;
    std::optional<SqliteConnection::ContentStamp> lastSeen_;
};
