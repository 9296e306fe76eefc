#pragma once

#include <QAccessible>
#include <QList>
#include <QString>
#include <QStringList>

class QObject;

// The accessibility tree as a screen reader reads it (the one the AT-SPI bridge exports), for
// widget tests on the offscreen platform.
namespace AccessibleTree {

// Every interface under `root`, depth first, `root` first.
QList<QAccessibleInterface*> descendants(QAccessibleInterface* root);
QList<QAccessibleInterface*> descendants(QObject* root);
QList<QAccessibleInterface*> children(QAccessibleInterface* parent);

// The controls (buttons, sliders, fields, lists and their items, tables …) on screen under `root`
// that have no name, one line each: role, description, the object's name. A table's cells are its
// data, blank where a field is, and not counted.
QStringList unnamedControls(QObject* root);
// The controls on screen under `root`, named or not.
int shownControlCount(QObject* root);

// The first interface under `root` of this role whose name matches exactly; null for none.
QAccessibleInterface* find(QObject* root, QAccessible::Role role, const QString& name);
QStringList names(const QList<QAccessibleInterface*>& interfaces, QAccessible::Role role);
void doAction(QAccessibleInterface* iface, const QString& action);

// What a screen reader walking the windows asks of each node, asked of the windows' nodes and of
// every other interface the toolkit keeps, the child past each count included (as a reader asks
// that counted before a child went); how many were valid. A node that reads a widget or a row
// already gone shows under the sanitizer.
int askEveryInterface();

} // namespace AccessibleTree
