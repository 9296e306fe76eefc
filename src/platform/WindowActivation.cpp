#include "platform/WindowActivation.h"

#include <QGuiApplication>
#include <QWindow>

#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

xcb_atom_t internAtom(xcb_connection_t* connection, const char* name) {
    const xcb_intern_atom_cookie_t cookie =
        xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name);
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookie, nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

xcb_window_t rootOf(xcb_connection_t* connection, xcb_window_t window) {
    xcb_get_geometry_reply_t* reply =
        xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr);
    const xcb_window_t root = reply ? reply->root : xcb_window_t(XCB_WINDOW_NONE);
    std::free(reply);
    return root;
}

// The launch's time stamp ("…_TIME<ms>"): it tells the window manager the user asked just now.
std::uint32_t startupTime(const QByteArray& id) {
    const qsizetype at = id.lastIndexOf("_TIME");
    bool ok = false;
    const uint time = at >= 0 ? id.mid(at + 5).toUInt(&ok) : 0;
    return ok ? time : XCB_CURRENT_TIME;
}

xcb_client_message_event_t clientMessage(xcb_window_t window, xcb_atom_t type) {
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = type;
    return event;
}

// Ends the launch's startup notification (the busy cursor), which the launch itself left open when it
// handed over and exited: "remove: ID=…" in 20-byte pieces, as the startup-notification protocol sends it.
void endStartupNotification(xcb_connection_t* connection, xcb_window_t window, xcb_window_t root,
                            const QByteArray& id) {
    const QByteArray text = QByteArrayLiteral("remove: ID=") + id + '\0';
    const xcb_atom_t begin = internAtom(connection, "_NET_STARTUP_INFO_BEGIN");
    const xcb_atom_t more = internAtom(connection, "_NET_STARTUP_INFO");
    for (qsizetype offset = 0; offset < text.size(); offset += 20) {
        xcb_client_message_event_t event = clientMessage(window, offset == 0 ? begin : more);
        event.format = 8;
        std::memcpy(event.data.data8, text.constData() + offset,
                    std::min<qsizetype>(20, text.size() - offset));
        xcb_send_event(connection, 0, root, XCB_EVENT_MASK_PROPERTY_CHANGE,
                       reinterpret_cast<const char*>(&event));
    }
}

void activateOnX11(xcb_connection_t* connection, xcb_window_t window, const QByteArray& id) {
    const xcb_window_t root = rootOf(connection, window);
    if (root == XCB_WINDOW_NONE) {
        return;
    }
    // The window manager matches the window to the launch by this property.
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, internAtom(connection, "_NET_STARTUP_ID"),
                        internAtom(connection, "UTF8_STRING"), 8, static_cast<std::uint32_t>(id.size()),
                        id.constData());
    xcb_client_message_event_t event = clientMessage(window, internAtom(connection, "_NET_ACTIVE_WINDOW"));
    event.data.data32[0] = 1; // asked by an application
    event.data.data32[1] = startupTime(id);
    event.data.data32[2] = XCB_WINDOW_NONE;
    xcb_send_event(connection, 0, root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&event));
    endStartupNotification(connection, window, root, id);
    xcb_flush(connection);
}

} // namespace

namespace WindowActivation {

QString tokenOfThisLaunch() {
    const QString wayland = qEnvironmentVariable("XDG_ACTIVATION_TOKEN");
    return wayland.isEmpty() ? qEnvironmentVariable("DESKTOP_STARTUP_ID") : wayland;
}

void activate(QWindow* window, const QString& token) {
    if (!window) {
        return;
    }
    // A launch asks for the window: one the user minimised comes back too.
    if (window->windowStates() & Qt::WindowMinimized) {
        window->setWindowStates(window->windowStates() & ~Qt::WindowMinimized);
    }
    window->raise();
    const QString platform = QGuiApplication::platformName();
    if (platform == QLatin1String("xcb") && !token.isEmpty()) {
        if (auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>()) {
            activateOnX11(x11->connection(), static_cast<xcb_window_t>(window->winId()), token.toUtf8());
            return;
        }
    }
    if (platform.startsWith(QLatin1String("wayland")) && !token.isEmpty()) {
        // Qt's Wayland plug-in hands this token to the compositor with the next activation request.
        qputenv("XDG_ACTIVATION_TOKEN", token.toUtf8());
    }
    window->requestActivate();
}

} // namespace WindowActivation
