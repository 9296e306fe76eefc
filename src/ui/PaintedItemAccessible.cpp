/*
 * Turns accessibility queries about one painted item into calls on the owner widget's interface,
 * passing the stored item key along. Nothing is cached: source() looks the interface up for each
 * query, and hasItem() decides whether the key still means something. A reader may hold this
 * object after the widget or the item has gone, and then gets empty answers.
 */
#include "ui/PaintedItemAccessible.h"

#include "ui/PaintedItemsAccessible.h"

#include <QWindow>

PaintedItemsAccessible* PaintedItemAccessible::source() const {
    // Passing false skips the in-use check, because whoever calls here already holds an item
    // interface.
    return owner_ ? PaintedItemsAccessible::of(owner_, false) : nullptr;
}

bool PaintedItemAccessible::isValid() const {
    const PaintedItemsAccessible* items = source();
    return items && items->hasItem(item_);
}

QWindow* PaintedItemAccessible::window() const {
    return owner_ ? owner_->window()->windowHandle() : nullptr;
}

QAccessibleInterface* PaintedItemAccessible::parent() const {
    return source();
}

QString PaintedItemAccessible::text(QAccessible::Text type) const {
    const PaintedItemsAccessible* items = source();
    return items && items->hasItem(item_) ? items->itemText(item_, type) : QString();
}

QRect PaintedItemAccessible::rect() const {
    const PaintedItemsAccessible* items = source();
    if (!items || !items->hasItem(item_)) {
        return {};
    }
    const QRect local = items->itemRect(item_);
    // Only the corner needs mapping: a 30x40 item at (10, 20), in a widget whose origin is at
    // (100, 200) on screen, is reported at (110, 220), still 30x40.
    return QRect(owner_->mapToGlobal(local.topLeft()), local.size());
}

QAccessible::Role PaintedItemAccessible::role() const {
    const PaintedItemsAccessible* items = source();
    return items ? items->itemRole(item_) : QAccessible::NoRole;
}

QAccessible::State PaintedItemAccessible::state() const {
    const PaintedItemsAccessible* items = source();
    if (!items || !items->hasItem(item_)) {
        QAccessible::State gone;
        gone.invisible = true;
        return gone;
    }
    return items->itemState(item_);
}

void* PaintedItemAccessible::interface_cast(QAccessible::InterfaceType type) {
    // The cast matters: with two base classes, the void pointer has to address the action part,
    // not the start of the object.
    return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
}

QStringList PaintedItemAccessible::actionNames() const {
    const PaintedItemsAccessible* items = source();
    return items && items->hasItem(item_) ? items->itemActions(item_) : QStringList();
}

void PaintedItemAccessible::doAction(const QString& actionName) {
    PaintedItemsAccessible* items = source();
    if (items && items->hasItem(item_) && items->itemActions(item_).contains(actionName)) {
        items->doItemAction(item_, actionName);
    }
}
