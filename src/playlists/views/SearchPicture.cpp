/*
 * Renders the square pixmaps of the search views from an image or a symbol. Both ways start from a
 * transparent pixmap that carries the device pixel ratio, so the painting is done in logical
 * units. They share clipPath for the shape, and whatever lies outside it stays transparent.
 */
#include "playlists/views/SearchPicture.h"

#include "ui/Symbols.h"

#include <QPainter>
#include <QPainterPath>

namespace {

QPainterPath clipPath(int size, int cornerRadius) {
    QPainterPath path;
    if (cornerRadius == SearchPicture::circle) {
        path.addEllipse(QRectF(0, 0, size, size));
    } else {
        path.addRoundedRect(QRectF(0, 0, size, size), cornerRadius, cornerRadius);
    }
    return path;
}

QPixmap blank(int size, qreal devicePixelRatio) {
    QPixmap pixmap(QSize(size, size) * devicePixelRatio);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    pixmap.fill(Qt::transparent);
    return pixmap;
}

} // namespace

QPixmap SearchPicture::filled(const QImage& image, int size, int cornerRadius, qreal devicePixelRatio) {
    QPixmap pixmap = blank(size, devicePixelRatio);
    if (image.isNull()) {
        return pixmap;
    }
    const int pixels = qRound(size * devicePixelRatio);
    const QImage scaled =
        image.scaled(pixels, pixels, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    // Centres the crop, in device pixels: size 28 at ratio 2 makes pixels 56, so a 300 by 200
    // image is scaled to 84 by 56 and loses 14 on the left and right.
    const QRect crop((scaled.width() - pixels) / 2, (scaled.height() - pixels) / 2, pixels, pixels);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setClipPath(clipPath(size, cornerRadius));
    painter.drawImage(QRectF(0, 0, size, size), scaled, crop);
    return pixmap;
}

QPixmap SearchPicture::placeholder(const QString& symbol, int size, int symbolSize, int cornerRadius,
                                   const QColor& background, const QColor& symbolColour,
                                   qreal devicePixelRatio) {
    QPixmap pixmap = blank(size, devicePixelRatio);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(clipPath(size, cornerRadius), background);
    const QPixmap mark = Symbols::pixmap(symbol, symbolSize, symbolColour, devicePixelRatio);
    // A symbol of 10 in a square of 28 leaves 9 on each side. The target is in logical units, the
    // source in the mark's own pixels.
    const qreal offset = (size - symbolSize) / 2.0;
    painter.drawPixmap(QRectF(offset, offset, symbolSize, symbolSize), mark, QRectF(mark.rect()));
    return pixmap;
}
