#pragma once

#include "app/AppServices.h"

#include <QPointer>

#include <optional>

class ImmersiveNowPlayingView;

// Owns the one immersive window: a frameless full-screen window on the screen of the active
// window, made by `show` and let go by `close`, so each showing starts afresh. On Linux a
// full-screen window already covers the desktop's panels; nothing else is hidden. Main thread.
class ImmersiveWindowManager {
public:
    static ImmersiveWindowManager& shared();

    // The managers the window shows; the program's shared ones unless set (tests set their own).
    void setServices(AppServices services);

    void show();
    void close();
    void toggle();

    ImmersiveNowPlayingView* window() const;
    bool isVisible() const;

private:
    ImmersiveWindowManager() = default;
    AppServices services();

    std::optional<AppServices> services_;
    QPointer<ImmersiveNowPlayingView> window_;
};
