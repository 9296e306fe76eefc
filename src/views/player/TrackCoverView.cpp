/*
 * Paints a cover from two pictures and a progress value. show() decides whether new artwork fades
 * in, replaces the picture or changes nothing. During a fade the animation moves progress_ from 0
 * to 1 and asks for a repaint at each step, and paintEvent() blends the two faces by it; at 1 only
 * the current picture is drawn.
 */
#include "views/player/TrackCoverView.h"

#include "ui/Symbols.h"
#include "ui/Theme.h"

#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

namespace {
constexpr int placeholderMargin = 10;
constexpr qreal cornerRadius = 5;
} // namespace

TrackCoverView::TrackCoverView(QWidget* parent) : QWidget(parent) {
    setFixedSize(side, side);
    setAccessibleName(QStringLiteral("Album artwork"));
    fade_ = new QVariantAnimation(this);
    fade_->setDuration(animationMs);
    fade_->setEasingCurve(QEasingCurve::InOutQuad);
    fade_->setStartValue(0.0);
    fade_->setEndValue(1.0);
    connect(fade_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        progress_ = value.toDouble();
        update();
    });
}

// Hides QWidget::show() for callers that hold this type. The first call never fades, as there is
// no earlier track to fade from; a change to or from no track does.
void TrackCoverView::show(const QImage& artwork, std::optional<std::int64_t> trackId) {
    const bool newTrack = hasShown_ && trackId != trackId_;
    hasShown_ = true;
    trackId_ = trackId;
    if (newTrack) {
        // If a fade is still running, the picture that was coming in becomes the one to fade from.
        previous_ = image_;
        image_ = artwork;
        fade_->stop();
        progress_ = 0.0;
        fade_->start();
    } else if (artwork.cacheKey() != image_.cacheKey()) {
        image_ = artwork;
    } else {
        return;
    }
    update();
}

bool TrackCoverView::isAnimating() const {
    return fade_->state() == QAbstractAnimation::Running;
}

void TrackCoverView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect()), cornerRadius, cornerRadius);
    painter.setClipPath(clip);
    painter.fillRect(rect(), Theme::withOpacity(Theme::secondary(palette()), 0.1));
    // At progress 0.25 the old face is drawn at opacity 0.75 and the new one over it at 0.25.
    if (progress_ < 1.0) {
        painter.setOpacity(1.0 - progress_);
        paintFace(painter, previous_);
        painter.setOpacity(progress_);
    }
    paintFace(painter, image_);
}

void TrackCoverView::paintFace(QPainter& painter, const QImage& image) const {
    if (image.isNull()) {
        // 48 - 2 * 10 leaves a symbol 28 px wide.
        const int size = side - 2 * placeholderMargin;
        const QPixmap note = Symbols::pixmap(QStringLiteral("music.note"), size, Theme::secondary(palette()),
                                             devicePixelRatioF());
        painter.drawPixmap(QRect(placeholderMargin, placeholderMargin, size, size), note);
        return;
    }
    // Fills the square with the aspect ratio kept; the clip cuts the overflow.
    const QSizeF scaled = QSizeF(image.size()).scaled(QSizeF(side, side), Qt::KeepAspectRatioByExpanding);
    // A 200 x 100 picture scales to 96 x 48 and starts at x = -24, so 24 px are cut off on either
    // side.
    const QRectF target((side - scaled.width()) / 2, (side - scaled.height()) / 2, scaled.width(),
                        scaled.height());
    painter.drawImage(target, image);
}
