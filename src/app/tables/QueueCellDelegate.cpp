/*
 * Draws queue rows by hand from the Track in the model rather than from item data. A row is laid
 * out from both edges inwards: cover and index from the left, duration from the right, and title
 * over subtitle in what remains, cut with an ellipsis. The cover cache is asked at each paint, and
 * a cover it doesn't hold yet shows as a tinted placeholder until the row is painted again.
 */
#include "app/tables/QueueCellDelegate.h"

#include "app/tables/QueueCoverCache.h"
#include "app/tables/QueueTableModel.h"
#include "shared/Formatting.h"
#include "ui/Symbols.h"
#include "ui/Theme.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>

namespace {

constexpr int margin = 8;
constexpr int gap = 4;
constexpr int placeholderSide = 20;

// Sizes are in pixels because the row height and the text offsets in paint are fixed pixel values.
QFont sized(int pixels, QFont::Weight weight = QFont::Normal) {
    QFont font = QApplication::font();
    font.setPixelSize(pixels);
    font.setWeight(weight);
    return font;
}

} // namespace

QueueCellDelegate::QueueCellDelegate(QueueCoverCache& covers, QObject* parent)
    : QStyledItemDelegate(parent), covers_(covers), indexFont_(sized(12)), titleFont_(sized(13)),
      subtitleFont_(sized(11)), durationFont_(sized(11)) {
    durationFont_.setStyleHint(QFont::Monospace);
    // The application font's family is the fallback where DejaVu Sans Mono isn't installed.
    durationFont_.setFamilies({QStringLiteral("DejaVu Sans Mono"), QApplication::font().family()});
}

QString QueueCellDelegate::indexText(int row, bool isCurrent) {
    return isCurrent ? playMark : QString::number(row + 1);
}

// The artist falls back from album artist to track artist to "Unknown Artist". With no album
// artist, artist "Ann" and album "Blue" the result is "Ann • Blue"; an absent or empty album
// leaves just "Ann".
QString QueueCellDelegate::subtitle(const Track& track) {
    QString text = track.albumArtistName.value_or(track.artistName.value_or(QStringLiteral("Unknown Artist")));
    if (track.albumTitle && !track.albumTitle->isEmpty()) {
        text += QStringLiteral(" \u2022 ") + *track.albumTitle;
    }
    return text;
}

QSize QueueCellDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const {
    return {200, rowHeight};
}

void QueueCellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const {
    // Because of this cast the delegate draws nothing for a proxy or any other kind of model.
    const auto* model = qobject_cast<const QueueTableModel*>(index.model());
    if (!model || index.row() >= model->rowCount()) {
        return;
    }
    QStyleOptionViewItem background = option;
    initStyleOption(&background, index);
    background.text.clear();
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawPrimitive(QStyle::PE_PanelItemViewItem, &background, painter, widget);

    const Track& track = model->track(index.row());
    const bool current = model->isCurrent(index.row());
    const bool selected = option.state & QStyle::State_Selected;
    const QPalette& palette = option.palette;
    // A selected row uses the highlighted text colour throughout, so the current entry is then
    // told apart only by its play mark.
    const QColor text = selected ? palette.color(QPalette::HighlightedText) : palette.color(QPalette::Text);
    const QColor secondary = selected ? text : Theme::secondary(palette);
    const QColor accent = selected ? text : Theme::accent(palette);
    const QRect r = option.rect;

    painter->save();
    // In a row 48 high that starts at x 0, the cover lies 8 pixels down and spans x 8 to 39.
    // QRect::right() is the last pixel inside, hence the + 1 before each gap: the index area
    // starts at 44 and the text at 74.
    const QRect cover(r.left() + margin, r.top() + (r.height() - coverSide) / 2, coverSide, coverSide);
    paintCover(painter, cover, track, palette);

    const QRect indexArea(cover.right() + 1 + gap, r.top(), indexWidth, r.height());
    painter->setFont(indexFont_);
    painter->setPen(current ? accent : secondary);
    painter->drawText(indexArea, Qt::AlignCenter | Qt::TextSingleLine, indexText(index.row(), current));

    const QString duration = formatDuration(track.duration);
    const QFontMetrics durationMetrics(durationFont_);
    const int durationWidth = durationMetrics.horizontalAdvance(duration);
    // With a row 300 wide and a duration 30 wide, this area runs from 262 to 291 and leaves 8
    // pixels at the right; the title then gets 262 - 8 - 74 = 180 pixels.
    const QRect durationArea(r.right() - margin - durationWidth + 1, r.top(), durationWidth, r.height());
    painter->setFont(durationFont_);
    painter->setPen(secondary);
    painter->drawText(durationArea, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, duration);

    const int textLeft = indexArea.right() + 1 + gap;
    // In a very narrow row the difference goes negative; zero keeps the text rectangles from
    // turning inside out.
    const int textWidth = std::max(0, durationArea.left() - margin - textLeft);
    const QFontMetrics titleMetrics(titleFont_);
    const QRect titleArea(textLeft, r.top() + 6, textWidth, titleMetrics.height());
    painter->setFont(titleFont_);
    painter->setPen(current ? accent : text);
    painter->drawText(titleArea, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                      titleMetrics.elidedText(track.title, Qt::ElideRight, textWidth));
    const QFontMetrics subtitleMetrics(subtitleFont_);
    const QRect subtitleArea(textLeft, titleArea.bottom() + 1 + 2, textWidth, subtitleMetrics.height());
    painter->setFont(subtitleFont_);
    painter->setPen(secondary);
    painter->drawText(subtitleArea, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                      subtitleMetrics.elidedText(subtitle(track), Qt::ElideRight, textWidth));
    painter->restore();
}

void QueueCellDelegate::paintCover(QPainter* painter, const QRect& area, const Track& track,
                                   const QPalette& palette) const {
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(area), 4, 4);
    painter->setClipPath(clip);
    if (const std::optional<QImage> image = covers_.cover(track)) {
        // A 64 × 48 image becomes 32 × 24 and is centred, 4 pixels below the top of the area.
        const QSizeF fitted = QSizeF(image->size()).scaled(QSizeF(area.size()), Qt::KeepAspectRatio);
        const QRectF target(area.left() + (area.width() - fitted.width()) / 2,
                            area.top() + (area.height() - fitted.height()) / 2, fitted.width(), fitted.height());
        painter->drawImage(target, *image);
    } else {
        const QColor tint = Theme::secondary(palette);
        // One rendered symbol serves all rows and is made again only when the tint changes, as it
        // can with a new palette.
        if (placeholder_.isNull() || placeholderTint_ != tint.rgba()) {
            placeholder_ = Symbols::pixmap(QStringLiteral("music.note"), placeholderSide, tint,
                                           painter->device() ? painter->device()->devicePixelRatioF() : 1.0);
            placeholderTint_ = tint.rgba();
        }
        painter->fillRect(area, Theme::withOpacity(tint, 0.1));
        const QRect note(area.left() + (area.width() - placeholderSide) / 2,
                         area.top() + (area.height() - placeholderSide) / 2, placeholderSide, placeholderSide);
        painter->drawPixmap(note, placeholder_);
    }
    painter->restore();
}
