#include "ui/PressableAccessible.h"

#include <QWidget>

PressableAccessible::PressableAccessible(QWidget* widget, QAccessible::Role role, std::function<void()> press)
    : QAccessibleWidget(widget, role), press_(std::move(press)) {}

QStringList PressableAccessible::actionNames() const {
    return {pressAction()};
}

void PressableAccessible::doAction(const QString& actionName) {
    if (actionName == pressAction() && widget()->isEnabled() && press_) {
        press_();
    }
}
