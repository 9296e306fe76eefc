/*
 * Draws a finding as a fixed-height row and watches for clicks on its trash button. The layout is
 * worked out from the right edge inwards: the trash button first, then a badge as wide as its
 * reason, and the title and path share what is left. Painting and hit testing both use
 * trashRect(), so the clickable area is the drawn one. A hit calls the removal callback later,
 * through the event loop.
 */
#include "library/views/VerificationResultDelegate.h"

#include "library/views/VerificationResultsModel.h"
#include "ui/Symbols.h"
#include "ui/Theme.h"

#include <QApplication>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace {
constexpr int kRowHeight = 40;
constexpr int kMargin = 12;
constexpr int kTrashSize = 16;
} // namespace

// onRemove must hold a callable, as it is invoked without a check.
VerificationResultDelegate::VerificationResultDelegate(RemoveRequest onRemove, QObject* parent)
    : QStyledItemDelegate(parent), onRemove_(std::move(onRemove)) {}

QSize VerificationResultDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
    return {option.rect.width(), kRowHeight};
}

// In a 500 by 40 row at the origin, right() is 499 and the centre is at y 19, so the button lies
// at x 471, y 11.
QRect VerificationResultDelegate::trashRect(const QRect& row) {
    return {row.right() - kMargin - kTrashSize, row.center().y() - kTrashSize / 2, kTrashSize, kTrashSize};
}

// The 12 extra pixels leave 6 on each side of the centred reason. In that 500-pixel row, a reason
// 80 wide gives a badge of 92 starting at x 371, 8 pixels short of the button.
QRect VerificationResultDelegate::badgeRect(const QRect& row, const QString& reason) const {
    const QFontMetrics metrics(Theme::font(Theme::TextStyle::caption));
    const int width = metrics.horizontalAdvance(reason) + 12;
    const int height = metrics.height() + 4;
    const QRect trash = trashRect(row);
    return {trash.left() - 8 - width, row.center().y() - height / 2, width, height};
}

// Text is drawn with drawText, which never reads markup: titles and paths stay plain text.
void VerificationResultDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                       const QModelIndex& index) const {
    QStyleOptionViewItem background = option;
    initStyleOption(&background, index);
    // initStyleOption() has filled in the display text, which is the title; left there, the style
    // would draw it beneath the title painted below.
    background.text.clear();
    QApplication::style()->drawControl(QStyle::CE_ItemViewItem, &background, painter);

    const QRect row = option.rect;
    const QString reason = index.data(VerificationResultsModel::ReasonRole).toString();
    const QRect badge = badgeRect(row, reason);
    // Ends 8 pixels before the badge, so a longer reason shortens the title and path rather than
    // overlapping them.
    const QRect text(row.left() + kMargin, row.top() + 3, badge.left() - 8 - row.left() - kMargin,
                     row.height() - 6);

    painter->save();
    const QFont titleFont = Theme::font(Theme::TextStyle::subheadline);
    const QFont pathFont = Theme::font(Theme::TextStyle::caption2);
    const QFontMetrics titleMetrics(titleFont);
    const QFontMetrics pathMetrics(pathFont);
    // Centres both lines and their 2-pixel gap as one block: heights of 16 and 12 make 30, so the
    // title starts 15 above the centre.
    const int top = row.center().y() - (titleMetrics.height() + 2 + pathMetrics.height()) / 2;
    painter->setFont(titleFont);
    painter->setPen(option.palette.color(QPalette::Text));
    painter->drawText(QRect(text.left(), top, text.width(), titleMetrics.height()),
                      Qt::AlignLeft | Qt::AlignVCenter,
                      titleMetrics.elidedText(index.data(VerificationResultsModel::TitleRole).toString(),
                                              Qt::ElideRight, text.width()));
    painter->setFont(pathFont);
    painter->setPen(Theme::secondary(option.palette));
    // Eliding in the middle keeps both the start of a long path and the file name at its end.
    painter->drawText(QRect(text.left(), top + titleMetrics.height() + 2, text.width(), pathMetrics.height()),
                      Qt::AlignLeft | Qt::AlignVCenter,
                      pathMetrics.elidedText(index.data(VerificationResultsModel::PathRole).toString(),
                                             Qt::ElideMiddle, text.width()));

    const QColor red = Theme::system(Theme::SystemColor::red);
    QPainterPath pill;
    pill.addRoundedRect(badge, 4, 4);
    painter->setRenderHint(QPainter::Antialiasing);
    painter->fillPath(pill, Theme::withOpacity(red, 0.12));
    painter->setFont(Theme::font(Theme::TextStyle::caption));
    painter->setPen(red);
    painter->drawText(badge, Qt::AlignCenter, reason);
    painter->drawPixmap(trashRect(row), Symbols::pixmap(QStringLiteral("trash"), kTrashSize, red,
                                                        painter->device()->devicePixelRatioF()));
    painter->restore();
}

bool VerificationResultDelegate::editorEvent(QEvent* event, QAbstractItemModel* model,
                                             const QStyleOptionViewItem& option, const QModelIndex& index) {
    if (event->type() == QEvent::MouseButtonRelease) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton &&
            trashRect(option.rect).contains(mouse->position().toPoint())) {
            // Later, so the list is not reset under the view while it handles this click.
            const std::int64_t trackId = index.data(VerificationResultsModel::TrackIdRole).toLongLong();
            // Takes the track id along instead of the index, which may point to another row by the
            // time the call runs. With the delegate as context, the call is dropped if the
            // delegate is destroyed first.
            QMetaObject::invokeMethod(
                this, [this, trackId] { onRemove_(trackId); }, Qt::QueuedConnection);
            return true;
        }
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}
