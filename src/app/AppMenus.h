#pragma once

#include <QObject>

#include <functional>

class PlaybackMenuCommands;
class PlayerManager;
class QAction;
class QMainWindow;
class QUndoStack;
class ScriptCatalog;
class ScriptsMenu;

// One set of menu actions shared by every main window: File (new and close window, quit), Edit
// (undo and redo of playlist edits, the clipboard commands on the focused widget, and the settings
// window), Playback and Scripts. Each window gets its own menu bar over the same actions. Only Undo and Redo
// are ever disabled: they follow the undo stack, named after the edit they would undo or redo. The
// Playback keys and Quit work in every window of the program (the mini player's too), as one binding each.
class AppMenus : public QObject {
    Q_OBJECT
public:
    struct Commands {
        std::function<void()> newWindow;
        std::function<void()> closeWindow;
        std::function<void()> quit;
        std::function<void()> showSettings;
        // Playback: none makes the player items do nothing.
        PlayerManager* player = nullptr;
        std::function<void()> toggleMiniPlayer;
        std::function<void()> toggleImmersive;
        std::function<void()> toggleAudioEffects;
        // Scripts: none leaves the menu its fixed items.
        ScriptCatalog* scripts = nullptr;
        std::function<void()> toggleScriptConsole;
    };

    // Undo and Redo act on `undoStack`, the shared playlist undo stack when none is given.
    explicit AppMenus(Commands commands, QObject* parent = nullptr, QUndoStack* undoStack = nullptr);
    ~AppMenus() override;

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
    // The Playback menu, top to bottom, without its separators.
    QList<QAction*> playbackActions() const;
    QAction* miniPlayerAction() const { return miniPlayer_; }
    QAction* immersiveAction() const { return immersive_; }
    QAction* audioEffectsAction() const { return audioEffects_; }
    PlaybackMenuCommands& playback() const { return *playback_; }
    ScriptsMenu& scripts() const { return *scripts_; }

    // Runs a clipboard command ("cut", "copy", "paste", "selectAll") on the focused widget, when it
    // has one; false otherwise.
    static bool sendToFocusedWidget(const char* command);

private:
    QAction* makeAction(const QString& title, const QKeySequence& key, std::function<void()> run);
    void makePlaybackActions(const Commands& commands);

    QAction* newWindow_;
    QAction* closeWindow_;
    QAction* quit_;
    QAction* cut_;
    QAction* copy_;
    QAction* paste_;
    QAction* selectAll_;
    QAction* settings_;
    PlaybackMenuCommands* playback_;
    QAction* playPause_;
    QAction* nextTrack_;
    QAction* previousTrack_;
    QAction* volumeUp_;
    QAction* volumeDown_;
    QAction* toggleQueue_;
    QAction* miniPlayer_;
    QAction* audioEffects_;
    QAction* immersive_;
    QAction* undo_;
    QAction* redo_;
    ScriptsMenu* scripts_;
};
