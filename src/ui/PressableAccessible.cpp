/*
 * Exposes a widget to assistive tools as something with one action, which runs the press_
 * callback.
 */
#include "ui/PressableAccessible.h"

#include <QWidget>

PressableAccessible::PressableAccessible(QWidget* widget, QAccessible::Role role, std::function<void()> press)
    : QAccessibleWidget(widget, role), press_(std::move(press)) {}

QAccessible::State PressableAccessible::state() const {
    QAccessible::State state = QAccessibleWidget::state();
    // Without a selected_ callback the widget isn't reported as selectable at all.
    if (selected_) {
        state.selectable = true;
        state.selected = selected_();
    }
    return state;
}

QStringList PressableAccessible::actionNames() const {
    return {pressAction()};
}

void PressableAccessible::doAction(const QString& actionName) {
    // Other action names, a disabled widget or an empty callback do nothing.
    if (actionName == pressAction() && widget()->isEnabled() && press_) {
        press_();
    }
}
