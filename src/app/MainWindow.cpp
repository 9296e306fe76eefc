#include "app/MainWindow.h"

#include "app/ContentView.h"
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

MainWindow::MainWindow(AppServices services, QWidget* parent) : QMainWindow(parent) {
    setWindowTitle(programTitle);
    setMinimumSize(kMinimumSize);
    if (const QScreen* display = screen()) {
        resize(initialSize(display->availableGeometry().size()));
    } else {
        resize(kDefaultSize);
    }
    content_ = new ContentView(std::move(services), this);
    setCentralWidget(content_);
    connect(content_, &ContentView::pageTitleChanged, this, [this](const QString& title) {
        setWindowTitle(title.isEmpty() ? programTitle : PlainText::windowTitle(title));
    });
}

QSize MainWindow::initialSize(QSize available) {
    const QSize room = available.shrunkBy(kFrameAllowance);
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
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) {
        emit activated(this);
    }
}

void MainWindow::closeEvent(QCloseEvent* event) {
    QMainWindow::closeEvent(event);
    if (event->isAccepted()) {
        emit closed(this);
    }
}
