#pragma once

#include <QAccessibleWidget>

#include <functional>

// A widget that acts on a click without being a button (a result row), read as `role` with one
// action, Press, that does what the click does.
class PressableAccessible : public QAccessibleWidget {
public:
    PressableAccessible(QWidget* widget, QAccessible::Role role, std::function<void()> press);

    QStringList actionNames() const override;
    void doAction(const QString& actionName) override;

private:
    std::function<void()> press_;
};
