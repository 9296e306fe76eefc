#include "ui/SymbolIconEngine.h"

#include <QApplication>
#include <QCache>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <QSvgRenderer>

#include <algorithm>

namespace {

QPixmap tinted(QPixmap pixmap, const QColor& tint) {
    QPainter painter(&pixmap);
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(pixmap.rect(), tint);
    return pixmap;
}

struct DrawingKey {
    QString symbol;
    quint64 tint;
    quint64 selectedTint;
    // A dimmed drawing is blended towards the palette's disabled window colour.
    QRgb dimmedOn;
    QSize size;
    QIcon::Mode mode;

    bool operator==(const DrawingKey&) const = default;
};

size_t qHash(const DrawingKey& key, size_t seed = 0) {
    return qHashMulti(seed, key.symbol, key.tint, key.selectedTint, key.dimmedOn, key.size.width(),
                      key.size.height(), int(key.mode));
}

// In bytes of pixels: a few thousand toolbar and row icons, far more than a window shows.
constexpr qsizetype kDrawingsKept = 16 * 1024 * 1024;

QCache<DrawingKey, QPixmap>& drawings() {
    static QCache<DrawingKey, QPixmap>* kept = [] {
        auto* cache = new QCache<DrawingKey, QPixmap>(kDrawingsKept);
        // Pixmaps go while the application that made them still exists.
        qAddPostRoutine([] { drawings().clear(); });
        return cache;
    }();
    return *kept;
}

// No tint is told apart from every colour, transparent black included.
quint64 tintKey(const QColor& colour) {
    return colour.isValid() ? (quint64(1) << 32) | colour.rgba() : 0;
}

QRgb dimmedOn(QIcon::Mode mode) {
    if (mode != QIcon::Disabled || !qApp) {
        return 0;
    }
    return QApplication::palette().color(QPalette::Disabled, QPalette::Window).rgba();
}

} // namespace

SymbolIconEngine::SymbolIconEngine(QString symbol, QByteArray svg, QIcon source, QColor tint,
                                   QColor selectedTint)
    : symbol_(std::move(symbol)), svg_(std::move(svg)), source_(std::move(source)), tint_(std::move(tint)),
      selectedTint_(std::move(selectedTint)) {}

QPixmap SymbolIconEngine::pixmap(const QSize& size, QIcon::Mode mode, QIcon::State) {
    if (size.isEmpty() || isNull()) {
        return {};
    }
    DrawingKey key{symbol_, tintKey(tint_), tintKey(selectedTint_), dimmedOn(mode), size, mode};
    if (const QPixmap* kept = drawings().object(key)) {
        return *kept;
    }
    QPixmap pixmap = draw(size, mode);
    const qsizetype bytes = qsizetype(pixmap.width()) * pixmap.height() * 4;
    drawings().insert(std::move(key), new QPixmap(pixmap), std::max<qsizetype>(bytes, 1));
    return pixmap;
}

QPixmap SymbolIconEngine::draw(const QSize& size, QIcon::Mode mode) const {
    QPixmap pixmap;
    if (!svg_.isEmpty()) {
        pixmap = QPixmap(size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        QSvgRenderer(svg_).render(&painter);
    } else {
        pixmap = source_.pixmap(size);
    }
    const QColor& tint = mode == QIcon::Selected && selectedTint_.isValid() ? selectedTint_ : tint_;
    if (tint.isValid() && !pixmap.isNull()) {
        pixmap = tinted(pixmap, tint);
    }
    if (mode == QIcon::Disabled && qApp) {
        // As Qt dims icons made from pixmaps.
        QStyleOption option;
        option.palette = QApplication::palette();
        pixmap = QApplication::style()->generatedIconPixmap(QIcon::Disabled, pixmap, &option);
    }
    return pixmap;
}

void SymbolIconEngine::paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) {
    const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    QPixmap drawn = pixmap(rect.size() * ratio, mode, state);
    drawn.setDevicePixelRatio(ratio);
    painter->drawPixmap(rect, drawn);
}

QSize SymbolIconEngine::actualSize(const QSize& size, QIcon::Mode, QIcon::State) {
    return size;
}

QIconEngine* SymbolIconEngine::clone() const {
    return new SymbolIconEngine(*this);
}
