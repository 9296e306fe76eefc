/*
 * Presents the painted letter strip to a screen reader as items numbered by row, though no letter
 * has a widget of its own. Letters come from SectionIndexTracker, while geometry, availability and
 * the press come from the view, so what is read follows what is painted. Item methods index the
 * letter list directly and need a row that hasItem accepts.
 */
#include "ui/SectionIndexAccessible.h"

#include "ui/SectionIndexTracker.h"
#include "ui/SectionIndexView.h"

SectionIndexAccessible::SectionIndexAccessible(SectionIndexView* view)
    : PaintedItemsAccessible(view, QAccessible::ToolBar) {}

SectionIndexView* SectionIndexAccessible::view() const {
    return static_cast<SectionIndexView*>(widget());
}

QString SectionIndexAccessible::text(QAccessible::Text type) const {
    const QString own = PaintedItemsAccessible::text(type);
    // A name that the base class finds wins; the built-in one only fills the gap.
    return type == QAccessible::Name && own.isEmpty() ? name : own;
}

QList<int> SectionIndexAccessible::shownItems() const {
    QList<int> rows;
    if (view()->isVisible()) {
        for (int row = 0; row < SectionIndexTracker::letters().size(); ++row) {
            rows.append(row);
        }
    }
    return rows;
}

bool SectionIndexAccessible::hasItem(int item) const {
    return item >= 0 && item < SectionIndexTracker::letters().size();
}

QString SectionIndexAccessible::itemText(int item, QAccessible::Text type) const {
    return type == QAccessible::Name ? SectionIndexTracker::letters().at(item) : QString();
}

QRect SectionIndexAccessible::itemRect(int item) const {
    const QPoint center = view()->rowCenter(item);
    // Undoes the halving in rowCenter to give the painted cell: row 0 has its centre at (10, 10),
    // so the rectangle starts at (2, 4).
    return QRect(center.x() - SectionIndexView::rowWidth / 2, center.y() - SectionIndexView::rowHeight / 2,
                 SectionIndexView::rowWidth, SectionIndexView::rowHeight);
}

QAccessible::State SectionIndexAccessible::itemState(int item) const {
    QAccessible::State state = PaintedItemsAccessible::itemState(item);
    state.disabled = !view()->availableLetters().contains(SectionIndexTracker::letters().at(item));
    return state;
}

QStringList SectionIndexAccessible::itemActions(int item) const {
    return itemState(item).disabled ? QStringList() : QStringList{QAccessibleActionInterface::pressAction()};
}

void SectionIndexAccessible::doItemAction(int item, const QString&) {
    // The action name is ignored because press is the one action offered; chooseLetter itself
    // drops an unavailable letter.
    view()->chooseLetter(SectionIndexTracker::letters().at(item));
}
