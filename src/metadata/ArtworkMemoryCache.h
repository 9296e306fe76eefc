#pragma once

#include <QHash>
#include <QImage>
#include <QString>

#include <cstdint>
#include <list>
#include <mutex>
#include <optional>

// A thread-safe evicting image cache with a count limit and a total cost limit; the least recently
// used entries go first when either is exceeded.
class ArtworkMemoryCache {
public:
    ArtworkMemoryCache(int countLimit, std::int64_t totalCostLimit);

    std::optional<QImage> object(const QString& key);
    void setObject(const QString& key, const QImage& image, std::int64_t cost);
    void removeObject(const QString& key);
    void removeAllObjects();

    int count() const;
    std::int64_t totalCost() const;

private:
    struct Entry {
        QString key;
        QImage image;
        std::int64_t cost;
    };
    void evictLocked();
    void eraseLocked(const QString& key);

    const int countLimit_;
    const std::int64_t costLimit_;
    mutable std::mutex mutex_;
    std::list<Entry> order_; // most recently used first
    QHash<QString, std::list<Entry>::iterator> index_;
    std::int64_t totalCost_ = 0;
};
