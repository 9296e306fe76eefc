#pragma once

#include <QStyledItemDelegate>

#include <cstdint>
#include <functional>

// Paints one finding: the title over the path, the red reason badge and the trash button, and turns
// a click on the trash button into a removal request.
class VerificationResultDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using RemoveRequest = std::function<void(std::int64_t trackId)>;

    explicit VerificationResultDelegate(RemoveRequest onRemove, QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;

    // Where the trash button sits in a row.
    static QRect trashRect(const QRect& row);

private:
    QRect badgeRect(const QRect& row, const QString& reason) const;

    RemoveRequest onRemove_;
};
