#pragma once

#include <QObject>

#include <functional>

class QAction;
class QMainWindow;

// One set of menu actions shared by every main window: File (new and close window, quit) and Edit
// (the clipboard commands on the focused widget, and the settings window). Each window gets its own
// menu bar over the same actions. Items are never disabled.
class AppMenus : public QObject {
    Q_OBJECT
public:
    struct Commands {
        std::function<void()> newWindow;
        std::function<void()> closeWindow;
        std::function<void()> quit;
        std::function<void()> showSettings;
    };

    explicit AppMenus(Commands commands, QObject* parent = nullptr);

    void install(QMainWindow* window) const;

    QAction* newWindowAction() const { return newWindow_; }
    QAction* closeWindowAction() const { return closeWindow_; }
    QAction* quitAction() const { return quit_; }
    QAction* settingsAction() const { return settings_; }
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
};
