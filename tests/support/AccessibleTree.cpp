/*
 * Reads Qt's accessibility tree for widget tests in two ways. The queries flatten a subtree with
 * descendants and filter the list by role, name or visibility. askEveryInterface instead puts a
 * screen reader's questions to each node: askDown walks from the application object, ask makes the
 * calls, and meet notes the highest id seen. A sweep over the ids then reaches interfaces outside
 * that walk. highestMet and quietTables are shared by the whole process without synchronization,
 * so calls must stay on one thread.
 */
#include "support/AccessibleTree.h"

#include <QAccessibleInterface>
#include <QCoreApplication>
#include <QObject>

#include <algorithm>
#include <limits>

namespace AccessibleTree {

namespace {

// Cells are left out of this list on purpose: a table counts as one control, and its blank cells
// are not reported as unnamed.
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
    // Some text fields report the StaticText role and can be told from plain labels only by their
    // editable state.
    const bool editable = iface->role() == QAccessible::EditableText ||
                          (iface->role() == QAccessible::StaticText && state.editable);
    return (isControl(iface->role()) || editable) && !state.invisible && !state.offscreen;
}

// The toolkit numbers interfaces upwards from here, from the last one given: those the walk does
// not meet (a hidden table's cells) are found up to this far past the highest it met.
constexpr QAccessible::Id firstId = QAccessible::Id(std::numeric_limits<int>::max()) + 1;
// Counted from the highest id met, not from firstId, so the range moves along as new interfaces
// turn up.
constexpr QAccessible::Id sweepMargin = 4096;

// Kept across calls, because the toolkit goes on numbering from the last id given. A later sweep
// still starts at firstId but ends beyond whatever earlier calls met.
QAccessible::Id& highestMet() {
    static QAccessible::Id highest = firstId;
    return highest;
}

void meet(QAccessibleInterface* iface) {
    if (iface) {
        // Asking for the id also matters for interfaces met for the first time: uniqueId registers
        // them with the toolkit's cache, which is where the sweep looks them up.
        highestMet() = std::max(highestMet(), QAccessible::uniqueId(iface));
    }
}

// What a screen reader asks of one node over the desktop's bridge: role, states, extents, name,
// description, value, actions, text, each child, the parent and the index in it, relations.
void ask(QAccessibleInterface* iface) {
    if (!iface || !iface->isValid()) {
        return;
    }
    (void)iface->object();
    (void)iface->window();
    (void)iface->role();
    (void)iface->state();
    (void)iface->rect();
    (void)iface->text(QAccessible::Name);
    (void)iface->text(QAccessible::Description);
    (void)iface->text(QAccessible::Value);
    if (QAccessibleActionInterface* action = iface->actionInterface()) {
        (void)action->actionNames();
    }
    if (QAccessibleValueInterface* value = iface->valueInterface()) {
        (void)value->currentValue();
    }
    if (QAccessibleTextInterface* text = iface->textInterface()) {
        (void)text->characterCount();
    }
    // Children are only noted here, not questioned. askDown or the id sweep does that, which keeps
    // this function free of recursion.
    const int count = iface->childCount();
    for (int i = 0; i < count; ++i) {
        meet(iface->child(i));
    }
    // Past the last child: what a reader asks that counted before a child went.
    (void)iface->child(count);
    // The parent may already be gone while the child is still known, so its validity is checked
    // before it is asked for an index.
    if (QAccessibleInterface* parent = iface->parent(); parent && parent->isValid()) {
        meet(parent);
        (void)parent->indexOfChild(iface);
    }
    for (const auto& relation : iface->relations()) {
        meet(relation.first);
    }
}

// The toolkit's tables warn at every question of this kind (a cell past the count, the index of
// their viewport); here they would bury the test's own output.
QtMessageHandler quietTables = nullptr;

void dropTableWarnings(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (!message.contains(QLatin1String("QAccessibleTable::"))) {
        // Everything else goes on to the handler that was active before, which must be stored in
        // quietTables before such a message arrives.
        quietTables(type, context, message);
    }
}

void askDown(QAccessibleInterface* iface, int depth) {
    // The depth limit ends the walk if nodes name each other as children in a circle.
    if (!iface || !iface->isValid() || depth > 64) {
        return;
    }
    ask(iface);
    // Counted again after ask, since the questions themselves can change what the node reports.
    const int count = iface->childCount();
    for (int i = 0; i < count; ++i) {
        askDown(iface->child(i), depth + 1);
    }
}

} // namespace

QList<QAccessibleInterface*> children(QAccessibleInterface* parent) {
    QList<QAccessibleInterface*> out;
    for (int i = 0; parent && i < parent->childCount(); ++i) {
        // Tables can return null or an invalid child for an index within the count. Such entries
        // are dropped, so positions in the result may differ from child indexes.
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
    // The root goes in before its children, which gives the preorder that find relies on for its
    // first match. It is added without a validity check, unlike the children.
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
        // A name made only of spaces counts as missing, since a screen reader would have nothing
        // to say.
        if (isShownControl(iface) && iface->text(QAccessible::Name).trimmed().isEmpty()) {
            const QObject* object = iface->object();
            // The last argument identifies the widget by object name and class. Interfaces without
            // a QObject, such as list items, show "-" instead.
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
    // A null interface, or one without actions, is passed over silently, so a test has to check
    // the effect of the action itself.
    if (QAccessibleActionInterface* actions = iface ? iface->actionInterface() : nullptr) {
        actions->doAction(action);
    }
}

int askEveryInterface() {
    // Installed before the walk and put back after the sweep, because both ask the questions that
    // make the tables warn.
    quietTables = qInstallMessageHandler(dropTableWarnings);
    askDown(QAccessible::queryAccessibleInterface(QCoreApplication::instance()), 0);
    int valid = 0;
    // The bound is read again on each pass, since highestMet can grow inside the loop. If the
    // highest offset from firstId is 10, the sweep runs to 4106, and a valid interface at offset
    // 4000 extends it to 8096.
    for (QAccessible::Id id = firstId; id <= highestMet() + sweepMargin; ++id) {
        // Looks up an id already given out and yields null for an unused one, so gaps in the
        // numbering cost only the lookup.
        QAccessibleInterface* iface = QAccessible::accessibleInterface(id);
        if (iface && iface->isValid()) {
            ++valid;
            highestMet() = std::max(highestMet(), id);
            ask(iface);
        }
    }
    qInstallMessageHandler(quietTables);
    return valid;
}

} // namespace AccessibleTree
