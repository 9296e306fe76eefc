#pragma once

#include "metadata/ArtworkSource.h"

#include <QStyledItemDelegate>

// Draws one candidate of the artwork picker: the thumbnail cropped to fill a rounded square (a
// spinner while it loads, the photo symbol when there is none), the accent outline and glow when
// selected, and under it the source's coloured badge and the label on one line.
class ArtworkOptionCell : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int cornerRadius = 6;
    static constexpr int outlineWidth = 3;
    static constexpr int spacing = 6;

    explicit ArtworkOptionCell(QObject* parent = nullptr);

    void setCellWidth(int width) { cellWidth_ = width; }
    int cellWidth() const { return cellWidth_; }
    int cellHeight() const;
    static QColor badgeColor(ArtworkSource source);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    void paintSquare(QPainter& painter, const QRectF& square, const QModelIndex& index, bool selected,
                     const QPalette& palette) const;
    void paintCaption(QPainter& painter, const QRectF& row, const QModelIndex& index, const QPalette& palette) const;

    int cellWidth_ = 160;
};
