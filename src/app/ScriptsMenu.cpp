#include "app/ScriptsMenu.h"

#include "scripting/ScriptCatalog.h"
#include "scripting/views/ScriptsView.h"
#include "ui/PlainText.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

ScriptsMenu::ScriptsMenu(ScriptCatalog* catalog, std::function<void()> toggleConsole, QObject* parent)
    : QObject(parent), catalog_(catalog) {
    openFolder_ = new QAction(QStringLiteral("Open Scripts Folder"), this);
    connect(openFolder_, &QAction::triggered, this, [] { ScriptsView::openScriptsFolder(); });
    console_ = new QAction(QStringLiteral("Script Console"), this);
    console_->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_J));
    // Like the Playback keys: the console window itself closes with it too.
    console_->setShortcutContext(Qt::ApplicationShortcut);
    connect(console_, &QAction::triggered, this, [toggle = std::move(toggleConsole)] {
        if (toggle) {
            toggle();
        }
    });
    if (catalog_) {
        connect(catalog_, &ScriptCatalog::scriptsChanged, this, &ScriptsMenu::rebuild);
    }
    rebuild();
}

void ScriptsMenu::install(QMenuBar* bar) {
    QMenu* menu = bar->addMenu(QStringLiteral("&Scripts"));
    menus_.append(menu);
    fill(menu);
}

// Scripts that declare an event are run by it, so the menu leaves them out.
QList<ScriptsMenu::Item> ScriptsMenu::wantedItems() const {
    QList<Item> items;
    if (!catalog_) {
        return items;
    }
    for (const ScriptMetadata& script : catalog_->scripts()) {
        if (script.isEnabled && !script.event) {
            items.append({script.id, script.name});
        }
    }
    return items;
}

void ScriptsMenu::rebuild() {
    // Most changes are a script's status, which the menu does not show.
    QList<Item> items = wantedItems();
    if (items == items_) {
        return;
    }
    items_ = std::move(items);
    for (QAction* action : std::as_const(scriptActions_)) {
        // Later: the change may come from this very action's run.
        action->deleteLater();
    }
    scriptActions_.clear();
    for (const Item& item : std::as_const(items_)) {
        auto* action = new QAction(PlainText::actionTitle(item.second), this);
        connect(action, &QAction::triggered, this, [this, id = item.first] {
            if (catalog_) {
                catalog_->runScript(id);
            }
        });
        scriptActions_.append(action);
    }
    menus_.removeAll(nullptr);
    for (const QPointer<QMenu>& menu : std::as_const(menus_)) {
        fill(menu);
    }
}

void ScriptsMenu::fill(QMenu* menu) const {
    menu->clear();
    menu->addActions(scriptActions_);
    if (!scriptActions_.isEmpty()) {
        menu->addSeparator();
    }
    menu->addAction(openFolder_);
    menu->addSeparator();
    menu->addAction(console_);
}
