#pragma once

#include <QStyledItemDelegate>

#include <functional>
#include <optional>

// The rating cell: five 12-pixel stars at the cell's leading edge. A press on a star reports the new
// rating for the row; rows of files from outside the library do not react.
class TrackRatingDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int kInset = 4;
    using RateHandler = std::function<void(int row, std::optional<int> rating)>;

    using QStyledItemDelegate::QStyledItemDelegate;
    void setOnRate(RateHandler handler) { onRate_ = std::move(handler); }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;

private:
    RateHandler onRate_;
};
