/*
 * Creates main windows, keeps them as guarded pointers in order of creation and calls `quit_` when
 * the last one closes. A window leaves the list through its closed signal, or through destroyed if
 * it is deleted without closing; that second path does not quit.
 */
#include "app/MainWindowList.h"

#include "app/MainWindow.h"

#include <QApplication>

MainWindowList::MainWindowList(AppServices services, std::function<void()> quit, Setup setup, QObject* parent)
    : QObject(parent), services_(std::move(services)), quit_(std::move(quit)), setup_(std::move(setup)) {
    // The list decides when the program ends, so a settings or player window left open does not
    // keep it running.
    QApplication::setQuitOnLastWindowClosed(false);
}

MainWindowList::~MainWindowList() {
    // The list is emptied first: each delete fires the destroyed handler, which would otherwise
    // change the list under this loop.
    for (const QPointer<MainWindow>& window : std::exchange(windows_, {})) {
        delete window.data();
    }
}

MainWindow* MainWindowList::newWindow() {
    auto* window = new MainWindow(services_);
    window->setAttribute(Qt::WA_DeleteOnClose);
    connect(window, &MainWindow::activated, this, [this](MainWindow* w) { lastActive_ = w; });
    connect(window, &MainWindow::closed, this, &MainWindowList::forget);
    connect(window, &QObject::destroyed, this, [this] { windows_.removeAll(nullptr); });
    if (setup_) {
        setup_(window);
    }
    windows_.append(window);
    return window;
}

QList<MainWindow*> MainWindowList::windows() const {
    QList<MainWindow*> result;
    for (const QPointer<MainWindow>& window : windows_) {
        if (window) {
            result.append(window);
        }
    }
    return result;
}

MainWindow* MainWindowList::active() const {
    const QList<MainWindow*> all = windows();
    for (MainWindow* window : all) {
        if (window->isActiveWindow()) {
            return window;
        }
    }
    // A closed window stays non-null in lastActive_ until its deferred deletion, so it counts only
    // while still listed.
    if (lastActive_ && all.contains(lastActive_.data())) {
        return lastActive_;
    }
    return all.isEmpty() ? nullptr : all.last();
}

void MainWindowList::closeActive() {
    if (MainWindow* window = active()) {
        window->close();
    }
}

void MainWindowList::forget(MainWindow* window) {
    windows_.removeAll(window);
    // Null entries go too, so that only live windows hold off the quit.
    windows_.removeAll(nullptr);
    if (windows_.isEmpty() && quit_) {
        quit_();
    }
}
