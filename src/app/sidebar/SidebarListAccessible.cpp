/*
 * Describes the sidebar list to assistive technology, with row numbers as item numbers. install()
 * registers a factory under the class name SidebarList; the object it makes keeps no state and
 * reads rows, focus and selection from the widget at each call. What counts as a heading follows
 * from SidebarList::sidebarItem(), and role, state and actions all build on that.
 */
#include "app/sidebar/SidebarListAccessible.h"

#include "app/sidebar/SidebarList.h"
#include "ui/AccessibleFactory.h"

SidebarListAccessible::SidebarListAccessible(SidebarList* list)
    : PaintedItemsAccessible(list, QAccessible::List) {}

void SidebarListAccessible::install() {
    AccessibleFactory::add("SidebarList", [](QWidget* widget) -> QAccessibleInterface* {
        return new SidebarListAccessible(static_cast<SidebarList*>(widget));
    });
}

SidebarList* SidebarListAccessible::list() const {
    return static_cast<SidebarList*>(widget());
}

// A row that stands for no item is a header.
bool SidebarListAccessible::isHeader(int item) const {
    return !list()->sidebarItem(list()->item(item)).has_value();
}

// Every row, in order: the list's own accessibility events count children by row.
QList<int> SidebarListAccessible::shownItems() const {
    QList<int> rows;
    for (int row = 0; row < list()->count(); ++row) {
        rows.append(row);
    }
    return rows;
}

// Rows can go in a rebuild, so a number held from before may be out of range.
bool SidebarListAccessible::hasItem(int item) const {
    return item >= 0 && item < list()->count();
}

// A row can be current while the focus is elsewhere; it counts as focused only when the list has
// the focus too.
std::optional<int> SidebarListAccessible::focusedItem() const {
    const int row = list()->currentRow();
    return list()->hasFocus() && row >= 0 ? std::optional<int>(row) : std::nullopt;
}

QAccessible::Role SidebarListAccessible::itemRole(int item) const {
    return isHeader(item) ? QAccessible::Heading : QAccessible::ListItem;
}

QString SidebarListAccessible::itemText(int item, QAccessible::Text type) const {
    return type == QAccessible::Name ? list()->item(item)->text() : QString();
}

// visualItemRect() is relative to the viewport; adding the viewport's position makes it relative
// to the list.
QRect SidebarListAccessible::itemRect(int item) const {
    return list()->visualItemRect(list()->item(item)).translated(list()->viewport()->pos());
}

QAccessible::State SidebarListAccessible::itemState(int item) const {
    QAccessible::State state;
    // Rows scrolled out of view, and all rows of a hidden list, are marked offscreen but still
    // exist as items.
    if (!list()->isVisible() ||
        !list()->viewport()->rect().intersects(list()->visualItemRect(list()->item(item)))) {
        state.offscreen = true;
    }
    // Headers cannot take focus or be selected, so they report at most offscreen.
    if (isHeader(item)) {
        return state;
    }
    state.focusable = true;
    state.selectable = true;
    state.selected = list()->item(item)->isSelected();
    state.focused = list()->hasFocus() && list()->currentRow() == item;
    return state;
}

QStringList SidebarListAccessible::itemActions(int item) const {
    if (isHeader(item)) {
        return {};
    }
    return {QAccessibleActionInterface::pressAction(), QAccessibleActionInterface::setFocusAction()};
}

void SidebarListAccessible::doItemAction(int item, const QString& action) {
    if (action == QAccessibleActionInterface::setFocusAction()) {
        list()->setFocus(Qt::OtherFocusReason);
    }
    // Making the row current opens its page, as a click or the arrow keys do.
    list()->setCurrentRow(item);
}
