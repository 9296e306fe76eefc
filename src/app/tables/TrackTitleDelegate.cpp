/*
 * Draws the title cell by letting the style paint everything but the text, then placing the title
 * and an optional badge by hand. The badge's width is set aside before the title is shortened, so
 * a long title gives way and the badge stays visible.
 */
#include "app/tables/TrackTitleDelegate.h"

#include "app/tables/TrackCellText.h"
#include "app/tables/TrackTableModel.h"
#include "ui/Theme.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>

QFont TrackTitleDelegate::badgeFont() {
    QFont font = QApplication::font();
    font.setPixelSize(9);
    font.setBold(true);
    return font;
}

void TrackTitleDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                               const QModelIndex& index) const {
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const QString title = opt.text;
    // Cleared so the style draws background, selection and focus without the title, which would
    // otherwise appear twice.
    opt.text.clear();
    QStyle* style = opt.widget ? opt.widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, opt.widget);

    const QRect area = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, opt.widget);
    const bool hiRes = index.data(TrackTableModel::HiResRole).toBool();
    const QFontMetrics badgeMetrics(badgeFont());
    const int badgeWidth = hiRes ? badgeMetrics.horizontalAdvance(TrackCellText::hiResBadge) : 0;
    // With an area of 200 and a badge 40 wide, the title gets 200 - 46 = 154. In a very narrow
    // column it stops at 0.
    const int titleRoom = std::max(0, area.width() - (hiRes ? badgeWidth + kBadgeGap : 0));
    const QString shown = opt.fontMetrics.elidedText(title, Qt::ElideRight, titleRoom);

    painter->save();
    const bool selected = opt.state & QStyle::State_Selected;
    painter->setFont(opt.font);
    painter->setPen(opt.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
    const QRect titleRect(area.left(), area.top(), titleRoom, area.height());
    painter->drawText(titleRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
    if (hiRes) {
        // Measured from the text as shown, so the badge sits right behind a short title instead of
        // at the cell's edge.
        const int left = area.left() + opt.fontMetrics.horizontalAdvance(shown) + kBadgeGap;
        const int height = badgeMetrics.height() + 2;
        const QRect badge(left, area.top() + (area.height() - height) / 2, badgeWidth, height);
        painter->setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(badge, kBadgeRadius, kBadgeRadius);
        painter->fillPath(path, Theme::withOpacity(Theme::amber(), 0.15));
        painter->setFont(badgeFont());
        painter->setPen(Theme::amber());
        painter->drawText(badge, Qt::AlignCenter | Qt::TextSingleLine, TrackCellText::hiResBadge);
    }
    painter->restore();
}
