#include "support/AccessibleTree.h"

#include <QAccessibleInterface>
#include <QObject>

namespace AccessibleTree {

namespace {

bool isControl(QAccessible::Role role) {
    switch (role) {
    case QAccessible::Button:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::Slider:
    case QAccessible::SpinBox:
    case QAccessible::ComboBox:
    case QAccessible::EditableText:
    case QAccessible::ListItem:
    case QAccessible::TreeItem:
    case QAccessible::PageTab:
    case QAccessible::Link:
    case QAccessible::MenuItem:
    case QAccessible::ButtonMenu:
    case QAccessible::ButtonDropDown:
    case QAccessible::List:
    case QAccessible::Table:
    case QAccessible::Tree:
        return true;
    default:
        return false;
    }
}

bool isShownControl(QAccessibleInterface* iface) {
    const QAccessible::State state = iface->state();
    const bool editable = iface->role() == QAccessible::EditableText ||
                          (iface->role() == QAccessible::StaticText && state.editable);
    return (isControl(iface->role()) || editable) && !state.invisible && !state.offscreen;
}

} // namespace

QList<QAccessibleInterface*> children(QAccessibleInterface* parent) {
    QList<QAccessibleInterface*> out;
    for (int i = 0; parent && i < parent->childCount(); ++i) {
        if (QAccessibleInterface* child = parent->child(i); child && child->isValid()) {
            out.append(child);
        }
    }
    return out;
}

QList<QAccessibleInterface*> descendants(QAccessibleInterface* root) {
    QList<QAccessibleInterface*> out;
    if (!root) {
        return out;
    }
    out.append(root);
    for (QAccessibleInterface* child : children(root)) {
        out += descendants(child);
    }
    return out;
}

QList<QAccessibleInterface*> descendants(QObject* root) {
    return descendants(QAccessible::queryAccessibleInterface(root));
}

QStringList unnamedControls(QObject* root) {
    QStringList out;
    for (QAccessibleInterface* iface : descendants(root)) {
        if (isShownControl(iface) && iface->text(QAccessible::Name).trimmed().isEmpty()) {
            const QObject* object = iface->object();
            out << QStringLiteral("role %1 desc '%2' object '%3'")
                       .arg(int(iface->role()))
                       .arg(iface->text(QAccessible::Description),
                            object ? object->objectName() + "/" + object->metaObject()->className() : "-");
        }
    }
    return out;
}

int shownControlCount(QObject* root) {
    int count = 0;
    for (QAccessibleInterface* iface : descendants(root)) {
        count += isShownControl(iface) ? 1 : 0;
    }
    return count;
}

QAccessibleInterface* find(QObject* root, QAccessible::Role role, const QString& name) {
    for (QAccessibleInterface* iface : descendants(root)) {
        if (iface->role() == role && iface->text(QAccessible::Name) == name) {
            return iface;
        }
    }
    return nullptr;
}

QStringList names(const QList<QAccessibleInterface*>& interfaces, QAccessible::Role role) {
    QStringList out;
    for (QAccessibleInterface* iface : interfaces) {
        if (iface->role() == role) {
            out << iface->text(QAccessible::Name);
        }
    }
    return out;
}

void doAction(QAccessibleInterface* iface, const QString& action) {
    if (QAccessibleActionInterface* actions = iface ? iface->actionInterface() : nullptr) {
        actions->doAction(action);
    }
}

} // namespace AccessibleTree
