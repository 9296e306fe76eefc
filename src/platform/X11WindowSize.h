#pragma once

#include <QSize>

#include <cstdint>

// The size of an X window of another client (an embedded plug-in UI), asked of the X server over
// the application's own connection; invalid off X11 or for a window that is gone.
namespace X11WindowSize {

QSize of(std::uintptr_t window);

} // namespace X11WindowSize
