#pragma once

#include "app/SidebarItem.h"
#include "models/Playlist.h"
#include "playback/RadioStation.h"

#include <QListWidget>
#include <QPointer>

#include <cstdint>
#include <functional>
#include <optional>

class QToolButton;

// The source list of the sidebar: section headers, the fixed pages, the playlists and the stations.
// It tracks the playlist row under the pointer (its delete button) and the one a track drag is over
// (highlighted), and offers each playlist row's context menu. What the rows do is the owner's. A row
// is chosen when it becomes current, and again when the current row is clicked or Return is pressed
// on it, so that the owner can go back to the page's root.
class SidebarList : public QListWidget {
    Q_OBJECT
public:
    enum Role { kindRole = Qt::UserRole, playlistIdRole, stationIdRole, symbolRole, dropTargetRole };

    struct Hooks {
        std::function<void(const Playlist&)> rename;
        std::function<void(const Playlist&)> remove;
        // The dropped plain text for a playlist row that takes drops.
        std::function<void(const Playlist&, const QString&)> dropText;
    };

    explicit SidebarList(QWidget* parent = nullptr);
    void setHooks(Hooks hooks) { hooks_ = std::move(hooks); }

    // Rebuilds every row; the selection is shown again by the owner.
    void rebuild(const QList<Playlist>& playlists, const QList<RadioStation>& stations);
    void showSelection(const std::optional<SidebarItem>& selection);
    // The item a row stands for; none for headers.
    std::optional<SidebarItem> sidebarItem(const QListWidgetItem* row) const;

    QListWidgetItem* rowFor(SidebarItem::Kind kind) const;
    QListWidgetItem* rowForPlaylist(std::int64_t id) const;
    QListWidgetItem* rowForStation(const QString& id) const;
    QStringList headers() const;
    const Playlist* playlistOf(const QListWidgetItem* row) const;

    std::optional<std::int64_t> hoveredPlaylistId() const { return hovered_; }
    std::optional<std::int64_t> dropTargetPlaylistId() const { return dropTarget_; }
    QToolButton* deleteButton() const { return delete_; }
    // The context menu of a playlist row, as it opens (Rename..., a divider, Delete).
    QMenu* playlistMenu(const Playlist& playlist);

Q_SIGNALS:
    void itemChosen(const SidebarItem& item);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void tintRows();
    // The row that was current when the last press began: a click on it chooses it again.
    QListWidgetItem* currentAtPress_ = nullptr;
    // The keyboard entering the list puts its cursor on a row; only a choice opens a page.
    bool focusingIn_ = false;

    void addHeader(const QString& title);
    void setHovered(std::optional<std::int64_t> id);
    void setDropTarget(std::optional<std::int64_t> id);
    void placeDeleteButton();
    // The playlist row under a viewport point that takes dropped tracks.
    const Playlist* dropPlaylistAt(const QPoint& point) const;

    Hooks hooks_;
    QList<Playlist> playlists_;
    QList<RadioStation> stations_;
    std::optional<std::int64_t> hovered_;
    std::optional<std::int64_t> dropTarget_;
    QToolButton* delete_;
};
