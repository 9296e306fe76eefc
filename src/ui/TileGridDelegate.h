#pragma once

#include <QImage>
#include <QPixmap>
#include <QRect>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

class QMenu;
class QPainter;
class QPalette;

// One kind of tile in a TileGridView (albums, artists …): what a tile shows and does. The grid owns
// the geometry, hover, focus, the visible range and the artwork lifecycle, and calls these with the
// tile's index in the grid's current list. Main thread.
class TileGridDelegate {
public:
    // How a tile is to be drawn now.
    struct TileState {
        QRect rect;                       // the whole tile, in viewport coordinates
        const QPixmap* artwork = nullptr; // the prepared picture, or none for the placeholder
        double hover = 0;                 // 0 … 1, the play button's fade
        bool focused = false;             // the keyboard's current tile while the grid has focus
        bool hasFocusFrame = false;
    };
    // The answer to an artwork request: an image, or none when nothing was found.
    using ArtworkAnswer = std::function<void(const std::optional<QImage>&)>;

    virtual ~TileGridDelegate() = default;

    // Identifies what a tile shows (an album or artist id): artwork answers and the memory of
    // covers that were not found are kept by key, so a reloaded list keeps them.
    virtual std::int64_t tileKey(int index) const = 0;
    virtual int tileHeight(int tileWidth) const = 0;
    // The square picture at the top of the tile; the hover play button sits in its bottom-right corner.
    virtual QRect pictureRect(const QRect& tile) const { return QRect(tile.topLeft(), QSize(tile.width(), tile.width())); }
    virtual void paintTile(QPainter& painter, int index, const TileState& state, const QPalette& palette) const = 0;
    virtual QString accessibleText(int index) const = 0;

    // A click on the tile, Return or Space.
    virtual void activate(int index) = 0;
    // The hover play button.
    virtual void play(int index) = 0;
    virtual void fillContextMenu(QMenu& menu, int index) = 0;

    // Asks for the tile's picture; `answer` may be called later, on the main thread, or never.
    // The grid drops an answer that comes after the tile left the view or shows something else.
    virtual void requestArtwork(int index, ArtworkAnswer answer) = 0;
    // The tile has been in view for the settle time (where a tile starts work of its own).
    virtual void tileSettled(int /*index*/) {}
    // Turns a found picture into what paintTile draws at `size` (device pixels): by default filled
    // into the square (the middle kept) with corners of radius 8.
    virtual QPixmap preparePicture(const QImage& image, const QSize& size, qreal devicePixelRatio) const;
};
