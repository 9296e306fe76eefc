/*
 * Makes the console window on the first show and afterwards hides and shows that same widget. A
 * posted toggle is queued to this object's thread, where toggle picks hide or show by isVisible;
 * show makes the window when there is none yet.
 */
#include "scripting/views/ScriptConsoleWindowManager.h"

#include "scripting/ScriptConsoleManager.h"
#include "scripting/views/ScriptConsoleView.h"
#include "shared/NotificationCenter.h"
#include "shared/Notifications.h"

#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>
#include <QWidget>

ScriptConsoleWindowManager& ScriptConsoleWindowManager::shared() {
    // Lives as long as the process: the window is kept between showings.
    static auto* manager = new ScriptConsoleWindowManager(ScriptConsoleManager::shared());
    return *manager;
}

ScriptConsoleWindowManager::ScriptConsoleWindowManager(ScriptConsoleManager& console, QObject* parent)
    : QObject(parent), console_(console) {
    NotificationCenter::defaultCenter().addObserver(
        this, Notifications::scriptConsoleToggle, [this](const Notification&) {
            // Queued on this object, which lives on the main thread: a manager gone meanwhile gets nothing.
            QMetaObject::invokeMethod(this, [this] { toggle(); }, Qt::QueuedConnection);
        });
}

ScriptConsoleWindowManager::~ScriptConsoleWindowManager() {
    // The observer's lambda holds a bare this, so it must be unregistered before the object goes.
    NotificationCenter::defaultCenter().removeObservers(this);
}

bool ScriptConsoleWindowManager::isVisible() const {
    return window_ && window_->isVisible();
}

void ScriptConsoleWindowManager::makeWindow() {
    window_ = std::make_unique<QWidget>(nullptr, Qt::Tool | Qt::WindowStaysOnTopHint);
    window_->setObjectName(QStringLiteral("ScriptConsoleWindow"));
    window_->setWindowTitle(QStringLiteral("Script Console"));
    auto* layout = new QVBoxLayout(window_.get());
    layout->setContentsMargins(0, 0, 0, 0);
    view_ = new ScriptConsoleView(console_, window_.get());
    layout->addWidget(view_);
    QRect frame(0, 0, windowWidth, windowHeight);
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        // For a free area of 1920 x 1040 at 0,0, bottomRight is (1919, 1039); less 20 it is (1899,
        // 1019), so the 600 x 400 frame starts at (1300, 620).
        const QRect free = screen->availableGeometry();
        // The content's corner: the title bar, when there is one, sits above it.
        frame.moveBottomRight(free.bottomRight() - QPoint(screenInset, screenInset));
    }
    // Without a screen the frame stays at 0,0.
    window_->setGeometry(frame);
}

void ScriptConsoleWindowManager::show() {
    if (!window_) {
        makeWindow();
    }
    window_->show();
    window_->raise();
    window_->activateWindow();
}

void ScriptConsoleWindowManager::toggle() {
    // A window that is minimised or covered still counts as visible in Qt, so the toggle hides it.
    if (isVisible()) {
        window_->hide();
    } else {
        show();
    }
}
