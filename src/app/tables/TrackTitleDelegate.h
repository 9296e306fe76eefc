#pragma once

#include <QStyledItemDelegate>

// The title cell: the title, cut at the end, and for high-resolution files the amber " Hi-Res "
// badge after it.
class TrackTitleDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int kBadgeGap = 6;
    static constexpr int kBadgeRadius = 3;

    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    static QFont badgeFont();
};
