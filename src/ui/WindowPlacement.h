#pragma once

#include <QRect>
#include <QSize>

class QWidget;

// Where a secondary window (settings, editors) opens: centred over the window it was opened from and
// kept inside the screen's free area, shrunk when the screen is smaller than the window wants.
namespace WindowPlacement {

// Room left above the content for the window manager's title bar, which is unknown before the first
// showing.
inline constexpr int titleBarAllowance = 32;

// The client rectangle for a window of `wanted` size (never below `minimum`) centred over `over`
// within `available`.
QRect centred(QSize wanted, QSize minimum, const QRect& over, const QRect& available);

// Places `window` so, over `anchor` (the screen's centre without one).
void centreOver(QWidget* window, const QWidget* anchor, QSize wanted);

} // namespace WindowPlacement
