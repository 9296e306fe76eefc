#pragma once

#include <QAccessibleInterface>
#include <QPointer>
#include <QWidget>

class PaintedItemsAccessible;

// One part of a widget that paints its items itself (a tile, a heading, an index letter), as the
// accessibility tree shows it: a leaf without a widget of its own. The owner widget's interface
// says what the item is; this one only passes the questions on. Main thread.
class PaintedItemAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    PaintedItemAccessible(QWidget* owner, int item) : owner_(owner), item_(item) {}

    int item() const { return item_; }
    QWidget* owner() const { return owner_; }

    bool isValid() const override;
    QObject* object() const override { return nullptr; }
    QWindow* window() const override;
    QAccessibleInterface* parent() const override;
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* focusChild() const override { return nullptr; }
    QString text(QAccessible::Text type) const override;
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override;
    QAccessible::Role role() const override;
    QAccessible::State state() const override;
    void* interface_cast(QAccessible::InterfaceType type) override;

    QStringList actionNames() const override;
    void doAction(const QString& actionName) override;
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    PaintedItemsAccessible* source() const;

    QPointer<QWidget> owner_;
    int item_;
};
