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
        const bool settled = lastSeen_ == stamp;
        lastSeen_ = stamp;
        if (!settled || !worthReading || !take(db)) {
            return std::nullopt;
        }
        taken_ = stamp;
    }
    std::vector<std::pair<std::uint32_t, std::int64_t>> ranked;
    ranked.reserve(ids.size());
    for (std::int64_t id : ids) {
        if (id >= 0 && static_cast<std::uint64_t>(id) < rankById_.size()) {
            if (const std::uint32_t rank = rankById_[static_cast<size_t>(id)]; rank != 0) {
                ranked.emplace_back(rank, id);
            }
        }
    }
    const auto kept = static_cast<size_t>(std::clamp<std::int64_t>(limit, 0, std::ssize(ranked)));
    std::partial_sort(ranked.begin(), ranked.begin() + static_cast<std::ptrdiff_t>(kept), ranked.end());
    std::vector<std::int64_t> result;
    result.reserve(kept);
    for (size_t i = 0; i < kept; ++i) {
        result.push_back(ranked[i].second);
    }
    return result;
}

bool TrackTitleOrder::take(DatabaseManager& db) {
    taken_.reset();
    std::vector<std::int64_t> order;
    std::int64_t maxId = 0;
    const Status read = db.forEachIntegerOnQueue(
        QStringLiteral("SELECT id FROM tracks ORDER BY title_sort, id"), {}, [&](std::int64_t id) {
            order.push_back(id);
            maxId = std::max(maxId, id);
            return true;
        });
    // Ids far beyond the number of tracks would make the table huge: those libraries sort per search.
    constexpr std::int64_t spread = 16;
    if (!read || order.size() >= std::numeric_limits<std::uint32_t>::max() ||
        maxId > spread * static_cast<std::int64_t>(order.size()) + 1'000'000) {
        rankById_.clear();
        return false;
    }
    rankById_.assign(static_cast<size_t>(maxId) + 1, 0);
    std::uint32_t rank = 0;
    for (std::int64_t id : order) {
        if (id >= 0) {
            rankById_[static_cast<size_t>(id)] = ++rank;
        }
    }
    return true;
}
