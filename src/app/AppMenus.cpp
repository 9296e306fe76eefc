#include "app/AppMenus.h"

#include "playlists/UndoRedoManager.h"

#include <QAction>
#include <QApplication>
#include <QMainWindow>
#include <QMenuBar>
#include <QUndoStack>
#include <QWidget>

AppMenus::AppMenus(Commands commands, QObject* parent, QUndoStack* undoStack) : QObject(parent) {
    QUndoStack& stack = undoStack ? *undoStack : UndoRedoManager::shared().undoStack();
    undo_ = stack.createUndoAction(this, QStringLiteral("Undo"));
    undo_->setShortcut(QKeySequence::Undo);
    redo_ = stack.createRedoAction(this, QStringLiteral("Redo"));
    redo_->setShortcut(QKeySequence::Redo);
    newWindow_ =
        makeAction(QStringLiteral("New Window"), QKeySequence(Qt::CTRL | Qt::Key_N), commands.newWindow);
    closeWindow_ =
        makeAction(QStringLiteral("Close Window"), QKeySequence(Qt::CTRL | Qt::Key_W), commands.closeWindow);
    quit_ = makeAction(QStringLiteral("Quit"), QKeySequence(Qt::CTRL | Qt::Key_Q), commands.quit);
    quit_->setMenuRole(QAction::QuitRole);
    cut_ = makeAction(QStringLiteral("Cut"), QKeySequence::Cut, [] { sendToFocusedWidget("cut"); });
    copy_ = makeAction(QStringLiteral("Copy"), QKeySequence::Copy, [] { sendToFocusedWidget("copy"); });
    paste_ = makeAction(QStringLiteral("Paste"), QKeySequence::Paste, [] { sendToFocusedWidget("paste"); });
    selectAll_ = makeAction(QStringLiteral("Select All"), QKeySequence::SelectAll,
                            [] { sendToFocusedWidget("selectAll"); });
    settings_ = makeAction(QStringLiteral("Settings…"), QKeySequence(Qt::CTRL | Qt::Key_Comma),
                           commands.showSettings);
    settings_->setMenuRole(QAction::PreferencesRole);
}

QAction* AppMenus::makeAction(const QString& title, const QKeySequence& key, std::function<void()> run) {
    auto* action = new QAction(title, this);
    action->setShortcut(key);
    connect(action, &QAction::triggered, this, [run = std::move(run)] {
        if (run) {
            run();
        }
    });
    return action;
}

void AppMenus::install(QMainWindow* window) const {
    QMenuBar* bar = window->menuBar();
    QMenu* file = bar->addMenu(QStringLiteral("&File"));
    file->addAction(newWindow_);
    file->addAction(closeWindow_);
    file->addSeparator();
    file->addAction(quit_);
    QMenu* edit = bar->addMenu(QStringLiteral("&Edit"));
    edit->addAction(undo_);
    edit->addAction(redo_);
    edit->addSeparator();
    edit->addAction(cut_);
    edit->addAction(copy_);
    edit->addAction(paste_);
    edit->addSeparator();
    edit->addAction(selectAll_);
    edit->addSeparator();
    edit->addAction(settings_);
}

bool AppMenus::sendToFocusedWidget(const char* command) {
    QWidget* focused = QApplication::focusWidget();
    return focused && QMetaObject::invokeMethod(focused, command);
}
