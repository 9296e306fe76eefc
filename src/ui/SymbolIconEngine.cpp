#include "ui/SymbolIconEngine.h"

#include "ui/ThemeIconFiles.h"

#include <QApplication>
#include <QCache>
#include <QHash>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <QSvgRenderer>

#include <algorithm>
#include <utility>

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

// A theme file is read once for the whole program, whatever sizes and tints it is drawn in.
QHash<QString, QSvgRenderer*>& parsedThemeFiles() {
    static QHash<QString, QSvgRenderer*>* parsed = [] {
        auto* kept = new QHash<QString, QSvgRenderer*>;
        // The documents go while the application that made them still exists.
        qAddPostRoutine([] { qDeleteAll(std::exchange(parsedThemeFiles(), {})); });
        return kept;
    }();
    return *parsed;
}

QSvgRenderer* parsedThemeFile(const QString& file) {
    QHash<QString, QSvgRenderer*>& parsed = parsedThemeFiles();
    auto it = parsed.find(file);
    if (it == parsed.end()) {
        it = parsed.insert(file, new QSvgRenderer(file));
    }
    return *it;
}

// As Qt draws a theme SVG: fitted into the size with its proportions kept, in the normal mode.
QPixmap drawnThemeFile(const QString& file, const QSize& size) {
    QSvgRenderer* renderer = parsedThemeFile(file);
    if (!renderer->isValid()) {
        return {};
    }
    QSize fitted = renderer->defaultSize();
    if (!fitted.isNull()) {
        fitted.scale(size, Qt::KeepAspectRatio);
    }
    if (fitted.isEmpty()) {
        return {};
    }
    QImage image(fitted, QImage::Format_ARGB32_Premultiplied);
    image.fill(0);
    QPainter painter(&image);
    renderer->render(&painter);
    painter.end();
    return QPixmap::fromImage(image);
}

// Our own lookup where it can tell which file Qt would choose; Qt's otherwise.
QPixmap drawnThemeIcon(const QString& themeName, const QSize& size) {
    if (qApp && qApp->devicePixelRatio() == 1.0) {
        const int side = std::min(size.width(), size.height());
        if (const std::optional<QString> file = ThemeIconFiles::current().svgFor(themeName, side)) {
            return drawnThemeFile(*file, size);
        }
    }
    return QIcon::fromTheme(themeName).pixmap(size);
}

} // namespace

SymbolIconEngine::SymbolIconEngine(QString symbol, QByteArray svg, QString themeName, QColor tint,
                                   QColor selectedTint)
    : symbol_(std::move(symbol)), svg_(std::move(svg)), themeName_(std::move(themeName)),
      tint_(std::move(tint)), selectedTint_(std::move(selectedTint)) {}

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
        pixmap = drawnThemeIcon(themeName_, size);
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
