/*
 * Paints a text cell in two steps, the style's panel over the full cell and then Qt's item drawing
 * inset at both sides.
 */
#include "app/tables/TrackTextDelegate.h"

#include <QApplication>
#include <QPainter>

void TrackTextDelegate::paintBackground(QPainter* painter, const QStyleOptionViewItem& option) {
    QStyle* style = option.widget ? option.widget->style() : QApplication::style();
    style->drawPrimitive(QStyle::PE_PanelItemViewItem, &option, painter, option.widget);
}

void TrackTextDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const {
    paintBackground(painter, option);
    QStyleOptionViewItem inner = option;
    // A cell at x 0 and 100 wide leaves x 5 and width 90.
    inner.rect = option.rect.adjusted(kPadding, 0, -kPadding, 0);
    QStyledItemDelegate::paint(painter, inner, index);
}
