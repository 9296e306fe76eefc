/*
 * Picks the first few of a set of ids by title from two tables in memory, id to rank and rank to
 * id, which one query over the tracks fills. The content stamp they were read under decides
 * whether they still hold; when it has changed, firstInOrder either has take refill them or
 * returns nothing.
 */
#include "database/TrackTitleOrder.h"

#include "database/DatabaseManager.h"

#include <algorithm>
#include <limits>
#include <utility>

std::optional<std::vector<std::int64_t>> TrackTitleOrder::firstInOrder(DatabaseManager& db,
                                                                       const std::vector<std::int64_t>& ids,
                                                                       std::int64_t limit,
                                                                       bool worthReading) {
    const SqliteConnection::ContentStamp stamp = db.contentStampOnQueue();
    if (taken_ != stamp) {
        // The first call to see a new stamp only notes it and returns nothing; the next one with
        // the same stamp may read the order.
        const bool settled = lastSeen_ == stamp;
        lastSeen_ = stamp;
        if (!settled || !worthReading || !take(db)) {
            return std::nullopt;
        }
        taken_ = stamp;
    }
    // Ranks alone are put in order (half the bytes of rank-id pairs), and only the first `limit` of them
    // are sorted; the order gives each rank's id back.
    std::vector<std::uint32_t> ranks;
    ranks.reserve(ids.size());
    for (std::int64_t id : ids) {
        if (id >= 0 && static_cast<std::uint64_t>(id) < rankById_.size()) {
            if (const std::uint32_t rank = rankById_[static_cast<size_t>(id)]; rank != 0) {
                ranks.push_back(rank);
            }
        }
    }
    // A negative limit keeps none, and one beyond the matches keeps them all.
    const auto kept = static_cast<std::ptrdiff_t>(std::clamp<std::int64_t>(limit, 0, std::ssize(ranks)));
    // Brings the smallest ranks to the front unordered, so the sort touches only those.
    std::nth_element(ranks.begin(), ranks.begin() + kept, ranks.end());
    std::sort(ranks.begin(), ranks.begin() + kept);
    std::vector<std::int64_t> result;
    result.reserve(static_cast<size_t>(kept));
    for (std::ptrdiff_t i = 0; i < kept; ++i) {
        result.push_back(idByRank_[ranks[static_cast<size_t>(i)] - 1]);
    }
    return result;
}

bool TrackTitleOrder::take(DatabaseManager& db) {
    // Dropped first, so a failed read leaves no stamp vouching for the tables.
    taken_.reset();
    idByRank_.clear();
    std::int64_t maxId = 0;
    const Status read = db.forEachIntegerOnQueue(
        QStringLiteral("SELECT id FROM tracks ORDER BY title_sort, id"), {}, [&](std::int64_t id) {
            if (id >= 0) {
                idByRank_.push_back(id);
                maxId = std::max(maxId, id);
            }
            return true;
        });
    // Ids far beyond the number of tracks would make the table huge: those libraries sort per search.
    constexpr std::int64_t spread = 16;
    // Ranks must fit 32 bits. With 1,000 tracks, the highest id accepted is 16 * 1,000 + 1,000,000
    // = 1,016,000.
    if (!read || idByRank_.size() >= std::numeric_limits<std::uint32_t>::max() ||
        maxId > spread * static_cast<std::int64_t>(idByRank_.size()) + 1'000'000) {
        rankById_.clear();
        idByRank_.clear();
        return false;
    }
    rankById_.assign(static_cast<size_t>(maxId) + 1, 0);
    for (size_t rank = 0; rank < idByRank_.size(); ++rank) {
        rankById_[static_cast<size_t>(idByRank_[rank])] = static_cast<std::uint32_t>(rank + 1);
    }
    return true;
}
