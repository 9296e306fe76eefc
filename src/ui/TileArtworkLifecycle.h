#pragma once

#include <QCache>
#include <QElapsedTimer>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QPixmap>
#include <QSet>
#include <QTimer>

#include <cstdint>
#include <optional>

class TileGridView;

// The artwork side of a tile grid's visible range: which tiles are in sight, a request for each
// once it has stayed in sight for the settle time (none if it left first), answers kept only while
// the asking tile still shows the same key, the memory of keys whose request found nothing (not
// asked again until reload() or forgetMissing()), and the prepared pictures, by key. Main thread.
class TileArtworkLifecycle : public QObject {
    Q_OBJECT
public:
    static constexpr int settleMs = 100;
    // Prepared pictures kept, in KiB: a few screens' worth, so scrolling back shows them at once,
    // while a long scroll through a large library stays within bounds.
    static constexpr int pictureCacheKiB = 96 * 1024;

    explicit TileArtworkLifecycle(TileGridView* grid);

    // The list or the delegate changed wholesale.
    void reset();
    // Takes the visible range afresh now, or once the current events are done.
    void update();
    void scheduleUpdate();

    // The prepared picture of a key at `size`, rescaled once when the columns changed width.
    const QPixmap* picture(std::int64_t key, const QSize& size);
    bool hasPicture(std::int64_t key) const { return pictures_.contains(key); }
    bool isMissing(std::int64_t key) const { return missing_.contains(key); }
    std::int64_t requestCount() const { return requests_; }

    void reload(std::int64_t key);
    void forgetMissing();

private:
    void settleDueTiles();
    void askAgainAtOnce(int index);
    void request(int index, std::int64_t key);
    void receive(std::int64_t key, std::uint64_t generation, const std::optional<QImage>& image);

    TileGridView* grid_;
    QHash<int, std::int64_t> visible_; // index -> key of the tiles in sight
    QHash<int, qint64> pendingSince_;  // tiles in sight whose settle time has not passed
    QHash<std::int64_t, std::uint64_t> inFlight_;
    std::uint64_t nextGeneration_ = 0;
    QSet<std::int64_t> missing_;
    QCache<std::int64_t, QPixmap> pictures_{pictureCacheKiB};
    std::int64_t requests_ = 0;
    QElapsedTimer clock_;
    QTimer settleTimer_;
    bool updateQueued_ = false;
};
