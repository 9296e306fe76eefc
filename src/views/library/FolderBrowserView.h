#pragma once

#include "app/AppServices.h"
#include "models/Track.h"
#include "ui/AsyncDelivery.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <optional>

class EmptyStateView;
class FolderTreeView;
class LibraryPageHeader;
class QSplitter;
class Spinner;
class TrackTableView;

// The "Folders" page: a tree of the folders that hold library tracks, one root per library folder
// (newest first), beside the track table of every track in the selected folder or below it. The tree
// is built off the main thread when the page is shown and when the library changes; a rebuild reads
// the selected folder's tracks again, so the list never holds files a rescan removed.
class FolderBrowserView : public QWidget {
    Q_OBJECT
public:
    static constexpr int treeMinimumWidth = 250;
    static constexpr int treeIdealWidth = 300;

    explicit FolderBrowserView(const AppServices& services, QWidget* parent = nullptr);
    ~FolderBrowserView() override;

    void loadFolders();
    const std::optional<QString>& selectedFolder() const { return selectedFolder_; }
    void setSelectedFolder(const std::optional<QString>& folder);
    const QList<Track>& tracks() const { return tracks_; }
    bool isLoading() const { return isLoading_; }
    // A track read for the selection is on its way.
    bool isLoadingTracks() const { return isLoadingTracks_; }
    const std::optional<QList<Track>>& tracksToEdit() const { return tracksToEdit_; }
    void clearTracksToEdit() { tracksToEdit_.reset(); }

signals:
    // "Edit Info" was chosen: the page opens the track editor over itself.
    void tracksToEditChanged();

public:
    FolderTreeView* tree() const { return tree_; }
    TrackTableView* table() const { return table_; }
    LibraryPageHeader* header() const { return header_; }
    EmptyStateView* emptyState() const { return empty_; }
    QSplitter* splitter() const { return splitter_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    struct Built;
    void applyFolderTree(Built built);
    void loadTracks();
    void updateState();

    AppServices services_;
    AsyncDelivery treeDelivery_{this};
    AsyncDelivery trackDelivery_{this};
    std::optional<QString> selectedFolder_;
    QList<Track> tracks_;
    bool isLoading_ = true;
    bool isLoadingTracks_ = false;
    bool hasRoots_ = false;
    std::optional<QList<Track>> tracksToEdit_;

    LibraryPageHeader* header_;
    Spinner* spinner_;
    EmptyStateView* empty_;
    QSplitter* splitter_;
    FolderTreeView* tree_;
    TrackTableView* table_;
};
