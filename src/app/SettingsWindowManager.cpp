#include "app/SettingsWindowManager.h"

#include <QWidget>

SettingsWindowManager::SettingsWindowManager() = default;
SettingsWindowManager::~SettingsWindowManager() = default;

void SettingsWindowManager::show() {
    if (!window_) {
        window_ = std::make_unique<QWidget>(nullptr, Qt::Window);
        window_->setWindowTitle(QString::fromLatin1(title));
        window_->resize(640, 480);
    }
    window_->show();
    window_->raise();
    window_->activateWindow();
}

void SettingsWindowManager::toggle() {
    if (window_ && window_->isVisible()) {
        window_->close();
        return;
    }
    show();
}
