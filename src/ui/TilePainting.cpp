/*
 * Draws the pieces of a tile: rounded pictures, their soft shadows, the play button and wrapped
 * text. Shadows and the button are rendered once for each size and device pixel ratio and kept in
 * static caches, so later paints only copy pixmaps. Both start as a shape in a transparent image
 * with a margin around it, which blurred turns into a black shadow. Callers give sizes in logical
 * pixels; images are made in device pixels and their pixmaps then tagged with the ratio. The
 * caches hold pixmaps and belong to the GUI thread.
 */
#include "ui/TilePainting.h"

#include "ui/Symbols.h"

#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace TilePainting {

namespace {

// Blur and offset are in logical pixels; the blur is multiplied by the pixel ratio where it is
// applied, so shadows look equally wide on any screen.
constexpr int kShadowBlur = 8;
constexpr int kShadowOffsetY = 4;
constexpr double kShadowOpacity = 0.2;
constexpr int kButtonShadowBlur = 4;
constexpr double kButtonShadowOpacity = 0.3;

// One box pass along the lines of an alpha plane: `lines` lines of `length` values, `step` apart
// within a line and `lineStep` apart from line to line (rows or columns of the plane).
void boxPass(std::uint8_t* plane, int lines, int length, std::ptrdiff_t step, std::ptrdiff_t lineStep,
             int radius, std::vector<std::uint8_t>& line) {
    const int window = 2 * radius + 1;
    line.resize(static_cast<std::size_t>(length));
    for (int l = 0; l < lines; ++l) {
        std::uint8_t* at = plane + l * lineStep;
        // The plane is overwritten as the pass goes, so the averages are taken from a copy;
        // otherwise values already blurred would be averaged in again. The buffer is the caller's
        // and is reused from pass to pass.
        for (int i = 0; i < length; ++i) {
            line[std::size_t(i)] = at[i * step];
        }
        int sum = 0;
        // The window around the first value reaches only to the right, so the sum starts with
        // values 0 to radius. From then on it slides, one value out and one in, and the cost does
        // not grow with the radius.
        for (int i = 0; i <= radius && i < length; ++i) {
            sum += line[std::size_t(i)];
        }
        for (int i = 0; i < length; ++i) {
            // The divisor is the full window even at the ends, so what lies outside counts as
            // transparent and the edges fade. Radius 1 over 0, 90, 0 has a sum of 90 at each place
            // and gives 30, 30, 30.
            at[i * step] = static_cast<std::uint8_t>(sum / window);
            const int out = i - radius;
            const int in = i + radius + 1;
            sum -= out >= 0 ? line[std::size_t(out)] : 0;
            sum += in < length ? line[std::size_t(in)] : 0;
        }
    }
}

// The ratio is part of the key because the same logical size needs other pixels on another screen:
// 170 by 170 at ratio 2 gives 170x170@2.
QString sizeKey(const QSize& size, qreal dpr) {
    return QStringLiteral("%1x%2@%3").arg(size.width()).arg(size.height()).arg(dpr);
}

} // namespace

// Returns an image of the same size, black with the blurred alpha of the source. Nothing is added
// around it, so the source must bring a transparent margin for the blur to spread into. A radius
// of 0 or less returns the picture with its colours.
QImage blurred(const QImage& source, int radius) {
    QImage image = source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (radius <= 0) {
        return image;
    }
    // The alpha alone, in a plane of its own: a shadow keeps no colour, and the passes then read
    // bytes in order rather than a pixel at a time through the image.
    const int w = image.width();
    const int h = image.height();
    std::vector<std::uint8_t> plane(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
    for (int y = 0; y < h; ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < w; ++x) {
            plane[std::size_t(y) * std::size_t(w) + std::size_t(x)] =
                static_cast<std::uint8_t>(qAlpha(row[x]));
        }
    }
    // Three box passes of a third of the radius each come close to a Gaussian.
    const int pass = std::max(1, radius / 3);
    std::vector<std::uint8_t> line;
    // Radius 8 gives passes of 2, a window of 5 values, and the three together spread 3 * 2 = 6
    // pixels. Radii 1 and 2 would divide to 0, hence the minimum of 1.
    for (int i = 0; i < 3; ++i) {
        // The first call runs along rows, neighbours 1 apart and lines w apart; the second along
        // columns, with the two swapped.
        boxPass(plane.data(), h, w, 1, w, pass, line);
        boxPass(plane.data(), w, h, w, 1, pass, line);
    }
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < w; ++x) {
            // Black is the one colour that is valid premultiplied at any alpha, so the value can
            // be written straight in.
            row[x] = qRgba(0, 0, 0, plane[std::size_t(y) * std::size_t(w) + std::size_t(x)]);
        }
    }
    return image;
}

QPixmap roundedPicture(const QImage& image, const QSize& size, qreal dpr) {
    const QSize device = size * dpr;
    QPixmap out(device);
    out.setDevicePixelRatio(dpr);
    // A new pixmap's contents are undefined. It must be cleared for the corners outside the clip,
    // and for a null image, where this blank pixmap is the result.
    out.fill(Qt::transparent);
    if (image.isNull() || size.isEmpty()) {
        return out;
    }
    const QSize scaled = image.size().scaled(device, Qt::KeepAspectRatioByExpanding);
    const QImage filled = image.scaled(scaled, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // The picture is scaled to cover the target and its middle is kept. A 300 by 200 image for 100
    // by 100 at ratio 2 stays 300 by 200, and (300 - 200) / 2 = 50 columns go from each side.
    const QRect middle((filled.width() - device.width()) / 2, (filled.height() - device.height()) / 2,
                       device.width(), device.height());
    QPainter painter(&out);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(size)), kCornerRadius, kCornerRadius);
    painter.setClipPath(path);
    painter.drawImage(QRectF(QPointF(0, 0), QSizeF(size)), filled, middle);
    return out;
}

// Blur plus offset, 8 + 4 = 12. The same margin is used on all sides, though only the bottom needs
// the offset. paintTiles widens the exposed area by it.
int shadowMargin() {
    return kShadowBlur + kShadowOffsetY;
}

// The pixmap includes the margin, so it has to be drawn that far up and left of the picture. The
// reference points into the cache and is good only until the next call, which may insert or clear.
const QPixmap& pictureShadow(const QSize& size, qreal dpr) {
    static QHash<QString, QPixmap> cache;
    const QString key = sizeKey(size, dpr);
    auto it = cache.find(key);
    if (it != cache.end()) {
        return *it;
    }
    if (cache.size() > 16) {
        cache.clear(); // a window resized through many widths
    }
    const int margin = shadowMargin();
    const QSize logical = size + QSize(2 * margin, 2 * margin);
    QImage image(logical * dpr, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        // The block ends the painter before the image is read by blurred.
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.scale(dpr, dpr);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 0, 0, int(255 * kShadowOpacity)));
        painter.drawRoundedRect(QRectF(margin, margin + kShadowOffsetY, size.width(), size.height()),
                                kCornerRadius, kCornerRadius);
    }
    QPixmap pixmap = QPixmap::fromImage(blurred(image, int(kShadowBlur * dpr)));
    pixmap.setDevicePixelRatio(dpr);
    return *cache.insert(key, pixmap);
}

void drawPictureShadow(QPainter& painter, const QRect& picture, bool pictureIsOpaque) {
    const int margin = shadowMargin();
    const qreal dpr = painter.device()->devicePixelRatioF();
    const QPixmap& shadow = pictureShadow(picture.size(), dpr);
    const QPoint origin = picture.topLeft() - QPoint(margin, margin);
    // The picture covers the middle of its shadow: only the ring around it is blended.
    const int inset = int(kCornerRadius) + 1;
    const QRect whole(QPoint(0, 0), picture.size() + QSize(2 * margin, 2 * margin));
    const QRect covered =
        QRect(QPoint(margin, margin), picture.size()).adjusted(inset, inset, -inset, -inset);
    // A picture too small to have a middle, or one that can be seen through, gets the whole
    // shadow.
    if (covered.isEmpty() || !pictureIsOpaque) {
        painter.drawPixmap(origin, shadow);
        return;
    }
    // Full strips above and below, then the sides between them. They must not overlap, or the
    // shared pixels would be blended twice and turn darker. For a picture 170 wide and an inset of
    // 7, whole runs from 0 to 193 and covered from 19 to 174, which leaves 19 on either side.
    const QRect pieces[] = {
        QRect(whole.left(), whole.top(), whole.width(), covered.top() - whole.top()),
        QRect(whole.left(), covered.bottom() + 1, whole.width(), whole.bottom() - covered.bottom()),
        QRect(whole.left(), covered.top(), covered.left() - whole.left(), covered.height()),
        QRect(covered.right() + 1, covered.top(), whole.right() - covered.right(), covered.height()),
    };
    for (const QRect& piece : pieces) {
        // The source rectangle is in the pixmap's device pixels and the target in logical ones, so
        // only the source is scaled.
        const QRectF source(piece.x() * dpr, piece.y() * dpr, piece.width() * dpr, piece.height() * dpr);
        painter.drawPixmap(QRectF(piece.translated(origin)), shadow, source);
    }
}

QRect playButtonRect(const QRect& picture) {
    // QRect::right() is the last pixel inside, so 1 is added to reach the edge before the inset
    // and the size are taken off. Hit tests and drawing both use this rectangle.
    return QRect(picture.right() + 1 - kPlayButtonInset - kPlayButtonSize,
                 picture.bottom() + 1 - kPlayButtonInset - kPlayButtonSize, kPlayButtonSize, kPlayButtonSize);
}

void drawPlayButton(QPainter& painter, const QRect& picture, double opacity) {
    if (opacity <= 0) {
        return;
    }
    const qreal dpr = painter.device()->devicePixelRatioF();
    static QHash<QString, QPixmap> cache;
    const QString key = sizeKey(QSize(kPlayButtonSize, kPlayButtonSize), dpr);
    auto it = cache.find(key);
    if (it == cache.end()) {
        const int margin = kButtonShadowBlur;
        const QSize logical(kPlayButtonSize + 2 * margin, kPlayButtonSize + 2 * margin);
        const QPixmap symbol =
            Symbols::pixmap(QStringLiteral("play.circle.fill"), kPlayButtonSize, Qt::white, dpr);
        QImage shadow(logical * dpr, QImage::Format_ARGB32_Premultiplied);
        shadow.fill(Qt::transparent);
        {
            QPainter p(&shadow);
            p.scale(dpr, dpr);
            p.setOpacity(kButtonShadowOpacity);
            p.drawPixmap(
                margin, margin,
                Symbols::pixmap(QStringLiteral("play.circle.fill"), kPlayButtonSize, Qt::black, dpr));
        }
        // Only the black copy is blurred. The white symbol is painted on afterwards, since blurred
        // would discard its colour.
        QImage composed = blurred(shadow, int(kButtonShadowBlur * dpr));
        {
            QPainter p(&composed);
            p.scale(dpr, dpr);
            p.drawPixmap(margin, margin, symbol);
        }
        QPixmap pixmap = QPixmap::fromImage(composed);
        pixmap.setDevicePixelRatio(dpr);
        it = cache.insert(key, pixmap);
    }
    const qreal previous = painter.opacity();
    // Multiplied, not replaced, so a tile painted half transparent keeps its button in step. The
    // old value is put back for the caller.
    painter.setOpacity(previous * opacity);
    painter.drawPixmap(playButtonRect(picture).topLeft() - QPoint(kButtonShadowBlur, kButtonShadowBlur), *it);
    painter.setOpacity(previous);
}

// Returns the height used, 0 when nothing is drawn, so the caller can place what follows. The text
// layout only finds where lines break; the drawing is done line by line below.
int drawWrappedText(QPainter& painter, const QPoint& topLeft, int width, const QString& text, int maxLines) {
    if (text.isEmpty() || width <= 0 || maxLines <= 0) {
        return 0;
    }
    const QFontMetrics metrics(painter.font());
    QTextLayout layout(text, painter.font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QStringList lines;
    layout.beginLayout();
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) {
            break;
        }
        // The line has no extent until its width is set, so this must come before textLength is
        // read.
        line.setLineWidth(width);
        // With maxLines 2 this is reached when one line is stored; with 1, at once. A rest that
        // fits is kept whole, and simplified turns line breaks in it into spaces.
        if (lines.size() == maxLines - 1) {
            // The last allowed line takes the rest of the text, elided.
            lines.append(metrics.elidedText(text.mid(line.textStart()).simplified(), Qt::ElideRight, width));
            break;
        }
        lines.append(text.mid(line.textStart(), line.textLength()).trimmed());
    }
    layout.endLayout();
    int y = topLeft.y();
    for (const QString& line : lines) {
        painter.drawText(QRect(topLeft.x(), y, width, metrics.height()),
                         Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, line);
        y += metrics.height();
    }
    return y - topLeft.y();
}

} // namespace TilePainting
