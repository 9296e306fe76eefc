/*
 * Works out the stops from the live focus chain at each call instead of keeping a list of them.
 * tabStops() joins the stops of the regions in their order; focusNext() steps through that list,
 * and focusNextRegion() picks a region from the given cycle after noting the focused widget of the
 * one it leaves. Containers are held as QPointer, so a deleted one reads as null and is skipped.
 */
#include "ui/FocusRegions.h"

#include <QApplication>
#include <QScrollArea>

bool FocusRegions::isTabStop(const QWidget* widget) {
    // A widget with a focus proxy is left out because setFocus() on it would go to the proxy
    // instead.
    return (widget->focusPolicy() & Qt::TabFocus) && !widget->focusProxy() && widget->isVisible() &&
           widget->isEnabled();
}

QWidget* FocusRegions::window() const {
    // The first container still alive stands for all, so the regions must share one window.
    for (const Region& region : regions_) {
        for (const QPointer<QWidget>& container : region) {
            if (container) {
                return container->window();
            }
        }
    }
    return nullptr;
}

QList<QWidget*> FocusRegions::stopsIn(const Region& region, QWidget* window) const {
    QList<QWidget*> stops;
    if (!window) {
        return stops;
    }
    // The window's chain, once round, keeping what lies in the region's containers.
    QWidget* widget = window;
    // The focus chain is a ring, so the walk ends back at the window. The break below keeps a
    // widget that lies in two containers from being listed twice.
    do {
        for (const QPointer<QWidget>& container : region) {
            if (container && container->isVisible() &&
                (widget == container || container->isAncestorOf(widget)) && isTabStop(widget)) {
                stops.append(widget);
                break;
            }
        }
        widget = widget->nextInFocusChain();
    } while (widget && widget != window);
    return stops;
}

QList<QWidget*> FocusRegions::tabStops(int region) const {
    if (region < 0 || region >= count()) {
        return {};
    }
    return stopsIn(regions_[region], window());
}

QList<QWidget*> FocusRegions::tabStops() const {
    QList<QWidget*> stops;
    QWidget* top = window();
    for (const Region& region : regions_) {
        stops += stopsIn(region, top);
    }
    return stops;
}

int FocusRegions::regionOf(const QWidget* widget) const {
    for (int i = 0; widget && i < count(); ++i) {
        for (const QPointer<QWidget>& container : regions_[i]) {
            if (container && (container == widget || container->isAncestorOf(widget))) {
                return i;
            }
        }
    }
    return -1;
}

bool FocusRegions::focusNext(bool forward) const {
    const QList<QWidget*> stops = tabStops();
    if (stops.isEmpty()) {
        return false;
    }
    QWidget* focused = QApplication::focusWidget();
    qsizetype at = stops.indexOf(focused);
    if (at < 0) {
        // Focus on something that is no stop (a region's frame, or nothing): Tab goes to the first
        // stop of its region, Shift+Tab to the last one before it.
        qsizetype before = 0;
        for (int i = 0; i < regionOf(focused); ++i) {
            before += tabStops(i).size();
        }
        // With regions of 3 and 4 stops and the focus on the second region's frame, before is 3:
        // forward starts at 2 and lands on stop 3, backward starts at 3 and lands on stop 2.
        at = forward ? before - 1 : before;
    }
    const qsizetype n = stops.size();
    // % keeps the sign of its left side in C++; adding n turns -1 into the last index.
    QWidget* target = stops[((forward ? at + 1 : at - 1) % n + n) % n];
    focus(target, forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

bool FocusRegions::focusNextRegion(const QList<int>& cycle, bool forward) {
    if (cycle.isEmpty()) {
        return false;
    }
    lastFocused_.resize(count());
    QWidget* focused = QApplication::focusWidget();
    const int current = regionOf(focused);
    if (current >= 0) {
        lastFocused_[current] = focused;
    }
    // Where the current region sits in the cycle; a region outside it counts from its place in
    // the Tab order.
    qsizetype at = cycle.indexOf(current);
    if (at < 0) {
        // This counts on an ascending cycle. For {0, 2, 4} and current region 3, forward ends with
        // at 1 and tries region 4 first; backward ends with 2 and tries region 2.
        at = forward ? -1 : cycle.size();
        for (qsizetype i = 0; i < cycle.size(); ++i) {
            if (cycle[i] < current) {
                at = forward ? i : i + 1;
            }
        }
    }
    const qsizetype n = cycle.size();
    for (qsizetype step = 1; step <= n; ++step) {
        const int region = cycle[(((forward ? at + step : at - step) % n) + n) % n];
        const QList<QWidget*> stops = tabStops(region);
        if (stops.isEmpty()) {
            continue;
        }
        QWidget* last = lastFocused_[region];
        // The remembered widget may have been hidden, disabled or deleted since; then the first
        // stop takes its place.
        focus(last && stops.contains(last) ? last : stops.first(), Qt::OtherFocusReason);
        return true;
    }
    return false;
}

void FocusRegions::focus(QWidget* widget, Qt::FocusReason reason) {
    widget->setFocus(reason);
    for (QWidget* parent = widget->parentWidget(); parent; parent = parent->parentWidget()) {
        if (auto* area = qobject_cast<QScrollArea*>(parent)) {
            area->ensureWidgetVisible(widget);
        }
    }
}
