#pragma once

#include <QKeyCombination>
#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>
#include <vector>

class QKeyEvent;
class QWidget;

// The one application-wide key filter for keys outside the menus. A shown full-screen view is asked
// first, then the active main window; each key acts once, in one window. A key that a menu action's
// shortcut takes is left to the action. Main thread.
class KeyDispatcher : public QObject {
    Q_OBJECT
public:
    // True when the key was handled.
    using Handler = std::function<bool(QKeyCombination key)>;
    enum class Scope { fullScreenView, window };

    // Installs itself on the application on first use.
    static KeyDispatcher& shared();

    // The handler lives as long as `owner`. A window handler answers while `owner`'s window is the
    // active window; a full-screen handler while `owner` is visible.
    void registerHandler(Scope scope, QWidget* owner, Handler handler);

    // Where typed text goes: line and text edits, spin boxes, editable combo boxes.
    static bool isTextInput(const QWidget* widget);
    // A control that Space itself activates or opens: buttons, check boxes, combo boxes.
    static bool spaceActivates(const QWidget* widget);
    // Space for the window: a focused widget that neither types it nor is activated by it.
    static bool spaceIsFree();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Entry {
        Scope scope;
        QPointer<QWidget> owner;
        Handler handler;
    };

    KeyDispatcher();
    bool dispatch(QKeyCombination key);
    static bool actionTakes(QKeyCombination key);
    // Ctrl with an arrow moves by word or line in a text input, before any shortcut has it.
    static bool textInputKeeps(QKeyCombination key);

    std::vector<Entry> entries_;
    // A key handled at its shortcut-override stage; its key press (and a second override before
    // it) is swallowed.
    std::optional<QKeyCombination> swallowPress_;
};
