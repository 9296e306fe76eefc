#include "settings/views/SettingsView.h"

#include "settings/views/AboutSettingsTab.h"
#include "settings/views/GeneralSettingsTab.h"
#include "settings/views/LibrarySettingsTab.h"
#include "settings/views/PlaybackSettingsTab.h"
#include "ui/Symbols.h"

#include <QShowEvent>
#include <QTabWidget>
#include <QVBoxLayout>

SettingsView::SettingsView(SettingsServices services, QWidget* parent)
    : QWidget(parent), services_(std::move(services)) {
    setMinimumSize(minimumWidth, minimumHeight);
    setMaximumSize(maximumWidth, maximumHeight);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    tabs_ = new QTabWidget;
    tabs_->setDocumentMode(true);
    general_ = new GeneralSettingsTab(services_);
    playback_ = new PlaybackSettingsTab(services_);
    library_ = new LibrarySettingsTab(services_);
    about_ = new AboutSettingsTab;
    const QColor tint = palette().color(QPalette::WindowText);
    tabs_->addTab(general_, Symbols::icon(QStringLiteral("gearshape"), tint), QStringLiteral("General"));
    tabs_->addTab(playback_, Symbols::icon(QStringLiteral("play.circle"), tint), QStringLiteral("Playback"));
    tabs_->addTab(library_, Symbols::icon(QStringLiteral("music.note.house"), tint),
                  QStringLiteral("Library"));
    tabs_->addTab(about_, Symbols::icon(QStringLiteral("info.circle"), tint), QStringLiteral("About"));
    layout->addWidget(tabs_);
}

SettingsTab SettingsView::selectedTab() const {
    return static_cast<SettingsTab>(tabs_->currentIndex());
}

void SettingsView::selectTab(SettingsTab tab) {
    tabs_->setCurrentIndex(static_cast<int>(tab));
}

void SettingsView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (event->spontaneous()) {
        return; // the window coming back from being minimised is no new showing
    }
    library_->reloadFolders();
    playback_->loadPlayerSettings();
    general_->calculateCacheSize();
}
