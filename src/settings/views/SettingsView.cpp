/*
 * Holds the four tabs in one widget of limited size and decides when they read their state again.
 * The tabs are built once, in the constructor; each new showing then makes the library, playback
 * and general tabs reload, so the window can be closed and shown again without being rebuilt.
 */
#include "settings/views/SettingsView.h"

#include "settings/views/AboutSettingsTab.h"
#include "settings/views/GeneralSettingsTab.h"
#include "settings/views/LibrarySettingsTab.h"
#include "settings/views/PlaybackSettingsTab.h"
#include "ui/Symbols.h"

#include <QShortcut>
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
    // The order matters: selectedTab and selectTab cast between SettingsTab and these positions,
    // and tintTabIcons picks its symbols by them.
    tabs_->addTab(general_, QStringLiteral("General"));
    tabs_->addTab(playback_, QStringLiteral("Playback"));
    tabs_->addTab(library_, QStringLiteral("Library"));
    tabs_->addTab(about_, QStringLiteral("About"));
    // Runs after the tabs are added, since it loops over those present.
    tintTabIcons();
    layout->addWidget(tabs_);
    // Escape closes the window, as it closes the tag editor; the window is kept for its next showing.
    auto* close = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    close->setContext(Qt::WindowShortcut);
    connect(close, &QShortcut::activated, this, &QWidget::close);
}

void SettingsView::tintTabIcons() {
    static const char* const symbols[] = {"gearshape", "play.circle", "music.note.house", "info.circle"};
    const QColor tint = palette().color(QPalette::WindowText);
    // Stops at the shorter of the two lists, so a tab without a symbol just has no icon.
    for (int i = 0; i < tabs_->count() && i < int(std::size(symbols)); ++i) {
        tabs_->setTabIcon(i, Symbols::icon(QString::fromLatin1(symbols[i]), tint));
    }
}

void SettingsView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // The icons are drawn in a fixed colour and need making again for a new palette; tabs_ is null
    // until the constructor sets it.
    if (event->type() == QEvent::PaletteChange && tabs_) {
        tintTabIcons();
    }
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
