#include "app/MainWindow.h"

#include "app/ContentView.h"
#include "ui/PlainText.h"
#include "ui/Toast.h"

#include <QCloseEvent>

MainWindow::MainWindow(QWidget* parent) : MainWindow(AppServices::shared(), parent) {}

MainWindow::MainWindow(AppServices services, QWidget* parent) : QMainWindow(parent) {
    setWindowTitle(programTitle);
    setMinimumSize(1000, 600);
    resize(1200, 800);
    content_ = new ContentView(std::move(services), this);
    setCentralWidget(content_);
    connect(content_, &ContentView::pageTitleChanged, this, [this](const QString& title) {
        setWindowTitle(title.isEmpty() ? programTitle : PlainText::windowTitle(title));
    });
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
