/*
 * By default, turns found artwork into a rounded picture through TilePainting.
 */
#include "ui/TileGridDelegate.h"

#include "ui/TilePainting.h"

QPixmap TileGridDelegate::preparePicture(const QImage& image, const QSize& size, qreal devicePixelRatio) const {
    return TilePainting::roundedPicture(image, size, devicePixelRatio);
}
