#pragma once

#include <QAccessibleWidget>
#include <QHash>

#include <optional>

// The accessible face of a widget that paints its items itself (the tile grid, the letter index):
// its children are the items now shown, each a PaintedItemAccessible made on first use and kept
// until the items change meaning (reset). Subclasses say what each item is; an item is an int key
// of the subclass's choosing. Main thread.
class PaintedItemsAccessible : public QAccessibleWidget {
public:
    PaintedItemsAccessible(QWidget* widget, QAccessible::Role role);
    ~PaintedItemsAccessible() override;

    // The widget's interface when it is one of these; with `onlyInUse`, null unless an assistive
    // tool is reading the tree (nothing is made for nobody).
    static PaintedItemsAccessible* of(QWidget* widget, bool onlyInUse = true);
    // Sends `type` (focus, selection, name change …) for the item, when the tree is in use.
    static void itemEvent(QWidget* widget, int item, QAccessible::Event type);
    // The widget's items changed meaning (a new list): their interfaces go.
    static void itemsReset(QWidget* widget);

    int childCount() const override;
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QAccessibleInterface* childAt(int x, int y) const override;
    QAccessibleInterface* focusChild() const override;

    // The item's interface, made on first use.
    QAccessibleInterface* itemInterface(int item) const;
    void reset();

    // What the items are.
    virtual QList<int> shownItems() const = 0;
    virtual bool hasItem(int item) const = 0;
    virtual std::optional<int> focusedItem() const { return std::nullopt; }
    virtual QAccessible::Role itemRole(int item) const = 0;
    virtual QString itemText(int item, QAccessible::Text type) const = 0;
    // In the widget's coordinates.
    virtual QRect itemRect(int item) const = 0;
    virtual QAccessible::State itemState(int item) const;
    virtual QStringList itemActions(int) const { return {}; }
    virtual void doItemAction(int, const QString&) {}

private:
    mutable QHash<int, QAccessible::Id> items_;
};
