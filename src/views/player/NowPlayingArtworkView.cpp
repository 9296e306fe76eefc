/*
 * Draws a square cover card in one of three faces, with a blurred shadow behind real artwork.
 * Calls to show() pick the face, keep a copy of the artwork scaled for the screen, restart the
 * fade when the track id changes and ask for a repaint only if something visible changed. Painting
 * then works from that stored state; the shadow and the placeholder symbol are rendered when first
 * needed and kept for later paints.
 */
#include "views/player/NowPlayingArtworkView.h"

#include "ui/Spinner.h"
#include "ui/Symbols.h"
#include "ui/Theme.h"
#include "views/player/ArtworkBlur.h"

#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace {

constexpr int shadowRadius = 10;
constexpr int shadowOffset = 5;
constexpr int margin = shadowRadius + shadowOffset; // room for the shadow around the card
constexpr double cornerRadius = 8;

// Fills the card's shape in the middle of a transparent 270 × 270 image (240 plus 15 on each side)
// and blurs it, so the blur has room to spread past the card's edges.
QImage cardShadow() {
    const int size = NowPlayingArtworkView::side + 2 * margin;
    QImage shadow(size, size, QImage::Format_ARGB32_Premultiplied);
    shadow.fill(Qt::transparent);
    QPainter painter(&shadow);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath card;
    card.addRoundedRect(QRectF(margin, margin, NowPlayingArtworkView::side, NowPlayingArtworkView::side),
                        cornerRadius, cornerRadius);
    painter.fillPath(card, QColor(0, 0, 0, 51)); // black at 0.2
    painter.end();
    ArtworkBlur::boxBlur(shadow, shadowRadius / 2);
    return shadow;
}

} // namespace

NowPlayingArtworkView::NowPlayingArtworkView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("nowPlayingArtwork"));
    // The panel is only as wide as the card; the shadow shows below it.
    setFixedSize(side, side + margin);
    spinner_ = new Spinner(Spinner::Size::regular, this);
    // cardRect() rather than rect() is the reference, because the widget is 15 px taller than the
    // card.
    spinner_->move(cardRect().center() -
                   QPoint(spinner_->sizeHint().width() / 2, spinner_->sizeHint().height() / 2));
    spinner_->hide();
    fadeAnimation_.setDuration(fadeDurationMs);
    fadeAnimation_.setEasingCurve(QEasingCurve::InOutQuad);
    fadeAnimation_.setStartValue(0.0);
    fadeAnimation_.setEndValue(1.0);
    connect(&fadeAnimation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        fade_ = value.toDouble();
        update();
    });
    setAccessibleName(QStringLiteral("No artwork available"));
}

QRect NowPlayingArtworkView::cardRect() const {
    return QRect(0, 0, side, side);
}

// This overload hides QWidget::show() for callers that hold this type. Loading comes before an
// image that is already there, so artwork passed in while the state is loading is not drawn.
void NowPlayingArtworkView::show(const LoadingState& state, const QImage& artwork,
                                 std::optional<std::int64_t> trackId,
                                 const std::optional<QString>& albumTitle) {
    // Called again for each notice about the track: only what changed is drawn again.
    bool changed = false;
    if (trackId != trackId_) {
        trackId_ = trackId;
        // start() does nothing on a running animation, so without stop() a quick second track
        // change would carry on the first fade instead of beginning again at 0.
        fadeAnimation_.stop();
        fadeAnimation_.start();
        changed = true;
    }
    Face face = Face::placeholder;
    QString name = QStringLiteral("No artwork available");
    if (state.kind == LoadingState::Kind::loading) {
        face = Face::loading;
        name = QStringLiteral("Loading artwork");
    } else if (!artwork.isNull()) {
        face = Face::image;
        // Copies that share the same pixels share a cache key, so repeated notices with the same
        // artwork skip the smooth scaling.
        if (artwork.cacheKey() != shownArtworkKey_) {
            shownArtworkKey_ = artwork.cacheKey();
            // Scales in device pixels so that the shorter side fills the card. At a ratio of 2, a
            // 600 × 300 cover becomes 960 × 480 pixels, shown as 480 × 240; painting centres it
            // and cuts off the rest.
            image_ = artwork.scaled(side * devicePixelRatio(), side * devicePixelRatio(),
                                    Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
            image_.setDevicePixelRatio(devicePixelRatio());
            changed = true;
        }
        name = QStringLiteral("Album artwork for ") + albumTitle.value_or(QStringLiteral("current track"));
    }
    if (face != face_) {
        face_ = face;
        changed = true;
    }
    if (face_ != Face::image) {
        image_ = QImage();
        // Clearing the key along with the image makes the same artwork count as new when it comes
        // back; otherwise the image face would have nothing to draw.
        shownArtworkKey_ = 0;
    }
    if (accessibleName() != name) {
        setAccessibleName(name);
    }
    spinner_->setVisible(face_ == Face::loading);
    setProperty(Symbols::propertyName,
                face_ == Face::placeholder ? QVariant(QStringLiteral("music.note")) : QVariant());
    if (changed) {
        update();
    }
}

const QPixmap& NowPlayingArtworkView::placeholder(const QRect& inner) {
    const QColor tint = Theme::secondary(palette());
    const qreal ratio = devicePixelRatio();
    // The tint depends on the palette and the ratio on the screen, so both are compared at each
    // paint rather than only when the widget is resized.
    if (placeholderTint_ != tint || placeholderRatio_ != ratio || placeholderSide_ != inner.width()) {
        placeholder_ = Symbols::pixmap(QStringLiteral("music.note"), inner.width(), tint, ratio);
        placeholderTint_ = tint;
        placeholderRatio_ = ratio;
        placeholderSide_ = inner.width();
    }
    return placeholder_;
}

void NowPlayingArtworkView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The opacity covers everything painted below, the shadow included.
    painter.setOpacity(fade_);
    const QRect card = cardRect();
    QPainterPath rounded;
    rounded.addRoundedRect(QRectF(card), cornerRadius, cornerRadius);
    if (face_ != Face::image) {
        painter.fillPath(rounded, Theme::withOpacity(Theme::secondary(palette()), 0.1));
        if (face_ == Face::placeholder) {
            const QRect inner = card.adjusted(40, 40, -40, -40);
            painter.drawPixmap(inner, placeholder(inner));
        }
        return;
    }
    if (shadow_.isNull()) {
        shadow_ = cardShadow();
    }
    // The card sits at (15, 15) inside the shadow image, so drawing that at (-15, -10) puts the
    // shadow 5 px below the real card.
    painter.drawImage(QPoint(-margin, -margin + shadowOffset), shadow_);
    // The clip must come after the shadow, which would otherwise be cut to the card and hidden
    // under the cover.
    painter.setClipPath(rounded);
    const QSizeF shown = image_.deviceIndependentSize();
    painter.drawImage(QPointF(card.x() + (card.width() - shown.width()) / 2,
                              card.y() + (card.height() - shown.height()) / 2),
                      image_);
}

void NowPlayingArtworkView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        Q_EMIT doubleClicked();
    }
}

void NowPlayingArtworkView::contextMenuEvent(QContextMenuEvent* event) {
    Q_EMIT menuRequested(event->globalPos());
}
