#pragma once

#include <QStyledItemDelegate>

// A plain text cell of the track table, with room on both sides so neighbouring columns do not run
// into each other (the gap between cells that the table itself does not draw).
class TrackTextDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int kPadding = 5;

    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;

    // The row's background over the whole cell: selection and hover reach the cell's edges.
    static void paintBackground(QPainter* painter, const QStyleOptionViewItem& option);
};
