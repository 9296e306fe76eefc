/*
 * Wraps one ContentView in a window and derives the window title from two sources: the page title
 * that the ContentView signals, and the player's state and track, read again at each playback
 * notification. Both paths end in updateTitle(). Activation and accepted closes go out as signals,
 * from which MainWindowList keeps its list and decides when to quit.
 */
#include "app/MainWindow.h"

#include "app/ContentView.h"
#include "playback/PlaybackState.h"
#include "playback/PlayerManager.h"
#include "shared/NotificationCenter.h"
#include "shared/Notifications.h"
#include "ui/PlainText.h"
#include "ui/Toast.h"

#include <QCloseEvent>
#include <QScreen>

namespace {

const QSize kDefaultSize(1200, 800);
const QSize kMinimumSize(1000, 600);
// Room for the window manager's frame, which is added outside the client area and is not known
// before the window is mapped: a title bar of up to 40 pixels and thin borders.
const QMargins kFrameAllowance(4, 36, 4, 4);

} // namespace

MainWindow::MainWindow(QWidget* parent) : MainWindow(AppServices::shared(), parent) {}

MainWindow::MainWindow(AppServices services, QWidget* parent)
    : QMainWindow(parent), player_(services.player) {
    setWindowTitle(programTitle);
    setMinimumSize(kMinimumSize);
    if (const QScreen* display = screen()) {
        resize(initialSize(display->availableGeometry().size()));
    } else {
        resize(kDefaultSize);
    }
    // player_ was copied in the initialiser list, before this move gives the services away.
    content_ = new ContentView(std::move(services), this);
    setCentralWidget(content_);
    connect(content_, &ContentView::pageTitleChanged, this, [this](const QString& title) {
        pageTitle_ = title;
        updateTitle();
    });
    for (const QString& name : {Notifications::playbackStateChanged, Notifications::trackDidChange}) {
        NotificationCenter::defaultCenter().addObserver(this, name,
                                                        [this](const Notification&) { updateTitle(); });
    }
}

MainWindow::~MainWindow() {
    // The observers capture `this`, so they must go before the window does.
    NotificationCenter::defaultCenter().removeObservers(this);
}

QString MainWindow::playingTitle() const {
    // Any state but playing gives no title, so a pause brings the page title back.
    if (!player_ || player_->playbackState() != PlaybackState::playing) {
        return {};
    }
    const std::optional<Track> track = player_->currentTrack();
    if (!track || track->title.isEmpty()) {
        return {};
    }
    const QString artist = track->artistName.value_or(QString());
    return artist.isEmpty() ? track->title : track->title + QStringLiteral(" \u2014 ") + artist;
}

void MainWindow::updateTitle() {
    // What plays names the window, as task switchers and screen readers show it; else the page.
    QString title = playingTitle();
    if (title.isEmpty()) {
        title = pageTitle_;
    }
    setWindowTitle(title.isEmpty() ? programTitle : PlainText::windowTitle(title));
}

QSize MainWindow::initialSize(QSize available) {
    const QSize room = available.shrunkBy(kFrameAllowance);
    // The minimum is applied last, so it wins over the room. An available 1366 × 768 leaves 1358 ×
    // 728 and gives 1200 × 728; 1024 × 600 leaves 1016 × 560 and gives 1016 × 600.
    return kDefaultSize.boundedTo(room).expandedTo(kMinimumSize);
}

std::optional<bool> MainWindow::isLibraryEmpty() const {
    if (!content_->hasCheckedLibrary()) {
        return std::nullopt;
    }
    return content_->isLibraryEmpty();
}

void MainWindow::showNotice(const QString& text) {
    if (!notice_) {
        notice_ = new Toast(content_);
    }
    notice_->showText(text);
}

void MainWindow::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    // The event comes on losing activation as well as on gaining it.
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) {
        emit activated(this);
    }
}

void MainWindow::closeEvent(QCloseEvent* event) {
    QMainWindow::closeEvent(event);
    // Sent while the window still exists: with WA_DeleteOnClose the deletion follows the close
    // event.
    if (event->isAccepted()) {
        emit closed(this);
    }
}
