#pragma once

#include "ui/PaintedItemsAccessible.h"

class SidebarList;

// The sidebar as a list whose section headers read as headings and whose rows, pressed, open their
// page as a click does. Items are the list's rows.
class SidebarListAccessible : public PaintedItemsAccessible {
public:
    explicit SidebarListAccessible(SidebarList* list);

    // Makes sidebar lists use this interface.
    static void install();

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
    SidebarList* list() const;
    bool isHeader(int item) const;
};
