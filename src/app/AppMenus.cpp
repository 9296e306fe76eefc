/*
 * Builds one set of actions and hangs the same objects in the menu bar of each window passed to
 * install(). The constructor makes them all up front: undo and redo come from the undo stack, and
 * makeAction() ties the other titles and keys to callbacks. Player items call a
 * PlaybackMenuCommands object, clipboard items call a method by name on the focused widget, and
 * window and panel items run what the caller supplied. The actions are children of this object, so
 * the menus lose them when it is destroyed.
 */
#include "app/AppMenus.h"

#include "app/PlaybackMenuCommands.h"
#include "app/ScriptsMenu.h"
#include "playlists/UndoRedoManager.h"

#include <QAction>
#include <QApplication>
#include <QMainWindow>
#include <QMenuBar>
#include <QUndoStack>
#include <QWidget>

// The shared undo manager is touched only when no stack is passed. The stack creates both actions
// itself and Qt keeps their text and enabled state in step with it, which is why they bypass
// makeAction().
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
    // The role matters on macOS, where Qt moves such an item to the application menu. Elsewhere it
    // stays under File.
    quit_->setMenuRole(QAction::QuitRole);
    // Quits from every window of the program, the settings and the script console too.
    quit_->setShortcutContext(Qt::ApplicationShortcut);
    cut_ = makeAction(QStringLiteral("Cut"), QKeySequence::Cut, [] { sendToFocusedWidget("cut"); });
    copy_ = makeAction(QStringLiteral("Copy"), QKeySequence::Copy, [] { sendToFocusedWidget("copy"); });
    paste_ = makeAction(QStringLiteral("Paste"), QKeySequence::Paste, [] { sendToFocusedWidget("paste"); });
    selectAll_ = makeAction(QStringLiteral("Select All"), QKeySequence::SelectAll,
                            [] { sendToFocusedWidget("selectAll"); });
    settings_ = makeAction(QStringLiteral("Settings…"), QKeySequence(Qt::CTRL | Qt::Key_Comma),
                           commands.showSettings);
    settings_->setMenuRole(QAction::PreferencesRole);
    // The calls above copied single callbacks out of `commands` and moved nothing, so it is still
    // whole here.
    makePlaybackActions(commands);
    scripts_ = new ScriptsMenu(commands.scripts, commands.toggleScriptConsole, this);
}

AppMenus::~AppMenus() = default;

void AppMenus::makePlaybackActions(const Commands& commands) {
    playback_ = new PlaybackMenuCommands(commands.player, this);
    // The lambdas below capture this pointer by value, so the object has to exist before the
    // actions that call it.
    PlaybackMenuCommands* playback = playback_;
    playPause_ = makeAction(QStringLiteral("Play/Pause"), QKeySequence(Qt::CTRL | Qt::Key_P),
                            [playback] { playback->togglePlayPause(); });
    nextTrack_ = makeAction(QStringLiteral("Next Track"), QKeySequence(Qt::CTRL | Qt::Key_Right),
                            [playback] { playback->next(); });
    previousTrack_ = makeAction(QStringLiteral("Previous Track"), QKeySequence(Qt::CTRL | Qt::Key_Left),
                                [playback] { playback->previous(); });
    volumeUp_ = makeAction(QStringLiteral("Volume Up"), QKeySequence(Qt::CTRL | Qt::Key_Up),
                           [playback] { playback->changeVolume(PlaybackMenuCommands::volumeStep); });
    volumeDown_ = makeAction(QStringLiteral("Volume Down"), QKeySequence(Qt::CTRL | Qt::Key_Down),
                             [playback] { playback->changeVolume(-PlaybackMenuCommands::volumeStep); });
    toggleQueue_ = makeAction(QStringLiteral("Toggle Queue"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_U),
                              [] { PlaybackMenuCommands::toggleQueue(); });
    miniPlayer_ = makeAction(QStringLiteral("Mini Player"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_M),
                             commands.toggleMiniPlayer);
    audioEffects_ = makeAction(QStringLiteral("Audio Effects"),
                               QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_E), commands.toggleAudioEffects);
    immersive_ = makeAction(QStringLiteral("Immersive Mode"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F),
                            commands.toggleImmersive);
    // playbackActions() reads the members, so this loop has to follow the last assignment above.
    // An action added to that list gets the application-wide key here.
    for (QAction* action : playbackActions()) {
        action->setShortcutContext(Qt::ApplicationShortcut);
    }
}

QList<QAction*> AppMenus::playbackActions() const {
    // Besides giving the menu order, this list decides which actions get application-wide keys. A
    // member listed here must be assigned before the loop at the end of makePlaybackActions()
    // reads it.
    return {playPause_,   nextTrack_,  previousTrack_, volumeUp_, volumeDown_,
            toggleQueue_, miniPlayer_, audioEffects_,  immersive_};
}

QAction* AppMenus::makeAction(const QString& title, const QKeySequence& key, std::function<void()> run) {
    auto* action = new QAction(title, this);
    action->setShortcut(key);
    connect(action, &QAction::triggered, this, [run = std::move(run)] {
        // Tested when the action fires, because calling an empty std::function throws. An item
        // whose command was left unset stays enabled and does nothing.
        if (run) {
            run();
        }
    });
    return action;
}

// This appends and clears nothing, so a second call for the same window would give it File, Edit
// and Playback twice. The menus belong to the window's bar, while one action may sit in the menus
// of several windows.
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
    QMenu* playback = bar->addMenu(QStringLiteral("&Playback"));
    playback->addAction(playPause_);
    playback->addSeparator();
    playback->addAction(nextTrack_);
    playback->addAction(previousTrack_);
    playback->addSeparator();
    playback->addAction(volumeUp_);
    playback->addAction(volumeDown_);
    playback->addSeparator();
    playback->addAction(toggleQueue_);
    playback->addSeparator();
    playback->addAction(miniPlayer_);
    playback->addAction(audioEffects_);
    playback->addAction(immersive_);
    scripts_->install(bar);
}

bool AppMenus::sendToFocusedWidget(const char* command) {
    QWidget* focused = QApplication::focusWidget();
    // The method is looked up by name at run time, so a widget takes part by having a slot or
    // invokable method of that name without arguments. With no focused widget the && stops before
    // the call.
    return focused && QMetaObject::invokeMethod(focused, command);
}
