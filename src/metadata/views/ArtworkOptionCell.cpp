/*
 * Paints one artwork candidate and reports its size to the grid. The cell is a square with a
 * caption line below it; cellHeight() and paint() split the height by the same spacing and
 * captionHeight(), so they must change together. paint() works out the two rectangles and whether
 * the row is selected, then passes them to paintSquare() and paintCaption(). Painting also drives
 * loading: asking the model for a picture it lacks starts the load, and the repaint that follows
 * shows the result.
 */
#include "metadata/views/ArtworkOptionCell.h"

#include "metadata/views/ArtworkOptionListModel.h"
#include "ui/Symbols.h"
#include "ui/Theme.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

namespace {

// The fixed 9 pixels replace the theme's caption size; the rest of the font follows the theme.
QFont badgeFont() {
    QFont font = Theme::font(Theme::TextStyle::caption, QFont::Bold);
    font.setPixelSize(9);
    return font;
}

QFont labelFont() { return Theme::font(Theme::TextStyle::caption2); }

// The 2 is the badge's padding, which paintCaption() adds to its height as well, so the taller of
// badge and label fits the row.
int captionHeight() { return std::max(QFontMetrics(labelFont()).height(), QFontMetrics(badgeFont()).height() + 2); }

// The image scaled to cover the square, centred, its overflow cut by the clip.
QRectF fillRect(const QSizeF& image, const QRectF& square) {
    // The larger ratio covers both sides: a 200 × 100 image in a square of 100 gets max(0.5, 1) =
    // 1 and overhangs by 50 on the left and right. The image must not be null, as its sides are
    // divisors.
    const double scale = std::max(square.width() / image.width(), square.height() / image.height());
    const QSizeF size = image * scale;
    return QRectF(square.center() - QPointF(size.width() / 2, size.height() / 2), size);
}

} // namespace

ArtworkOptionCell::ArtworkOptionCell(QObject* parent) : QStyledItemDelegate(parent) {}

QColor ArtworkOptionCell::badgeColor(ArtworkSource source) {
    switch (source) {
    case ArtworkSource::coverArtArchive: return Theme::system(Theme::SystemColor::blue);
    case ArtworkSource::iTunes: return Theme::system(Theme::SystemColor::pink);
    case ArtworkSource::localFolder: return Theme::system(Theme::SystemColor::green);
    case ArtworkSource::userFile: return Theme::system(Theme::SystemColor::orange);
    }
    // Reached only by a value outside the cases above; the colour returned is then invalid.
    return {};
}

int ArtworkOptionCell::cellHeight() const { return cellWidth_ + spacing + captionHeight(); }

// The same size for every index, which the grid's uniform item sizes depend on.
QSize ArtworkOptionCell::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const {
    return {cellWidth_, cellHeight()};
}

void ArtworkOptionCell::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const auto* model = qobject_cast<const ArtworkOptionListModel*>(index.model());
    // Rows are looked up directly in the option model, so an index from another model, such as a
    // proxy, draws nothing.
    if (!model) {
        return;
    }
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF cell = QRectF(option.rect).adjusted(outlineWidth, outlineWidth, -outlineWidth, -outlineWidth);
    // With a cell width of 160 and a rect of the hinted size, the inset leaves 154 across and 154
    // above the caption, so the square fills the width.
    const double side = std::min(cell.width(), cell.height() - spacing - captionHeight());
    const QRectF square(cell.left() + (cell.width() - side) / 2, cell.top(), side, side);
    const bool selected = model->option(index.row()).id == model->selectedId();
    paintSquare(*painter, square, index, selected, option.palette);
    paintCaption(*painter, QRectF(cell.left(), square.bottom() + spacing, cell.width(), captionHeight()), index,
                 option.palette);
    painter->restore();
}

void ArtworkOptionCell::paintSquare(QPainter& painter, const QRectF& square, const QModelIndex& index, bool selected,
                                    const QPalette& palette) const {
    // thumbnail() may start a load and so is not const, while an index gives out a const model.
    auto* model = const_cast<ArtworkOptionListModel*>(qobject_cast<const ArtworkOptionListModel*>(index.model()));
    QPainterPath shape;
    shape.addRoundedRect(square, cornerRadius, cornerRadius);
    const QColor accent = Theme::accent(palette);
    if (selected) {
        // The glow: soft rings of the accent at falling opacity around the square.
        for (int ring = 4; ring >= 1; --ring) {
            QPainterPath glow;
            glow.addRoundedRect(square.adjusted(-ring, -ring, ring, ring), cornerRadius + ring, cornerRadius + ring);
            painter.fillPath(glow, Theme::withOpacity(accent, 0.3 / ring));
        }
    }
    // A faint backing that shows through transparent pictures and behind the dots or the symbol.
    painter.fillPath(shape, Theme::withOpacity(Theme::secondary(palette), 0.1));
    ArtworkOptionListModel::ThumbnailState state = ArtworkOptionListModel::ThumbnailState::empty;
    const QImage image = model->thumbnail(index.row(), &state);
    // The clip must be gone before the outline is stroked, or the half of the line outside the
    // square would be cut off.
    painter.save();
    painter.setClipPath(shape);
    if (!image.isNull()) {
        painter.drawImage(fillRect(image.size(), square), image);
    } else if (state == ArtworkOptionListModel::ThumbnailState::loading) {
        // A still ring of dots: the grid repaints when the picture arrives.
        painter.setPen(Qt::NoPen);
        painter.setBrush(Theme::secondary(palette));
        // Eight dots 45 degrees apart, 10 from the centre: dot 2 is at 90 degrees, straight below
        // it.
        for (int dot = 0; dot < 8; ++dot) {
            const double angle = dot * M_PI / 4;
            painter.drawEllipse(square.center() + QPointF(std::cos(angle), std::sin(angle)) * 10, 2, 2);
        }
    } else {
        const int size = int(square.width() / 4);
        painter.drawPixmap(QRectF(square.center() - QPointF(size / 2.0, size / 2.0), QSizeF(size, size)),
                           Symbols::pixmap(QStringLiteral("photo"), size, Theme::secondary(palette)), QRectF());
    }
    painter.restore();
    if (selected) {
        painter.setPen(QPen(accent, outlineWidth));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(shape);
    }
}

void ArtworkOptionCell::paintCaption(QPainter& painter, const QRectF& row, const QModelIndex& index,
                                     const QPalette& palette) const {
    const auto* model = qobject_cast<const ArtworkOptionListModel*>(index.model());
    const auto& option = model->option(index.row());
    const QString badge = rawValue(option.source);
    const QColor color = badgeColor(option.source);
    const QFontMetrics badgeMetrics(badgeFont());
    // The text gets 4 of room on the left and right, and the badge is centred in the row's height.
    const QRectF badgeRect(row.left(), row.center().y() - (badgeMetrics.height() + 2) / 2.0,
                           badgeMetrics.horizontalAdvance(badge) + 8, badgeMetrics.height() + 2);
    QPainterPath badgeShape;
    badgeShape.addRoundedRect(badgeRect, 3, 3);
    painter.fillPath(badgeShape, Theme::withOpacity(color, 0.15));
    painter.setFont(badgeFont());
    painter.setPen(color);
    painter.drawText(badgeRect, Qt::AlignCenter, badge);

    // A long badge in a narrow cell would make the width negative; it stops at 0.
    const QRectF labelRect(badgeRect.right() + 4, row.top(), std::max(0.0, row.right() - badgeRect.right() - 4),
                           row.height());
    painter.setFont(labelFont());
    painter.setPen(Theme::secondary(palette));
    const QString text = QFontMetrics(labelFont()).elidedText(option.label, Qt::ElideRight, int(labelRect.width()));
    painter.drawText(labelRect, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, text);
}
