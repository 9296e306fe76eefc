#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>

// A window's keyboard regions (sidebar, toolbar, page …), each one or more container widgets, in
// the order Tab visits them. Pages are built when first shown, so the window's own focus chain runs
// in the order widgets were made; Tab and F6 follow the regions instead. Within a region the focus
// chain's order holds. Main thread.
class FocusRegions {
public:
    using Region = QList<QPointer<QWidget>>;

    void setRegions(QList<Region> regions) { regions_ = std::move(regions); }
    int count() const { return int(regions_.size()); }

    // The widgets Tab stops at, in order: shown, enabled, taking focus by Tab.
    QList<QWidget*> tabStops() const;
    QList<QWidget*> tabStops(int region) const;
    // The region holding `widget`, -1 for none.
    int regionOf(const QWidget* widget) const;

    // Moves the focus to the stop after (or before) the focused widget, round the window. False when
    // there is no stop at all.
    bool focusNext(bool forward) const;
    // Moves the focus to the next region (among `cycle`) that has a stop: to the widget focused last
    // there, or its first stop. False when none has one.
    bool focusNextRegion(const QList<int>& cycle, bool forward);

    // Gives `widget` the keyboard focus and scrolls every scroll area around it to show it.
    static void focus(QWidget* widget, Qt::FocusReason reason);

private:
    static bool isTabStop(const QWidget* widget);
    QList<QWidget*> stopsIn(const Region& region, QWidget* window) const;
    QWidget* window() const;

    QList<Region> regions_;
    // The widget focused last in each region, for F6's return to it.
    mutable QList<QPointer<QWidget>> lastFocused_;
};
