#pragma once

#include <QString>

class QWindow;

// Raising the window when a later launch asks for it. Desktops refuse to move the focus to a window
// on their own; the launch carries a token from the desktop (Wayland's xdg-activation token, or the
// X11 startup id) that lets the running program take the focus in its place.
namespace WindowActivation {

// This process's token, from XDG_ACTIVATION_TOKEN or DESKTOP_STARTUP_ID. Read it before the
// application object exists: the X11 plug-in takes the startup id for its own first window.
QString tokenOfThisLaunch();

// Raises `window` and asks for the focus with `token` (may be empty: the desktop then decides,
// mostly by marking the window as wanting attention).
void activate(QWindow* window, const QString& token);

} // namespace WindowActivation
