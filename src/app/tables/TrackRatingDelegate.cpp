/*
 * Draws a row's rating as stars over an ordinary item cell and turns a left press on a star into a
 * new rating. Painting and clicking both read the present rating from the model. The delegate
 * keeps no rating itself: it passes the result to the handler, and the cell changes once the model
 * returns another value.
 */
#include "app/tables/TrackRatingDelegate.h"

#include "app/tables/TrackTableModel.h"
#include "ui/StarRating.h"
#include "ui/StarRatingView.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>

namespace {

std::optional<int> ratingOf(const QModelIndex& index) {
    const QVariant value = index.data(TrackTableModel::RatingRole);
    // An invalid value means unrated, which is kept apart from a stored 0.
    return value.isValid() ? std::optional<int>(static_cast<int>(value.toLongLong())) : std::nullopt;
}

} // namespace

void TrackRatingDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                const QModelIndex& index) const {
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    // With the text cleared, the style still draws the cell's background and selection, but
    // nothing under the stars.
    opt.text.clear();
    QStyle* style = opt.widget ? opt.widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, opt.widget);
    // The inset has to match the one subtracted in editorEvent(), or a press would pick a star
    // beside the one drawn there.
    StarRatingView::paintStars(*painter, opt.rect.adjusted(kInset, 0, 0, 0), ratingOf(index), opt.palette,
                               static_cast<int>(StarRating::kCellStarSize));
}

bool TrackRatingDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                                      const QModelIndex& index) {
    // Qt sends the second press of a quick pair as a double-click, so both types are handled and
    // rapid clicks each count.
    if (event->type() != QEvent::MouseButtonPress && event->type() != QEvent::MouseButtonDblClick) {
        return QStyledItemDelegate::editorEvent(event, model, option, index);
    }
    const auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() != Qt::LeftButton || !onRate_) {
        return false;
    }
    // Outside files have no library row to rate; the click selects the row as anywhere else.
    if (index.data(TrackTableModel::TrackIdRole).toLongLong() <= 0) {
        return false;
    }
    // The position is measured from the first star: in a cell starting at x 100, a press at 110
    // becomes 6.
    const std::optional<int> star = StarRating::cellStarAt(mouse->position().x() - option.rect.left() - kInset);
    if (!star) {
        return false;
    }
    const std::optional<int> current = ratingOf(index);
    const StarRating::Rating chosen = StarRating::ratingAfterClick(
        *star, current ? StarRating::Rating(*current) : std::nullopt);
    // No value tells the handler to remove the rating.
    onRate_(index.row(), chosen ? std::optional<int>(static_cast<int>(*chosen)) : std::nullopt);
    return true;
}
