#include "views/browse/ArtistInitialPlaceholder.h"

#include "views/browse/ArtistPlaceholderStyle.h"

#include <QCache>
#include <QLinearGradient>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

constexpr double kInitialScale = 0.45;
constexpr double kInitialOpacity = 0.92;
constexpr double kShadowOpacity = 0.15;

struct CutInitial {
    QPixmap pixmap;
    QPoint offset; // of the letter's box in the placeholder
};

QFont initialFont(double side) {
    QFont font;
    // The platform's rounded design has no Linux counterpart; the system face in semibold stands in.
    font.setPixelSize(std::max(1, int(std::lround(side * kInitialScale))));
    font.setWeight(QFont::DemiBold);
    return font;
}

} // namespace

ArtistInitialPlaceholder::ArtistInitialPlaceholder(const QString& name, QWidget* parent)
    : QWidget(parent), name_(name) {
    setObjectName(QStringLiteral("ArtistInitialPlaceholder"));
}

void ArtistInitialPlaceholder::setName(const QString& name) {
    if (name == name_) {
        return;
    }
    name_ = name;
    update();
}

QString ArtistInitialPlaceholder::initial() const {
    return ArtistPlaceholderStyle::initial(name_);
}

void ArtistInitialPlaceholder::paint(QPainter& painter, const QRectF& area, const QString& name,
                                     qreal cornerRadius) {
    QLinearGradient gradient(area.topLeft(), area.bottomRight());
    gradient.setColorAt(0, ArtistPlaceholderStyle::firstColor(name));
    gradient.setColorAt(1, ArtistPlaceholderStyle::secondColor(name));
    if (cornerRadius > 0) {
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(gradient);
        painter.drawRoundedRect(area, cornerRadius, cornerRadius);
        painter.restore();
    } else {
        painter.fillRect(area, gradient);
    }

    const double side = std::min(area.width(), area.height());
    const QString initial = ArtistPlaceholderStyle::initial(name);
    painter.setFont(initialFont(side));
    // A shadow of black at 0.15, 1 down; its radius of 2 is small enough to draw it unblurred.
    painter.setPen(QColor(0, 0, 0, int(255 * kShadowOpacity)));
    painter.drawText(area.translated(0, 1), Qt::AlignCenter | Qt::TextSingleLine, initial);
    painter.setPen(QColor(255, 255, 255, int(255 * kInitialOpacity)));
    painter.drawText(area, Qt::AlignCenter | Qt::TextSingleLine, initial);
}

void ArtistInitialPlaceholder::paintCached(QPainter& painter, const QRect& area, const QString& name,
                                           qreal cornerRadius) {
    // About 40 MB at most for the backgrounds of 220-point tiles; initials are small.
    static QCache<QString, QPixmap> backgrounds(150);
    static QCache<QString, CutInitial> initials(200);
    const qreal dpr = painter.device()->devicePixelRatioF();
    const QString sizeKey =
        QStringLiteral("%1x%2@%3/%4").arg(area.width()).arg(area.height()).arg(dpr).arg(cornerRadius);
    const QString backgroundKey = QString::number(ArtistPlaceholderStyle::nameHash(name) % 360) + sizeKey;
    QPixmap* background = backgrounds.object(backgroundKey);
    if (!background) {
        background = new QPixmap(area.size() * dpr);
        background->setDevicePixelRatio(dpr);
        background->fill(Qt::transparent);
        QPainter p(background);
        QLinearGradient gradient(QPointF(0, 0), QPointF(area.width(), area.height()));
        gradient.setColorAt(0, ArtistPlaceholderStyle::firstColor(name));
        gradient.setColorAt(1, ArtistPlaceholderStyle::secondColor(name));
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(gradient);
        p.drawRoundedRect(QRectF(QPointF(0, 0), QSizeF(area.size())), cornerRadius, cornerRadius);
        p.end();
        backgrounds.insert(backgroundKey, background);
    }
    painter.drawPixmap(area.topLeft(), *background);

    // The initial is kept cut to its own box, so little more than the letter is blended per tile.
    const QString initial = ArtistPlaceholderStyle::initial(name);
    const QString initialKey = initial + QLatin1Char('/') + sizeKey;
    CutInitial* letter = initials.object(initialKey);
    if (!letter) {
        const QFont font = initialFont(std::min(area.width(), area.height()));
        const QRect local(QPoint(0, 0), area.size());
        const QRect box = QFontMetrics(font)
                              .boundingRect(local, Qt::AlignCenter | Qt::TextSingleLine, initial)
                              .adjusted(-2, -2, 2, 3)
                              .intersected(local);
        letter = new CutInitial{QPixmap(box.size() * dpr), box.topLeft()};
        letter->pixmap.setDevicePixelRatio(dpr);
        letter->pixmap.fill(Qt::transparent);
        QPainter p(&letter->pixmap);
        p.setRenderHint(QPainter::TextAntialiasing);
        p.setRenderHint(QPainter::Antialiasing);
        p.translate(-box.topLeft());
        p.setFont(font);
        p.setPen(QColor(0, 0, 0, int(255 * kShadowOpacity)));
        p.drawText(QRectF(local).translated(0, 1), Qt::AlignCenter | Qt::TextSingleLine, initial);
        p.setPen(QColor(255, 255, 255, int(255 * kInitialOpacity)));
        p.drawText(QRectF(local), Qt::AlignCenter | Qt::TextSingleLine, initial);
        p.end();
        initials.insert(initialKey, letter);
    }
    painter.drawPixmap(area.topLeft() + letter->offset, letter->pixmap);
}

void ArtistInitialPlaceholder::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    paint(painter, QRectF(rect()), name_);
}
