/*
 * Creates a single floating window on demand and afterwards only shows and hides it. toggle() and
 * showMiniPlayer() both end in makeWindow() when no window exists yet. Until then window(), view()
 * and closeButton() return null.
 */
#include "views/player/MiniPlayerWindowManager.h"

#include "ui/AccessibleFactory.h"
#include "ui/Symbols.h"
#include "ui/Theme.h"
#include "views/player/ImmersiveNowPlayingView.h"
#include "views/player/MiniPlayerView.h"

#include <QGuiApplication>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidget>

MiniPlayerWindowManager& MiniPlayerWindowManager::shared() {
    // Lives as long as the process: the window is kept between showings.
    static auto* manager = new MiniPlayerWindowManager;
    return *manager;
}

MiniPlayerWindowManager::MiniPlayerWindowManager(std::optional<AppServices> services)
    : services_(std::move(services)) {}

// Defined here, where QWidget is a complete type, as the unique_ptr needs for deleting it.
MiniPlayerWindowManager::~MiniPlayerWindowManager() = default;

bool MiniPlayerWindowManager::isVisible() const {
    return window_ && window_->isVisible();
}

void MiniPlayerWindowManager::makeWindow() {
    // Services given to the constructor win; otherwise the shared ones are fetched at the first
    // showing, not at construction.
    if (!services_) {
        services_ = AppServices::shared();
    }
    AccessibleFactory::install(); // read as a window, not a filler
    window_ = std::make_unique<QWidget>(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    window_->setObjectName(QStringLiteral("MiniPlayerWindow"));
    window_->setWindowTitle(QStringLiteral("Mini Player"));
    window_->setAttribute(Qt::WA_ShowWithoutActivating);
    window_->setFixedSize(MiniPlayerView::viewWidth, MiniPlayerView::viewHeight);
    auto* layout = new QVBoxLayout(window_.get());
    layout->setContentsMargins(0, 0, 0, 0);
    // The window owns the view and the close button, so these raw pointers are valid only as long
    // as window_ is.
    view_ = new MiniPlayerView(*services_, window_.get());
    layout->addWidget(view_);

    // The window has no title bar, so it carries a small close button of its own.
    close_ = new QToolButton(window_.get());
    close_->setObjectName(QStringLiteral("miniClose"));
    close_->setAutoRaise(true);
    close_->setFocusPolicy(Qt::NoFocus);
    close_->setIconSize(QSize(10, 10));
    close_->setToolTip(QStringLiteral("Close"));
    close_->setAccessibleName(QStringLiteral("Close Mini Player"));
    Symbols::apply(close_, QStringLiteral("xmark"), Theme::secondary(window_->palette()));
    close_->setFixedSize(16, 16);
    // At x = 282 the 16 px button ends 2 px before the right edge.
    close_->move(MiniPlayerView::viewWidth - 18, 8);
    close_->raise();
    ImmersiveNowPlayingView::updateHoverCursor(close_);
    QObject::connect(close_, &QToolButton::clicked, window_.get(), [this] { window_->hide(); });

    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect free = screen->availableGeometry();
        // On a free area 1920 px wide starting at 0, x is 1920 - 300 - 20 = 1600. Placing happens
        // only here, so later showings keep the user's position.
        window_->move(free.x() + free.width() - MiniPlayerView::viewWidth - screenInset, free.y() + screenInset);
    }
}

void MiniPlayerWindowManager::showMiniPlayer() {
    if (!window_) {
        makeWindow();
    }
    window_->show();
    window_->raise();
}

void MiniPlayerWindowManager::toggle() {
    if (isVisible()) {
        window_->hide();
    } else {
        showMiniPlayer();
    }
}
