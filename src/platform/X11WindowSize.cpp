/*
 * Asks the X server for a window's geometry in one blocking round trip and gives back its width
 * and height.
 */
#include "platform/X11WindowSize.h"

#include <QGuiApplication>

#include <xcb/xcb.h>

#include <cstdlib>

QSize X11WindowSize::of(std::uintptr_t window) {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !window) {
        return {};
    }
    xcb_connection_t* connection = x11->connection();
    xcb_get_geometry_reply_t* reply =
        xcb_get_geometry_reply(connection, xcb_get_geometry(connection, xcb_drawable_t(window)), nullptr);
    // A null reply means failure, and free accepts it too.
    const QSize size = reply ? QSize(reply->width, reply->height) : QSize();
    std::free(reply);
    return size;
}
