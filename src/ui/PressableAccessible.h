#pragma once

#include <QAccessibleWidget>

#include <functional>

// A widget that acts on a click without being a button (a result row), read as `role` with one
// action, Press, that does what the click does.
class PressableAccessible : public QAccessibleWidget {
public:
    PressableAccessible(QWidget* widget, QAccessible::Role role, std::function<void()> press);

    // The item is selectable, and selected while `selected` says so.
    void setSelectedQuery(std::function<bool()> selected) { selected_ = std::move(selected); }

    QAccessible::State state() const override;
    QStringList actionNames() const override;
    void doAction(const QString& actionName) override;

private:
    std::function<void()> press_;
    std::function<bool()> selected_;
};
