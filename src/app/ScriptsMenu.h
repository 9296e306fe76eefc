#pragma once

#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QUuid>

#include <functional>

class QAction;
class QMenu;
class QMenuBar;
class ScriptCatalog;

// The Scripts menu of every main window: one item per enabled script that follows no event, which
// runs it; "Open Scripts Folder"; "Script Console" (Ctrl+Shift+J in every window). The script items
// follow the catalog at every change of its list. Without a catalog only the fixed items are there.
// Main thread.
class ScriptsMenu : public QObject {
    Q_OBJECT
public:
    ScriptsMenu(ScriptCatalog* catalog, std::function<void()> toggleConsole, QObject* parent = nullptr);

    // Adds a "Scripts" menu to the bar, kept up to date for as long as it lives.
    void install(QMenuBar* bar);

    QList<QAction*> scriptActions() const { return scriptActions_; }
    QAction* openFolderAction() const { return openFolder_; }
    QAction* consoleAction() const { return console_; }

private:
    using Item = QPair<QUuid, QString>;

    QList<Item> wantedItems() const;
    void rebuild();
    void fill(QMenu* menu) const;

    QPointer<ScriptCatalog> catalog_;
    QList<Item> items_;
    QList<QAction*> scriptActions_;
    QAction* openFolder_;
    QAction* console_;
    QList<QPointer<QMenu>> menus_;
};
