#pragma once

#include "app/AppServices.h"
#include "app/SidebarItem.h"
#include "models/Playlist.h"
#include "playback/RadioStation.h"

#include <QPointer>
#include <QWidget>

#include <optional>

class MediaScannerManager;
class QLabel;
class QListWidgetItem;
class QToolButton;
class SidebarList;
class SidebarPlaylistCommands;
class Spinner;
class StationAvailability;

// The navigation column of a main window: the fixed pages, the playlists and the stations with
// music, the scan status while the scanner works, and a footer with the new-playlist menu and the
// settings button. Choosing a row reports the item; the window shows its selection back here.
// Playlists and stations load at each showing; stations again on libraryDidUpdate, playlists on
// playlistsChanged. Main thread.
class Sidebar : public QWidget {
    Q_OBJECT
public:
    explicit Sidebar(AppServices services, QWidget* parent = nullptr);
    ~Sidebar() override;

    // Shows the window's selection without reporting it back.
    void showSelection(const std::optional<SidebarItem>& selection);
    const std::optional<SidebarItem>& shownSelection() const { return selection_; }

    SidebarList* list() const { return list_; }
    QListWidgetItem* rowFor(SidebarItem::Kind kind) const;
    SidebarPlaylistCommands& commands() const { return *commands_; }
    const QList<Playlist>& playlists() const { return playlists_; }
    const QList<RadioStation>& availableStations() const;
    QWidget* scanStatusRow() const { return scanStatus_; }
    QLabel* scanStatusLabel() const { return scanLabel_; }
    QToolButton* newPlaylistButton() const { return newPlaylist_; }
    QToolButton* settingsButton() const { return settings_; }

    void reloadPlaylists();
    void loadAvailableStations();

Q_SIGNALS:
    void itemChosen(const SidebarItem& item);

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* buildScanStatus();
    QWidget* buildFooter();
    void observeScanner();
    void updateScanStatus();
    void rebuildRows();
    void choose(const SidebarItem& item);

    AppServices services_;
    SidebarList* list_;
    SidebarPlaylistCommands* commands_;
    StationAvailability* stations_ = nullptr;
    QWidget* scanStatus_ = nullptr;
    Spinner* spinner_ = nullptr;
    QLabel* scanLabel_ = nullptr;
    QToolButton* newPlaylist_ = nullptr;
    QToolButton* settings_ = nullptr;
    QPointer<MediaScannerManager> scanner_;
    QList<Playlist> playlists_;
    std::optional<SidebarItem> selection_;
};
