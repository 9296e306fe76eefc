/*
 * Paints a fixed square, clipped to a circle or a rounded square, holding either the image or
 * whatever the placeholder function draws. The setters only store their value and ask for a
 * repaint; the choice between image and placeholder is made in paintEvent.
 */
#include "views/browse/HeaderPicture.h"

#include "ui/Symbols.h"
#include "ui/Theme.h"

#include <QGraphicsDropShadowEffect>
#include <QPainter>
#include <QPainterPath>

HeaderPicture::HeaderPicture(Shape shape, PlaceholderPainter placeholder, QWidget* parent)
    : QWidget(parent), shape_(shape), placeholder_(std::move(placeholder)) {
    setFixedSize(side, side);
    auto* shadow = new QGraphicsDropShadowEffect(this);
    shadow->setColor(QColor(0, 0, 0, 77)); // black at 0.3
    shadow->setBlurRadius(12);
    shadow->setOffset(0, 6);
    setGraphicsEffect(shadow);
}

void HeaderPicture::setImage(const QImage& image) {
    image_ = image;
    update();
}

void HeaderPicture::setPlaceholder(PlaceholderPainter placeholder) {
    placeholder_ = std::move(placeholder);
    update();
}

// Both opacities are multiplied by the secondary colour's own alpha, so a translucent theme colour
// becomes fainter still. A 200 px rect leaves a 120 px symbol, rendered at the device's pixel
// ratio to stay sharp.
void HeaderPicture::paintAlbumPlaceholder(QPainter& painter, const QRectF& rect, const QPalette& palette) {
    const QColor secondary = Theme::secondary(palette);
    painter.fillRect(rect, Theme::withOpacity(secondary, 0.2 * secondary.alphaF()));
    const QRectF symbol = rect.adjusted(40, 40, -40, -40);
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QPixmap pixmap = Symbols::pixmap(QStringLiteral("opticaldisc.fill"), int(symbol.width()),
                                           Theme::withOpacity(secondary, 0.5 * secondary.alphaF()), ratio);
    painter.drawPixmap(symbol.toRect(), pixmap);
}

void HeaderPicture::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF area = rect();
    QPainterPath clip;
    if (shape_ == Shape::circle) {
        clip.addEllipse(area);
    } else {
        clip.addRoundedRect(area, cornerRadius, cornerRadius);
    }
    // Set before either branch, so the placeholder is cut to the shape as well.
    painter.setClipPath(clip);
    if (image_.isNull()) {
        if (placeholder_) {
            placeholder_(painter, area);
        }
        return;
    }
    // Fill the square, keeping the aspect ratio; the overflow is cropped.
    const QSizeF scaled = QSizeF(image_.size()).scaled(area.size(), Qt::KeepAspectRatioByExpanding);
    // Centred, so both sides lose the same amount: a 400 × 300 image scales to about 267 × 200 and
    // starts at x = -33.
    const QRectF target(area.center() - QPointF(scaled.width() / 2, scaled.height() / 2), scaled);
    painter.drawImage(target, image_);
}
