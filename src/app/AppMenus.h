#pragma once

#include <QObject>

#include <functional>

class QAction;
class QMainWindow;
class QUndoStack;

// One set of menu actions shared by every main window: File (new and close window, quit) and Edit
// (undo and redo of playlist edits, the clipboard commands on the focused widget, and the settings
// window). Each window gets its own menu bar over the same actions. Only Undo and Redo are ever
// disabled: they follow the undo stack, named after the edit they would undo or redo.
class AppMenus : public QObject {
    Q_OBJECT
public:
    struct Commands {
        std::function<void()> newWindow;
        std::function<void()> closeWindow;
        std::function<void()> quit;
        std::function<void()> showSettings;
    };

    // Undo and Redo act on `undoStack`, the shared playlist undo stack when none is given.
    explicit AppMenus(Commands commands, QObject* parent = nullptr, QUndoStack* undoStack = nullptr);

    void install(QMainWindow* window) const;

    QAction* newWindowAction() const { return newWindow_; }
    QAction* closeWindowAction() const { return closeWindow_; }
    QAction* quitAction() const { return quit_; }
    QAction* settingsAction() const { return settings_; }
    QAction* undoAction() const { return undo_; }
    QAction* redoAction() const { return redo_; }
    QAction* cutAction() const { return cut_; }
    QAction* copyAction() const { return copy_; }
    QAction* pasteAction() const { return paste_; }
    QAction* selectAllAction() const { return selectAll_; }

    // Runs a clipboard command ("cut", "copy", "paste", "selectAll") on the focused widget, when it
    // has one; false otherwise.
    static bool sendToFocusedWidget(const char* command);

private:
    QAction* makeAction(const QString& title, const QKeySequence& key, std::function<void()> run);

    QAction* newWindow_;
    QAction* closeWindow_;
    QAction* quit_;
    QAction* cut_;
    QAction* copy_;
    QAction* paste_;
    QAction* selectAll_;
    QAction* settings_;
    QAction* undo_;
    QAction* redo_;
};
