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

    std::vector<Entry> entries_;
    // A key handled at its shortcut-override stage; its key press is swallowed.
    std::optional<QKeyCombination> swallowPress_;
};
