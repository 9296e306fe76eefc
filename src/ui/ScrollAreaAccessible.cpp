/*
 * Answers a screen reader's questions about a scroll area's children from one list that
 * shownChildren builds anew at each call. The count, the lookup by index and the reverse lookup
 * share that list and its order, so their answers agree until a bar or the corner widget is shown
 * or hidden. No list is kept between calls.
 */
#include "ui/ScrollAreaAccessible.h"

#include <QAbstractScrollArea>
#include <QScrollBar>

ScrollAreaAccessible::ScrollAreaAccessible(QAbstractScrollArea* area)
    : QAccessibleWidget(area, QAccessible::Client) {}

QWidgetList ScrollAreaAccessible::shownChildren() const {
    QWidgetList children;
    const auto* area = static_cast<const QAbstractScrollArea*>(widget());
    if (!area) {
        return children;
    }
    if (QWidget* viewport = area->viewport()) {
        children.append(viewport);
    }
    // A bar is read through the frame the area keeps it in, as the toolkit does.
    for (const QScrollBar* bar : {area->horizontalScrollBar(), area->verticalScrollBar()}) {
        // isVisible is also false when an ancestor is hidden, so on a hidden page neither bar is
        // listed.
        if (bar && bar->isVisible() && bar->parentWidget()) {
            children.append(bar->parentWidget());
        }
    }
    if (QWidget* corner = area->cornerWidget(); corner && corner->isVisible()) {
        children.append(corner);
    }
    return children;
}

int ScrollAreaAccessible::childCount() const {
    return int(shownChildren().size());
}

QAccessibleInterface* ScrollAreaAccessible::child(int index) const {
    const QWidgetList children = shownChildren();
    return index >= 0 && index < children.size() ? QAccessible::queryAccessibleInterface(children.at(index))
                                                 : nullptr;
}

int ScrollAreaAccessible::indexOfChild(const QAccessibleInterface* child) const {
    if (!child || !child->object() || !child->object()->isWidgetType()) {
        return -1;
    }
    // A widget not listed now gives -1; so does a bar itself, since its container stands in the
    // list.
    return int(shownChildren().indexOf(static_cast<QWidget*>(child->object())));
}
