#pragma once

#include <QImage>
#include <QPixmap>
#include <QRect>
#include <QString>

class QPainter;

// Drawing pieces the tiles share, cached by size: pictures filled into rounded squares, the soft
// shadow under a tile's picture and the hover play button. Blurs are done once per size, never per
// frame, so a scrolling grid only copies pixmaps.
namespace TilePainting {

constexpr qreal kCornerRadius = 8;
constexpr int kPlayButtonSize = 48;
constexpr int kPlayButtonInset = 8;

// `image` scaled to fill `size` (logical pixels), the middle kept, corners rounded.
QPixmap roundedPicture(const QImage& image, const QSize& size, qreal devicePixelRatio);
// The shadow of a rounded square of `size`: black at 0.2, blur radius 8, drawn 4 down; the returned
// pixmap extends `shadowMargin()` beyond the square on every side.
const QPixmap& pictureShadow(const QSize& size, qreal devicePixelRatio);
int shadowMargin();
void drawPictureShadow(QPainter& painter, const QRect& picture);
// "play.circle.fill" at 48, white, with its own small shadow, in the picture's bottom-right corner.
void drawPlayButton(QPainter& painter, const QRect& picture, double opacity);
QRect playButtonRect(const QRect& picture);

// Plain text in the painter's font and pen, wrapped into at most `maxLines` lines of `width` from
// `topLeft`, the last line elided; returns the height used (0 for an empty text).
int drawWrappedText(QPainter& painter, const QPoint& topLeft, int width, const QString& text, int maxLines);

// A blur of the alpha channel (three box passes), for shadows.
QImage blurred(const QImage& image, int radius);

} // namespace TilePainting
