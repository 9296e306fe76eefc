#include "ui/SymbolIconEngine.h"

#include <QApplication>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <QSvgRenderer>

namespace {

QPixmap tinted(QPixmap pixmap, const QColor& tint) {
    QPainter painter(&pixmap);
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(pixmap.rect(), tint);
    return pixmap;
}

quint64 cacheKey(const QSize& size, QIcon::Mode mode) {
    return (quint64(quint32(size.width())) << 32) ^ (quint64(quint32(size.height())) << 4) ^ quint64(mode);
}

} // namespace

SymbolIconEngine::SymbolIconEngine(QByteArray svg, QIcon source, QColor tint, QColor selectedTint)
    : svg_(std::move(svg)), source_(std::move(source)), tint_(std::move(tint)), selectedTint_(std::move(selectedTint)) {}

QPixmap SymbolIconEngine::pixmap(const QSize& size, QIcon::Mode mode, QIcon::State) {
    if (size.isEmpty() || isNull()) {
        return {};
    }
    const quint64 key = cacheKey(size, mode);
    if (const auto it = drawn_.constFind(key); it != drawn_.constEnd()) {
        return *it;
    }
    QPixmap pixmap = draw(size, mode);
    drawn_.insert(key, pixmap);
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
