/*
 * Keeps decoded images in a list ordered by last use, with a hash from key to list node, so that
 * lookup, promotion and removal need no scan. Callers enter through methods that take the mutex,
 * and the Locked helpers expect it held because it is not recursive. List, hash and running cost
 * must change together.
 */
#include "metadata/ArtworkMemoryCache.h"

ArtworkMemoryCache::ArtworkMemoryCache(int countLimit, std::int64_t totalCostLimit)
    : countLimit_(countLimit), costLimit_(totalCostLimit) {}

std::optional<QImage> ArtworkMemoryCache::object(const QString& key) {
    std::lock_guard lock(mutex_);
    const auto it = index_.find(key);
    if (it == index_.end()) {
        return std::nullopt;
    }
    // Splicing relinks the node without copying it, so the iterator held in the hash stays valid.
    order_.splice(order_.begin(), order_, *it);
    return (*it)->image;
}

void ArtworkMemoryCache::eraseLocked(const QString& key) {
    const auto it = index_.find(key);
    if (it != index_.end()) {
        totalCost_ -= (*it)->cost;
        order_.erase(*it);
        index_.erase(it);
    }
}

void ArtworkMemoryCache::setObject(const QString& key, const QImage& image, std::int64_t cost) {
    std::lock_guard lock(mutex_);
    eraseLocked(key);
    order_.push_front(Entry{key, image, cost});
    index_.insert(key, order_.begin());
    totalCost_ += cost;
    evictLocked();
}

void ArtworkMemoryCache::evictLocked() {
    // With a cost limit of 100 and entries of 40 and 50 held, adding 120 evicts the 40, the 50 and
    // then the new entry itself.
    while (!order_.empty() && (static_cast<int>(order_.size()) > countLimit_ || totalCost_ > costLimit_)) {
        totalCost_ -= order_.back().cost;
        index_.remove(order_.back().key);
        order_.pop_back();
    }
}

void ArtworkMemoryCache::removeObject(const QString& key) {
    std::lock_guard lock(mutex_);
    eraseLocked(key);
}

void ArtworkMemoryCache::removeAllObjects() {
    std::lock_guard lock(mutex_);
    order_.clear();
    index_.clear();
    totalCost_ = 0;
}

int ArtworkMemoryCache::count() const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(order_.size());
}

std::int64_t ArtworkMemoryCache::totalCost() const {
    std::lock_guard lock(mutex_);
    return totalCost_;
}
