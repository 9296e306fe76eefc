/*
 * Creates, finds and drops the item interfaces of a self-painting widget. Child queries turn a
 * position, point or focus into an item key from the subclass, then itemInterface() turns the key
 * into an interface. items_ holds only registry ids, while Qt's accessibility registry owns the
 * objects, so dropping them goes through reset().
 */
#include "ui/PaintedItemsAccessible.h"

#include "ui/PaintedItemAccessible.h"

PaintedItemsAccessible::PaintedItemsAccessible(QWidget* widget, QAccessible::Role role)
    : QAccessibleWidget(widget, role) {}

PaintedItemsAccessible::~PaintedItemsAccessible() {
    // Clearing the hash alone would leave the registered item interfaces behind, as it stores just
    // their ids.
    reset();
}

PaintedItemsAccessible* PaintedItemsAccessible::of(QWidget* widget, bool onlyInUse) {
    if (!widget || (onlyInUse && !QAccessible::isActive())) {
        return nullptr;
    }
    // The cast gives null for a widget whose interface is of another kind.
    return dynamic_cast<PaintedItemsAccessible*>(QAccessible::queryAccessibleInterface(widget));
}

void PaintedItemsAccessible::itemEvent(QWidget* widget, int item, QAccessible::Event type) {
    PaintedItemsAccessible* items = of(widget);
    if (!items || !items->hasItem(item)) {
        return;
    }
    QAccessibleEvent event(items->itemInterface(item), type);
    QAccessible::updateAccessibility(&event);
}

void PaintedItemsAccessible::itemsReset(QWidget* widget) {
    if (PaintedItemsAccessible* items = of(widget)) {
        // The old interfaces go before the event, so a reader that responds by asking for children
        // gets new ones.
        items->reset();
        QAccessibleEvent event(widget, QAccessible::ObjectReorder);
        QAccessible::updateAccessibility(&event);
    }
}

void PaintedItemsAccessible::reset() {
    for (const QAccessible::Id id : std::as_const(items_)) {
        QAccessible::deleteAccessibleInterface(id);
    }
    items_.clear();
}

QAccessibleInterface* PaintedItemsAccessible::itemInterface(int item) const {
    if (const auto known = items_.constFind(item); known != items_.constEnd()) {
        // An id the registry no longer knows gives null; a new interface then replaces the entry
        // below.
        if (QAccessibleInterface* iface = QAccessible::accessibleInterface(*known)) {
            return iface;
        }
    }
    auto* iface = new PaintedItemAccessible(widget(), item);
    items_.insert(item, QAccessible::registerAccessibleInterface(iface));
    return iface;
}

int PaintedItemsAccessible::childCount() const {
    return int(shownItems().size());
}

QAccessibleInterface* PaintedItemsAccessible::child(int index) const {
    const QList<int> shown = shownItems();
    // Index and key differ: with shown items 4, 7 and 9, index 1 gives item 7, and index 3 gives
    // null.
    return index >= 0 && index < shown.size() ? itemInterface(shown.at(index)) : nullptr;
}

int PaintedItemsAccessible::indexOfChild(const QAccessibleInterface* child) const {
    const auto* item = dynamic_cast<const PaintedItemAccessible*>(child);
    // Keys are unique only within a widget, hence the owner check. An item that isn't shown gives
    // -1 too.
    return item && item->owner() == widget() ? int(shownItems().indexOf(item->item())) : -1;
}

QAccessibleInterface* PaintedItemsAccessible::childAt(int x, int y) const {
    const QPoint local = widget()->mapFromGlobal(QPoint(x, y));
    for (const int item : shownItems()) {
        // Where item rectangles overlap, the first in shownItems() order wins.
        if (itemRect(item).contains(local)) {
            return itemInterface(item);
        }
    }
    return nullptr;
}

QAccessibleInterface* PaintedItemsAccessible::focusChild() const {
    const std::optional<int> item = focusedItem();
    return item && hasItem(*item) ? itemInterface(*item) : nullptr;
}

QAccessible::State PaintedItemsAccessible::itemState(int item) const {
    QAccessible::State state;
    if (!shownItems().contains(item)) {
        state.invisible = true;
        state.offscreen = true;
    }
    return state;
}
