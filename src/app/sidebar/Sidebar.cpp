/*
 * Wires the row list, the scan status and the footer of a sidebar to the services behind them. A
 * choice made in the list or by the playlist commands goes through choose(), which stores
 * selection_ and emits itemChosen. Data comes the other way: reloaded playlists and changed
 * stations both end in rebuildRows(), which refills the list and puts selection_ back on it. The
 * constructor fills in the fixed pages only; showEvent() starts the loading and takes the scanner,
 * so a sidebar that is never shown costs no queries.
 */
#include "app/sidebar/Sidebar.h"

#include "app/sidebar/SidebarList.h"
#include "app/sidebar/SidebarPlaylistCommands.h"
#include "database/PlaylistDAO.h"
#include "library/MediaScannerManager.h"
#include "playlists/views/PlaylistFileChooser.h"
#include "playback/StationAvailability.h"
#include "playlists/views/SmartPlaylistEditorView.h"
#include "shared/NotificationCenter.h"
#include "shared/Notifications.h"
#include "ui/PaletteFollower.h"
#include "ui/PlainText.h"
#include "ui/Spinner.h"
#include "ui/Symbols.h"
#include "ui/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QShowEvent>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Makes a flat, icon-only button. It shows no text, so the tooltip doubles as the accessible name.
// The style sheet removes the arrow Qt draws on a button with a menu, which keeps the two footer
// buttons alike.
QToolButton* footerButton(const QString& symbol, const QString& tooltip, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setToolTip(tooltip);
    button->setAccessibleName(tooltip);
    button->setIconSize(QSize(16, 16));
    button->setContentsMargins(10, 10, 10, 10);
    button->setStyleSheet(QStringLiteral("QToolButton { padding: 6px; } "
                                         "QToolButton::menu-indicator { image: none; width: 0px; }"));
    Symbols::apply(button, symbol, Theme::secondary(parent->palette()));
    return button;
}

} // namespace

Sidebar::Sidebar(AppServices services, QWidget* parent) : QWidget(parent), services_(std::move(services)) {
    setObjectName(QStringLiteral("Sidebar"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    list_ = new SidebarList(this);
    // The stretch of 1 gives the list all spare height; the scan status and the footer keep their
    // own.
    column->addWidget(list_, 1);
    column->addWidget(buildScanStatus());
    column->addWidget(buildFooter());

    // Without a database stations_ stays null, and the methods that use it test for that.
    if (services_.database) {
        stations_ = new StationAvailability(*services_.database, this);
        connect(stations_, &StationAvailability::stationsChanged, this, &Sidebar::rebuildRows);
    }
    SidebarPlaylistCommands::Hooks hooks;
    // Read when the commands ask, so they get the selection of that moment and not the one at
    // construction.
    hooks.selection = [this] { return selection_; };
    hooks.select = [this](const SidebarItem& item) { choose(item); };
    hooks.choosePlaylistFile = PlaylistFileChooser::chooseImport;
    hooks.presentSmartEditor = [this](QWidget* host, const SidebarPlaylistCommands::SaveSmartPlaylist& save) {
        // The same choice of database as for commands_ below, so the editor and the commands work
        // on one store.
        DatabaseManager& db = services_.database ? *services_.database : DatabaseManager::shared();
        SmartPlaylistEditorView::present(host, db, std::nullopt, save);
    };
    // The footer's menu actions were connected in buildFooter() above and reach commands_ through
    // this. It has to be set before the constructor ends, as they use it without a null test.
    commands_ =
        new SidebarPlaylistCommands(services_.database ? *services_.database : DatabaseManager::shared(),
                                    services_.playlists, this, std::move(hooks));
    // Filled by position: rename, remove, dropText, in the order SidebarList::Hooks declares them.
    list_->setHooks({[this](const Playlist& p) { commands_->requestRename(p); },
                     [this](const Playlist& p) { commands_->requestDelete(p); },
                     [this](const Playlist& p, const QString& text) { commands_->dropTracks(p, text); }});
    connect(list_, &SidebarList::itemChosen, this, &Sidebar::choose);

    // Both handlers capture this, which is why the destructor has to take them out again.
    NotificationCenter& center = NotificationCenter::defaultCenter();
    // A hidden sidebar loads both at its next showing.
    center.addObserver(this, Notifications::libraryDidUpdate, [this](const Notification&) {
        if (isVisible()) {
            loadAvailableStations();
        }
    });
    center.addObserver(this, Notifications::playlistsChanged, [this](const Notification&) {
        if (isVisible()) {
            reloadPlaylists();
        }
    });
    // Nothing is loaded yet, so this shows the fixed pages and an empty playlist section.
    rebuildRows();
}

Sidebar::~Sidebar() {
    NotificationCenter::defaultCenter().removeObservers(this);
}

// Builds the row hidden; updateScanStatus() is what shows it.
QWidget* Sidebar::buildScanStatus() {
    scanStatus_ = new QWidget(this);
    scanStatus_->setObjectName(QStringLiteral("scanStatus"));
    auto* row = new QHBoxLayout(scanStatus_);
    row->setContentsMargins(12, 4, 12, 4);
    row->setSpacing(6);
    spinner_ = new Spinner(Spinner::Size::small, scanStatus_);
    row->addWidget(spinner_);
    scanLabel_ = PlainText::label(QString(), scanStatus_);
    scanLabel_->setObjectName(QStringLiteral("scanProgress"));
    scanLabel_->setFont(Theme::font(Theme::TextStyle::caption2));
    Theme::useSecondaryText(scanLabel_);
    scanLabel_->setWordWrap(false);
    // With the Ignored policy the layout disregards the text's width, so a long progress line
    // cannot widen the sidebar.
    scanLabel_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred); // one line, cut at the edge
    row->addWidget(scanLabel_, 1);
    scanStatus_->hide();
    return scanStatus_;
}

QWidget* Sidebar::buildFooter() {
    auto* footer = new QWidget(this);
    footer->setObjectName(QStringLiteral("sidebarFooter"));
    auto* row = new QHBoxLayout(footer);
    row->setContentsMargins(6, 0, 0, 10);
    row->setSpacing(0);
    newPlaylist_ = footerButton(QStringLiteral("plus.circle"), QStringLiteral("New playlist"), footer);
    newPlaylist_->setObjectName(QStringLiteral("newPlaylistMenu"));
    // The button has no action of its own, so a plain click opens the menu at once.
    newPlaylist_->setPopupMode(QToolButton::InstantPopup);
    auto* menu = new QMenu(newPlaylist_);
    const QColor tint = palette().color(QPalette::WindowText);
    QAction* create =
        menu->addAction(QStringLiteral("New Playlist"), this, [this] { commands_->requestNewPlaylist(); });
    Symbols::apply(create, QStringLiteral("music.note.list"), tint);
    QAction* smart = menu->addAction(QStringLiteral("New Smart Playlist"), this,
                                     [this] { commands_->requestSmartPlaylist(); });
    Symbols::apply(smart, QStringLiteral("gearshape.2"), tint);
    menu->addSeparator();
    QAction* import =
        menu->addAction(QStringLiteral("Import Playlist"), this, [this] { commands_->importPlaylist(); });
    Symbols::apply(import, QStringLiteral("square.and.arrow.down"), tint);
    newPlaylist_->setMenu(menu);
    row->addWidget(newPlaylist_);
    // Pushes the settings button to the far edge.
    row->addStretch(1);
    settings_ = footerButton(QStringLiteral("gearshape"), QStringLiteral("Settings"), footer);
    settings_->setObjectName(QStringLiteral("settings"));
    connect(settings_, &QToolButton::clicked, this, [this] {
        // The callback may be unset, and calling an empty std::function would throw.
        if (services_.showSettings) {
            services_.showSettings(std::nullopt);
        }
    });
    row->addWidget(settings_);
    return footer;
}

void Sidebar::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (event->spontaneous()) {
        return; // a window coming back from the task bar is no new showing
    }
    // Only now: the window's library check is the scanner's first use, and it comes before this.
    observeScanner();
    // Notifications that came while the sidebar was hidden were passed over, so both lists are
    // fetched anew here.
    reloadPlaylists();
    loadAvailableStations();
}

// Runs at each showing but connects only once, because a set scanner_ ends it early. scanner_ is a
// QPointer: should the scanner be destroyed it turns null, and the next showing asks the service
// again.
void Sidebar::observeScanner() {
    if (scanner_ || !services_.scanner) {
        return;
    }
    scanner_ = &services_.scanner();
    connect(scanner_, &MediaScannerManager::scanningChanged, this, &Sidebar::updateScanStatus);
    connect(scanner_, &MediaScannerManager::scanProgressChanged, this, &Sidebar::updateScanStatus);
    // A scan that began before the connection has already sent its signal, so the present state is
    // read directly.
    updateScanStatus();
}

// Serves both scanner signals. It reads the state from the scanner each time, so the order in
// which they arrive does not matter. The text is set even when idle, but the row shows only during
// a scan.
void Sidebar::updateScanStatus() {
    const bool scanning = scanner_ && scanner_->isScanningPublished();
    scanLabel_->setText(scanner_ ? scanner_->scanProgress() : QString());
    scanStatus_->setVisible(scanning);
}

void Sidebar::reloadPlaylists() {
    playlists_ = services_.database ? PlaylistDAO(*services_.database).getAllPlaylists() : QList<Playlist>();
    rebuildRows();
}

// Only starts the refresh. The rows follow when stationsChanged fires and calls rebuildRows().
void Sidebar::loadAvailableStations() {
    if (stations_) {
        stations_->refresh();
    }
}

// Returns a reference, so the case without a station lookup needs an empty list that outlives the
// call.
const QList<RadioStation>& Sidebar::availableStations() const {
    static const QList<RadioStation> none;
    return stations_ ? stations_->stations() : none;
}

// Rebuilding deletes the rows and the highlight with them, so selection_ must be shown again
// afterwards. Neither call emits itemChosen, as the list blocks its signals in both.
void Sidebar::rebuildRows() {
    list_->rebuild(playlists_, availableStations());
    list_->showSelection(selection_);
}

void Sidebar::showSelection(const std::optional<SidebarItem>& selection) {
    selection_ = selection;
    list_->showSelection(selection_);
}

QListWidgetItem* Sidebar::rowFor(SidebarItem::Kind kind) const {
    return list_->rowFor(kind);
}

// Leaves the list's highlight alone: a click has already moved it, and a choice made by the
// commands reaches the list through showSelection().
void Sidebar::choose(const SidebarItem& item) {
    selection_ = item;
    emit itemChosen(item);
}
