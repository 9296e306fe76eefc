#pragma once

#include "ui/PaintedItemsAccessible.h"

class SectionIndexView;

// The letter index as a strip of buttons, one per letter (items are the rows); a letter the list
// lacks is a disabled button.
class SectionIndexAccessible : public PaintedItemsAccessible {
public:
    static inline const QString name = QStringLiteral("Jump to Letter");

    explicit SectionIndexAccessible(SectionIndexView* view);

    QString text(QAccessible::Text type) const override;

    QList<int> shownItems() const override;
    bool hasItem(int item) const override;
    QAccessible::Role itemRole(int) const override { return QAccessible::Button; }
    QString itemText(int item, QAccessible::Text type) const override;
    QRect itemRect(int item) const override;
    QAccessible::State itemState(int item) const override;
    QStringList itemActions(int item) const override;
    void doItemAction(int item, const QString& action) override;

private:
    SectionIndexView* view() const;
};
