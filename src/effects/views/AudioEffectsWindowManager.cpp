/*
 * Creates the effects window on the first showing and reuses it afterwards, so toggle only
 * switches between hiding it and showWindow. The content is chosen at that first showing: the
 * context given to the constructor, or the shared one if there was none.
 */
#include "effects/views/AudioEffectsWindowManager.h"

#include "effects/views/AudioEffectsView.h"

#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>
#include <QWidget>

AudioEffectsWindowManager& AudioEffectsWindowManager::shared() {
    // Lives as long as the process: the window is kept between showings.
    static auto* manager = new AudioEffectsWindowManager;
    return *manager;
}

AudioEffectsWindowManager::AudioEffectsWindowManager() = default;
AudioEffectsWindowManager::AudioEffectsWindowManager(AudioEffectsContext context)
    : context_(std::move(context)) {}
// Defined here, where QWidget is a complete type, as the unique_ptr needs that to delete the
// window.
AudioEffectsWindowManager::~AudioEffectsWindowManager() = default;

bool AudioEffectsWindowManager::isVisible() const {
    return window_ && window_->isVisible();
}

void AudioEffectsWindowManager::showWindow() {
    if (!window_) {
        window_ = std::make_unique<QWidget>(nullptr, Qt::Tool | Qt::WindowStaysOnTopHint);
        window_->setObjectName(QStringLiteral("AudioEffectsWindow"));
        window_->setWindowTitle(QStringLiteral("Audio Effects"));
        window_->resize(windowWidth, windowHeight);
        auto* layout = new QVBoxLayout(window_.get());
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(new AudioEffectsView(context_ ? *context_ : AudioEffectsContext::shared()));
        // With no screen the window is left where the platform puts it. Otherwise half the size is
        // taken off the centre: a centre of (960, 540) gives the corner (610, 340).
        if (QScreen* screen = QGuiApplication::primaryScreen()) {
            const QPoint centre = screen->availableGeometry().center();
            window_->move(centre.x() - windowWidth / 2, centre.y() - windowHeight / 2);
        }
    }
    window_->show();
    window_->raise();
    window_->activateWindow();
}

void AudioEffectsWindowManager::toggle() {
    // A window that was never made counts as not visible, so the hide below has a window to work
    // on.
    if (isVisible()) {
        window_->hide();
    } else {
        showWindow();
    }
}
