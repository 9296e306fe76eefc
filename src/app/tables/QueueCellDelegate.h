#pragma once

#include "models/Track.h"

#include <QFont>
#include <QPixmap>
#include <QStyledItemDelegate>

class QueueCoverCache;

// Paints one queue row: a 32 × 32 cover, the position (or "▶" in the accent colour on the current
// entry), the title, "artist • album" and the duration. Text is drawn as plain text.
class QueueCellDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int rowHeight = 48;
    static constexpr int coverSide = 32;
    static constexpr int indexWidth = 26;
    static inline const QString playMark = QStringLiteral("\u25B6");

    QueueCellDelegate(QueueCoverCache& covers, QObject* parent = nullptr);

    // The texts of a row as drawn.
    static QString indexText(int row, bool isCurrent);
    static QString subtitle(const Track& track);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    void paintCover(QPainter* painter, const QRect& area, const Track& track, const QPalette& palette) const;

    QueueCoverCache& covers_;
    QFont indexFont_;
    QFont titleFont_;
    QFont subtitleFont_;
    QFont durationFont_;
    mutable QPixmap placeholder_;
    mutable QRgb placeholderTint_ = 0;
};
