/*
 * Shows a rating as five stars and reports what a click would change it to, without changing it. A
 * press goes through starAt and StarRating::ratingAfterClick to ratingChosen; the display follows
 * only when setRating is called with the new value. Painting goes through paintStars, which takes
 * the rating, colours and size as arguments, and starPixmap, which caches the drawn symbols.
 * starAt and paintStars must use the same pitch, or clicks miss the stars seen.
 */
#include "ui/StarRatingView.h"

#include "ui/StarRating.h"
#include "ui/Symbols.h"
#include "ui/Theme.h"

#include <QHash>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>

#include <cmath>

namespace {

// Star pixmaps are drawn from SVG; a table repaints hundreds of cells per frame, so each look is
// rendered once.
QPixmap starPixmap(bool filled, int size, const QColor& color, qreal dpr) {
    static QHash<QString, QPixmap> cache;
    // Everything that affects the pixels must be in the key. The colour includes its alpha, so a
    // new palette gets new entries; old ones stay for the life of the program. The cache has no
    // lock and relies on painting from one thread.
    const QString key = QStringLiteral("%1/%2/%3/%4").arg(filled).arg(size).arg(color.rgba()).arg(dpr);
    auto found = cache.constFind(key);
    if (found != cache.constEnd()) {
        return *found;
    }
    const QPixmap pixmap = Symbols::pixmap(filled ? QStringLiteral("star.fill") : QStringLiteral("star"), size,
                                           color, dpr);
    cache.insert(key, pixmap);
    return pixmap;
}

// The widget holds an int while the shared rules take 64 bits; an absent rating stays absent.
std::optional<std::int64_t> wide(std::optional<int> rating) {
    return rating ? std::optional<std::int64_t>(*rating) : std::nullopt;
}

} // namespace

StarRatingView::StarRatingView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("StarRatingView"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    updateAccessibleName();
}

void StarRatingView::setRating(std::optional<int> rating) {
    if (rating_ == rating) {
        return;
    }
    rating_ = rating;
    // The name spells out the rating, so it must be renewed with it or a screen reader would read
    // the old value.
    updateAccessibleName();
    update();
}

void StarRatingView::setStarSize(int px) {
    // At least 1, so a zero or negative size cannot give an empty pixmap or size hint.
    starSize_ = std::max(1, px);
    // The size hint depends on the star size, and the layout asks for it again only when told.
    updateGeometry();
    update();
}

std::optional<int> StarRatingView::starAt(double x, int starSize) {
    if (!std::isfinite(x)) {
        return std::nullopt;
    }
    const double index = std::trunc(x / (starSize + kSpacing));
    // Checked before the cast, so a distant x cannot overflow the int.
    if (index < 0 || index >= StarRating::kStars) {
        return std::nullopt;
    }
    return static_cast<int>(index) + 1;
}

void StarRatingView::paintStars(QPainter& painter, const QRect& rect, std::optional<int> rating,
                                const QPalette& palette, int starSize) {
    // Rendering at the device's pixel ratio keeps stars sharp on dense screens; without a device
    // it falls back to 1.
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QColor filledColor = Theme::amber();
    const QColor emptyColor = Theme::withOpacity(Theme::secondary(palette), 0.4);
    // Centred vertically but starting at the left edge, which is where starAt counts from.
    const int y = rect.top() + (rect.height() - starSize) / 2;
    for (int star = 1; star <= StarRating::kStars; ++star) {
        const bool filled = StarRating::isFilled(star, wide(rating));
        const QPixmap pixmap = starPixmap(filled, starSize, filled ? filledColor : emptyColor, dpr);
        const int x = rect.left() + (star - 1) * (starSize + kSpacing);
        painter.drawPixmap(QRect(x, y, starSize, starSize), pixmap);
    }
}

QSize StarRatingView::sizeHint() const {
    // Five stars have four gaps between them; no gap follows the last.
    return {StarRating::kStars * starSize_ + (StarRating::kStars - 1) * kSpacing, starSize_};
}

void StarRatingView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintStars(painter, rect(), rating_, palette(), starSize_);
}

void StarRatingView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    const std::optional<int> star = starAt(event->position().x(), starSize_);
    if (!star) {
        return;
    }
    // With a rating of 3, a click on star 3 reports none and a click on star 4 reports 4.
    const StarRating::Rating chosen = StarRating::ratingAfterClick(*star, wide(rating_));
    emit ratingChosen(chosen ? std::optional<int>(static_cast<int>(*chosen)) : std::nullopt);
}

void StarRatingView::updateAccessibleName() {
    setAccessibleName(StarRating::accessibleName(wide(rating_)));
}
