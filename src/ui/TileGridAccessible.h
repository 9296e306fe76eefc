#pragma once

#include "ui/PaintedItemsAccessible.h"

class TileGridView;

// The tile grid as a list: one item per tile in view (named with the tile's own label, pressed to
// open, "Play" to play it) and its section headings in view, before their tiles. Items are tile
// indices; heading s is -(s + 1).
class TileGridAccessible : public PaintedItemsAccessible {
public:
    static inline const QString playAction = QStringLiteral("Play");

    explicit TileGridAccessible(TileGridView* grid);

    static int headingItem(int section) { return -(section + 1); }

    QList<int> shownItems() const override;
    bool hasItem(int item) const override;
    std::optional<int> focusedItem() const override;
    QAccessible::Role itemRole(int item) const override;
    QString itemText(int item, QAccessible::Text type) const override;
    QRect itemRect(int item) const override;
    QAccessible::State itemState(int item) const override;
    QStringList itemActions(int item) const override;
    void doItemAction(int item, const QString& action) override;

private:
    TileGridView* grid() const;
};
