/*
 * Opens and closes the full-screen player through one process-wide object. `show` builds a
 * parentless view and hands it a callback into `close`, so the view and outside callers end it by
 * the same path. A null guarded pointer means the next `show` builds a new view.
 */
#include "views/player/ImmersiveWindowManager.h"

#include "views/player/ImmersiveNowPlayingView.h"

#include <QApplication>
#include <QScreen>
#include <QWindow>

ImmersiveWindowManager& ImmersiveWindowManager::shared() {
    static ImmersiveWindowManager manager;
    return manager;
}

void ImmersiveWindowManager::setServices(AppServices services) {
    services_ = std::move(services);
}

AppServices ImmersiveWindowManager::services() {
    // The fallback is fetched on first use and then kept; a later `setServices` affects only the
    // next view built.
    if (!services_) {
        services_ = AppServices::shared();
    }
    return *services_;
}

ImmersiveNowPlayingView* ImmersiveWindowManager::window() const {
    return window_.data();
}

bool ImmersiveWindowManager::isVisible() const {
    return window_ && window_->isVisible();
}

void ImmersiveWindowManager::show() {
    if (window_) {
        window_->show();
        window_->raise();
        window_->activateWindow();
        return;
    }
    QWidget* active = QApplication::activeWindow();
    QScreen* screen = active ? active->screen() : QGuiApplication::primaryScreen();
    if (!screen) {
        return;
    }
    auto* view = new ImmersiveNowPlayingView(services(), [this] { close(); });
    view->setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    view->setWindowTitle(QStringLiteral("Velmora"));
    view->setGeometry(screen->geometry());
    view->winId(); // the native window exists, so it can be put on the chosen screen
    if (QWindow* handle = view->windowHandle()) {
        handle->setScreen(screen);
    }
    view->showFullScreen();
    view->raise();
    view->activateWindow();
    window_ = view;
}

void ImmersiveWindowManager::close() {
    if (!window_) {
        return;
    }
    ImmersiveNowPlayingView* view = window_;
    // Cleared before hiding, so a nested `close` returns at once and a `show` before the deferred
    // delete builds a new view.
    window_ = nullptr;
    view->hide();
    // The close may come from the view's own key handler or button: it goes once they return.
    view->deleteLater();
}

void ImmersiveWindowManager::toggle() {
    // A view that exists but is hidden goes to `show`, which brings the same one back.
    if (isVisible()) {
        close();
    } else {
        show();
    }
}
