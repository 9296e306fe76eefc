/*
 * Shows the artwork picker for an album in a window of its own, at most one at a time per manager.
 * Showing a picker first closes the previous one, then builds a panel around a new view and
 * centres it. The view's dismiss callback leads back to the same closing path, which also forgets
 * both the panel and the view.
 */
#include "metadata/views/ArtworkPickerWindowManager.h"

#include "database/DatabaseManager.h"
#include "metadata/ArtworkManager.h"

#include <QApplication>
#include <QMainWindow>
#include <QScreen>
#include <QVBoxLayout>

namespace {

QWidget* activeMainWindow() {
    if (QWidget* active = QApplication::activeWindow()) {
        // A picker (or another panel) in front still belongs to the window behind it.
        QWidget* window = active;
        // A dialog is a window yet can still have a parent, so the climb goes from window to
        // window until one has none.
        while (window->parentWidget()) {
            window = window->parentWidget()->window();
        }
        return window;
    }
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (qobject_cast<QMainWindow*>(top) && top->isVisible()) {
            return top;
        }
    }
    return nullptr;
}

} // namespace

ArtworkPickerWindowManager& ArtworkPickerWindowManager::shared() {
    // Created on first use and never deleted, so it lasts until the process ends.
    static auto* manager =
        new ArtworkPickerWindowManager({&DatabaseManager::shared(), &ArtworkManager::shared(), nullptr});
    return *manager;
}

ArtworkPickerWindowManager::ArtworkPickerWindowManager(ArtworkPickerView::Dependencies deps, QObject* parent)
    : QObject(parent), deps_(deps) {}

void ArtworkPickerWindowManager::showPicker(const Album& album, QWidget* mainWindow) {
    closePicker();
    QWidget* parent = mainWindow ? mainWindow : activeMainWindow();
    auto* panel = new QWidget(parent, Qt::Window | Qt::Dialog);
    panel->setAttribute(Qt::WA_DeleteOnClose);
    panel->setWindowTitle(title(album));
    panel->setMinimumSize(500, 400);
    panel->resize(680, 580);
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    // The panel belongs to the parent window, not to this manager, so the callback may run after
    // the manager is gone.
    QPointer<ArtworkPickerWindowManager> self(this);
    view_ = new ArtworkPickerView(album, deps_, [self] {
        if (self) {
            self->closePicker();
        }
    }, panel);
    layout->addWidget(view_);
    const QRect area = parent ? parent->frameGeometry()
                              : (QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->availableGeometry()
                                                                  : QRect());
    if (area.isValid()) {
        // Half of 680 by 580: a centre of (1000, 700) puts the corner at (660, 410).
        panel->move(area.center() - QPoint(340, 290));
    }
    window_ = panel;
    panel->show();
    panel->raise();
    panel->activateWindow();
}

void ArtworkPickerWindowManager::closePicker() {
    if (window_) {
        // Closing deletes the panel later; the view's late answers find it gone through their guards.
        window_->close();
    }
    window_.clear();
    view_.clear();
}
