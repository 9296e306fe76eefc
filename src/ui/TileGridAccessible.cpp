/*
 * Presents the painted tiles and headings of the grid to assistive technology as list items. One
 * int names either kind: tiles are zero or above, headings negative, and each method branches on
 * the sign and asks the view or its delegate, so no item state is stored here. The tile branches
 * of itemText() and doItemAction() use the delegate unchecked, so an item must first pass
 * hasItem().
 */
#include "ui/TileGridAccessible.h"

#include "ui/TileGridView.h"

#include <algorithm>

TileGridAccessible::TileGridAccessible(TileGridView* grid)
    : PaintedItemsAccessible(grid, QAccessible::List) {}

TileGridView* TileGridAccessible::grid() const {
    return static_cast<TileGridView*>(widget());
}

QList<int> TileGridAccessible::shownItems() const {
    const TileGridView* view = grid();
    if (!view->isVisible()) {
        return {};
    }
    QList<int> items = view->visibleIndices();
    const QRect area = view->viewport()->rect();
    for (int s = 0; s < view->sectionCount(); ++s) {
        const QRect heading = view->headerRect(s);
        // Headings are filtered here because the section loop covers the whole list, not just the
        // part in view.
        if (!heading.isNull() && !view->sectionHeader(s).isEmpty() && heading.intersects(area)) {
            items.append(headingItem(s));
        }
    }
    // Reading order: a heading is a full row above its tiles.
    std::stable_sort(items.begin(), items.end(), [this](int a, int b) {
        const QRect ra = itemRect(a);
        const QRect rb = itemRect(b);
        return ra.top() != rb.top() ? ra.top() < rb.top() : ra.left() < rb.left();
    });
    return items;
}

bool TileGridAccessible::hasItem(int item) const {
    const TileGridView* view = grid();
    // -(item + 1) undoes headingItem(): -1 is section 0 and -3 is section 2. A tile also needs a
    // delegate, which supplies its text and actions.
    return item >= 0 ? item < view->itemCount() && view->delegate() : -(item + 1) < view->sectionCount();
}

std::optional<int> TileGridAccessible::focusedItem() const {
    const TileGridView* view = grid();
    if (view->hasFocus() && view->currentIndex() >= 0) {
        return view->currentIndex();
    }
    return std::nullopt;
}

QAccessible::Role TileGridAccessible::itemRole(int item) const {
    return item >= 0 ? QAccessible::ListItem : QAccessible::Heading;
}

QString TileGridAccessible::itemText(int item, QAccessible::Text type) const {
    if (type != QAccessible::Name) {
        return {};
    }
    const TileGridView* view = grid();
    return item >= 0 ? view->delegate()->accessibleText(item) : view->sectionHeader(-(item + 1));
}

QRect TileGridAccessible::itemRect(int item) const {
    const TileGridView* view = grid();
    const QRect rect = item >= 0 ? view->tileRect(item) : view->headerRect(-(item + 1));
    // The view's rectangles are relative to its viewport; adding the viewport's position makes
    // them relative to the grid widget.
    return rect.translated(view->viewport()->pos());
}

QAccessible::State TileGridAccessible::itemState(int item) const {
    QAccessible::State state = PaintedItemsAccessible::itemState(item);
    if (item < 0) {
        return state;
    }
    const TileGridView* view = grid();
    state.focusable = true;
    state.selectable = true;
    // Selection follows the current tile even without keyboard focus; the focused state needs
    // both.
    state.selected = view->currentIndex() == item;
    state.focused = state.selected && view->hasFocus();
    return state;
}

QStringList TileGridAccessible::itemActions(int item) const {
    if (item < 0) {
        return {};
    }
    return {QAccessibleActionInterface::pressAction(), playAction,
            QAccessibleActionInterface::setFocusAction()};
}

void TileGridAccessible::doItemAction(int item, const QString& action) {
    TileGridView* view = grid();
    if (action == QAccessibleActionInterface::setFocusAction()) {
        view->setFocus(Qt::OtherFocusReason);
        view->setCurrentIndex(item);
    } else if (action == QAccessibleActionInterface::pressAction()) {
        // The tile becomes current before it is opened, whereas playing leaves the current tile as
        // it was.
        view->setCurrentIndex(item);
        view->delegate()->activate(item);
    } else if (action == playAction) {
        view->delegate()->play(item);
    }
}
