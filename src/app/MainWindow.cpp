#include "app/MainWindow.h"

#include "library/MediaScannerManager.h"

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent) {
    setWindowTitle(QStringLiteral("Velmora"));
    setMinimumSize(1000, 600);
    resize(1200, 800);
}

void MainWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (!isLibraryEmpty_) {
        isLibraryEmpty_ = MediaScannerManager::shared().isLibraryEmpty();
    }
}
