#pragma once

#include "app/SidebarItem.h"
#include "models/Playlist.h"
#include "models/SmartPlaylistCriteria.h"
#include "playlists/PlaylistManager.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

class DatabaseManager;
class PlaylistDAO;
class PlaylistNameAlert;
class QMessageBox;
class Toast;
class QWidget;

// The sidebar's playlist commands: new, new smart, import, rename, delete and tracks dropped on a
// row, with their alerts. They write through PlaylistDAO themselves, on the playlist service's queue
// (import goes through the service itself); once written they post playlistsChanged or
// playlistContentChanged and move the window's selection through the hooks. Alerts are window-modal
// over `host`. Main thread.
class SidebarPlaylistCommands : public QObject {
    Q_OBJECT
public:
    using SaveSmartPlaylist = std::function<void(const QString& name, const SmartPlaylistCriteria& criteria)>;
    struct Hooks {
        std::function<std::optional<SidebarItem>()> selection;
        std::function<void(const SidebarItem&)> select;
        // Shows the smart-playlist editor for a new playlist; it calls `save` when the user saves.
        std::function<void(QWidget* host, SaveSmartPlaylist save)> presentSmartEditor;
        // The playlist file to import; empty when the user cancelled.
        std::function<QString(QWidget* host)> choosePlaylistFile;
    };

    SidebarPlaylistCommands(DatabaseManager& db, PlaylistManager* playlists, QWidget* host, Hooks hooks);
    void setPresentSmartEditor(std::function<void(QWidget* host, SaveSmartPlaylist save)> present) {
        hooks_.presentSmartEditor = std::move(present);
    }
    void setChoosePlaylistFile(std::function<QString(QWidget* host)> choose) {
        hooks_.choosePlaylistFile = std::move(choose);
    }

    void requestNewPlaylist();
    void requestSmartPlaylist();
    void importPlaylist();
    void requestRename(const Playlist& playlist);
    void requestDelete(const Playlist& playlist);
    // The dropped text: track ids in the drag format add to the playlist; anything else nothing.
    void dropTracks(const Playlist& playlist, const QString& text);

    // The steps behind the alerts' buttons.
    void createPlaylist(const QString& name);
    void createSmartPlaylist(const QString& name, const SmartPlaylistCriteria& criteria);
    void renamePlaylist(const Playlist& playlist, const QString& text);
    void deletePlaylist(const Playlist& playlist);

    static QString deleteMessage(const QString& name);
    // The import alert's details: the entries that matched nothing, one a line; empty when all matched.
    static QString unmatchedDetails(const PlaylistManager::ImportReport& report);

    // The alert on screen, if any (for tests and the screenshots).
    PlaylistNameAlert* nameAlert() const;
    QMessageBox* messageAlert() const;
    // The note over the sidebar after a drop of tracks already in the playlist; null until the first.
    Toast* note() const { return note_; }
    const std::optional<Playlist>& playlistToRename() const { return playlistToRename_; }
    const std::optional<Playlist>& playlistToDelete() const { return playlistToDelete_; }

private:
    PlaylistNameAlert* openNameAlert(const QString& title, const QString& message, const QString& confirm,
                                     const QString& text);
    template <class R>
    void write(std::function<R(PlaylistDAO&)> work, std::function<void(const R&)> done);
    // The new playlist as stored, or nothing when it could not be written.
    static std::optional<Playlist> storedNew(PlaylistDAO& dao, const Playlist& playlist);
    void selectNew(const std::optional<Playlist>& stored);
    void showImportReport(const PlaylistManager::ImportReport& report);
    bool isSelected(const Playlist& playlist) const;
    void showNote(const QString& text);
    static qsizetype libraryIdCount(const QList<std::int64_t>& ids);

    DatabaseManager& db_;
    PlaylistManager* playlists_;
    QWidget* host_;
    Hooks hooks_;
    std::optional<Playlist> playlistToRename_;
    std::optional<Playlist> playlistToDelete_;
    QPointer<PlaylistNameAlert> nameAlert_;
    QPointer<QMessageBox> messageAlert_;
    Toast* note_ = nullptr;
};
