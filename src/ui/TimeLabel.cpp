#include "ui/TimeLabel.h"

#include <QPaintEvent>
#include <QPainter>
#include <QRawFont>
#include <QStyle>
#include <QStyleOption>

namespace {

// Characters with one glyph each and nothing for shaping to join or reorder; anything else goes
// through the full text layout.
bool isSimpleText(const QString& text) {
    if (text.isEmpty()) {
        return false;
    }
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (!((u >= u'0' && u <= u'9') || u == u':' || u == u'-' || u == u'.' || u == u'/')) {
            return false;
        }
    }
    return true;
}

// The text layout keeps positions in 1/64 of a pixel, cut towards zero; doing the same keeps a
// centred text's glyphs on the same subpixel positions.
qreal toFixed(qreal value) {
    return static_cast<int>(value * 64) / 64.0;
}

} // namespace

TimeLabel::TimeLabel(QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
}

bool TimeLabel::drawsGlyphsItself() const {
    return placeText().has_value();
}

// What QLabel draws through its plain paint path: no text control, no frame or margins, and a
// style that sets the pen and draws the text as it stands.
bool TimeLabel::hasPlainLook() const {
    constexpr Qt::TextInteractionFlags selectable =
        Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard | Qt::TextEditable;
    const QFont f = font();
    return textFormat() == Qt::PlainText && !wordWrap() && margin() == 0 && indent() < 0 &&
           frameWidth() == 0 && isEnabled() && !(textInteractionFlags() & selectable) && !buddy() &&
           !testAttribute(Qt::WA_StyleSheet) && !style()->inherits("QStyleSheetStyle") && !f.underline() &&
           !f.overline() && !f.strikeOut() && f.letterSpacing() == 0 && f.wordSpacing() == 0 &&
           f.capitalization() == QFont::MixedCase && isSimpleText(text());
}

// Places the glyphs as QLabel's text layout does: the font's advances from the aligned start,
// the baseline at the font's ascent below the aligned line.
std::optional<TimeLabel::PlacedText> TimeLabel::placeText() const {
    if (!hasPlainLook()) {
        return std::nullopt;
    }
    const QRawFont raw = QRawFont::fromFont(font());
    const QString shown = text();
    const QList<quint32> glyphs = raw.glyphIndexesForString(shown);
    if (!raw.isValid() || glyphs.size() != shown.size() || glyphs.contains(0)) {
        return std::nullopt;
    }
    const QList<QPointF> advances = raw.advancesForGlyphIndexes(glyphs);
    qreal width = 0;
    for (const QPointF& advance : advances) {
        width += advance.x();
    }
    const qreal height = raw.ascent() + raw.descent();
    const QRect r = contentsRect();
    // QLabel aligns by the text's direction, and these texts run left to right in any layout.
    const Qt::Alignment align = QStyle::visualAlignment(Qt::LeftToRight, alignment());
    qreal x = 0;
    if (align & Qt::AlignRight) {
        x = r.width() - width;
    } else if (align & Qt::AlignHCenter) {
        x = (r.width() - width) / 2;
    }
    qreal y = 0;
    if (align & Qt::AlignBottom) {
        y = r.height() - height;
    } else if (align & Qt::AlignVCenter) {
        y = (r.height() - height) / 2;
    }
    qreal pen = toFixed(r.x() + x);
    const qreal baseline = toFixed(r.y() + y) + raw.ascent();
    QList<QPointF> positions;
    positions.reserve(glyphs.size());
    for (const QPointF& advance : advances) {
        positions.append(QPointF(pen, baseline));
        pen += advance.x();
    }
    PlacedText placed;
    placed.glyphs.setRawFont(raw);
    placed.glyphs.setGlyphIndexes(glyphs);
    placed.glyphs.setPositions(positions);
    placed.bounds = QRectF(r.x() + x, r.y() + y, width, height);
    return placed;
}

void TimeLabel::paintEvent(QPaintEvent* event) {
    const std::optional<PlacedText> placed = placeText();
    if (!placed) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    if (painter.deviceTransform().type() > QTransform::TxTranslate) {
        // Scaled painters (high-density screens) take other paths through the raster engine.
        painter.end();
        QLabel::paintEvent(event);
        return;
    }
    const QRect r = contentsRect();
    if (!QRectF(r).contains(placed->bounds)) {
        painter.setClipRect(r, Qt::IntersectClip); // as QLabel clips a text taller or wider than itself
    }
    QStyleOption option;
    option.initFrom(this);
    painter.setPen(QPen(option.palette.brush(foregroundRole()), painter.pen().widthF()));
    painter.drawGlyphRun(QPointF(0, 0), placed->glyphs);
}
