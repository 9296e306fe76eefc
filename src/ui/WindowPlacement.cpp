#include "ui/WindowPlacement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>

QRect WindowPlacement::centred(QSize wanted, QSize minimum, const QRect& over, const QRect& available) {
    // The free area without the title bar the window manager adds above the content.
    const QRect room = available.adjusted(0, titleBarAllowance, 0, 0);
    const QSize size(std::max(minimum.width(), std::min(wanted.width(), room.width())),
                     std::max(minimum.height(), std::min(wanted.height(), room.height())));
    QRect placed(QPoint(0, 0), size);
    placed.moveCenter((over.isValid() ? over : room).center());
    // Inside the room where it fits; a window larger than the screen keeps its top-left corner on it.
    placed.moveLeft(std::max(room.left(), std::min(placed.left(), room.right() + 1 - size.width())));
    placed.moveTop(std::max(room.top(), std::min(placed.top(), room.bottom() + 1 - size.height())));
    return placed;
}

void WindowPlacement::centreOver(QWidget* window, const QWidget* anchor, QSize wanted) {
    QScreen* screen = anchor && anchor->screen() ? anchor->screen() : QGuiApplication::primaryScreen();
    if (!screen) {
        window->resize(wanted);
        return;
    }
    const QRect over = anchor ? anchor->frameGeometry() : QRect();
    const QRect client = centred(wanted, window->minimumSize(), over, screen->availableGeometry());
    window->resize(client.size());
    // A top level's move places its frame: the title bar goes above the client area.
    window->move(client.left(), client.top() - titleBarAllowance);
}
