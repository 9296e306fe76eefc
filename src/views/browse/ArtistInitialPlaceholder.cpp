/*
 * Paints a gradient with one initial on it, both derived from the name alone. The widget's
 * paintEvent() and the static render() go through the same paint(), so pages and tiles look alike.
 */
#include "views/browse/ArtistInitialPlaceholder.h"

#include "views/browse/ArtistPlaceholderStyle.h"

#include <QLinearGradient>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

constexpr double kInitialScale = 0.45;
constexpr double kInitialOpacity = 0.92;
constexpr double kShadowOpacity = 0.15;

// The size is rounded and kept at 1 or more, as Qt rejects pixel sizes of zero and below: a side
// of 101 gives 45.45, so 45, and a side of 1 gives 0, so 1.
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

void ArtistInitialPlaceholder::paint(QPainter& painter, const QRectF& area, const QString& name) {
    // The gradient runs from corner to corner of the given area, so its slant follows the area's
    // proportions.
    QLinearGradient gradient(area.topLeft(), area.bottomRight());
    gradient.setColorAt(0, ArtistPlaceholderStyle::firstColor(name));
    gradient.setColorAt(1, ArtistPlaceholderStyle::secondColor(name));
    painter.fillRect(area, gradient);

    // The shorter side sets the font size, so the letter also fits a narrow area.
    const double side = std::min(area.width(), area.height());
    const QString initial = ArtistPlaceholderStyle::initial(name);
    painter.setFont(initialFont(side));
    // A shadow of black at 0.15, 1 down; its radius of 2 is small enough to draw it unblurred.
    painter.setPen(QColor(0, 0, 0, int(255 * kShadowOpacity)));
    // The shadow has to come first, so that the light letter covers all but its lower edge.
    painter.drawText(area.translated(0, 1), Qt::AlignCenter | Qt::TextSingleLine, initial);
    painter.setPen(QColor(255, 255, 255, int(255 * kInitialOpacity)));
    painter.drawText(area, Qt::AlignCenter | Qt::TextSingleLine, initial);
}

QPixmap ArtistInitialPlaceholder::render(const QString& name, const QSize& size, qreal devicePixelRatio) {
    // The pixmap is allocated in device pixels: 150 x 150 at a ratio of 2 makes 300 x 300. Once
    // the ratio is set, the painter works in the 150 logical units that paint() is given.
    QPixmap pixmap(size * devicePixelRatio);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    // A new pixmap has undefined content, so it is cleared before anything is blended onto it.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    paint(painter, QRectF(QPointF(0, 0), QSizeF(size)), name);
    return pixmap;
}

void ArtistInitialPlaceholder::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    paint(painter, QRectF(rect()), name_);
}
