/*
 * Shows a folder tree beside the tracks of the selected folder. loadFolders() reads the file paths
 * and library folders and builds the tree away from the main thread, and applyFolderTree()
 * installs it and then sees to the tracks. Clicks and the first automatic choice both go through
 * setSelectedFolder(), which keeps selectedFolder_, the tree's highlight and the table in step.
 * Tree and tracks have a delivery and a loading flag each, so a click does not disturb a tree read
 * under way.
 */
#include "views/library/FolderBrowserView.h"

#include "app/tables/TrackTableView.h"
#include "database/DatabaseManager.h"
#include "database/TrackDAO.h"
#include "library/MediaScannerManager.h"
#include "metadata/views/TrackEditorView.h"
#include "shared/Notifications.h"
#include "ui/Divider.h"
#include "ui/EmptyStateView.h"
#include "ui/Spinner.h"
#include "views/browse/ListPlay.h"
#include "views/library/FolderTreeBuilder.h"
#include "views/library/FolderTreeModel.h"
#include "views/library/FolderTreeView.h"
#include "views/library/LibraryPageHeader.h"
#include "views/library/MainThreadObserver.h"

#include <QShowEvent>
#include <QSplitter>
#include <QVBoxLayout>

// The outcome of one tree read, moved from the reading closure into applyFolderTree().
struct FolderBrowserView::Built {
    FolderTreeBuilder::Tree tree;
};

FolderBrowserView::FolderBrowserView(const AppServices& services, QWidget* parent)
    : QWidget(parent), services_(services) {
    setObjectName(QStringLiteral("FolderBrowserView"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    header_ = new LibraryPageHeader(QStringLiteral("Folders"), this);
    spinner_ = new Spinner(Spinner::Size::small, header_);
    header_->addTrailing(spinner_);
    layout->addWidget(header_);
    layout->addWidget(new Divider(Qt::Horizontal, this));
    empty_ = new EmptyStateView(QStringLiteral("folder"), QStringLiteral("No Folders Configured"),
                                QStringLiteral("Add a music folder in Settings to browse your files"), this);
    layout->addWidget(empty_, 1);

    splitter_ = new QSplitter(Qt::Horizontal, this);
    splitter_->setChildrenCollapsible(false);
    tree_ = new FolderTreeView(splitter_);
    tree_->setMinimumWidth(treeMinimumWidth);
    table_ = new TrackTableView(services_, splitter_);
    splitter_->addWidget(tree_);
    splitter_->addWidget(table_);
    // Extra width goes to the table; the tree keeps its own when the window grows.
    splitter_->setStretchFactor(0, 0);
    splitter_->setStretchFactor(1, 1);
    splitter_->setSizes({treeIdealWidth, 1000});
    layout->addWidget(splitter_, 1);

    TrackTableConfig config;
    // The tracks are stored before the signal is emitted, since the slot below opens the editor on
    // tracksToEdit_.
    config.onEditTrack = [this](const QList<Track>& tracks) {
        tracksToEdit_ = tracks;
        Q_EMIT tracksToEditChanged();
    };
    connect(this, &FolderBrowserView::tracksToEditChanged, this, [this] {
        TrackEditorView::presentFor(this, tracksToEdit_, services_.database, [this] { clearTracksToEdit(); });
    });
    table_->setConfig(std::move(config));
    table_->setOnPlayTrack(ListPlay::handler(services_));
    connect(tree_, &FolderTreeView::folderClicked, this,
            [this](const QString& path) { setSelectedFolder(path); });
    observeOnMainThread(this, Notifications::libraryDidUpdate,
                        [this](const Notification&) { loadFolders(); });
    updateState();
}

FolderBrowserView::~FolderBrowserView() {
    // The library observer captures this view and must not outlive it.
    NotificationCenter::defaultCenter().removeObservers(this);
}

void FolderBrowserView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A show event from the window system, such as restoring a minimised window, does not reload
    // the tree.
    if (!event->spontaneous()) {
        loadFolders();
    }
}

void FolderBrowserView::loadFolders() {
    isLoading_ = true;
    updateState();
    DatabaseManager* db = services_.database;
    // Reached here, on the main thread: the scanner is made on first use.
    MediaScannerManager* scanner = services_.scanner ? &services_.scanner() : nullptr;
    treeDelivery_.run(
        [db, scanner] {
            QStringList files;
            for (const DatabaseRow& row :
                 db->query(QStringLiteral("SELECT DISTINCT file_path FROM tracks ORDER BY file_path"))) {
                if (std::optional<QString> path = row.value(QStringLiteral("file_path")).text()) {
                    files << *path;
                }
            }
            // Without a scanner the tree is built from the file paths alone, with no library
            // folders.
            const QStringList libraryFolders = scanner ? scanner->getLibraryPaths() : QStringList();
            return Built{FolderTreeBuilder::build(files, libraryFolders)};
        },
        [this](Built built) { applyFolderTree(std::move(built)); });
}

void FolderBrowserView::applyFolderTree(Built built) {
    // Must be read before the next line moves the roots away. Only the roots are moved, so
    // firstLibraryFolder can still be used below.
    hasRoots_ = !built.tree.roots.empty();
    tree_->folderModel()->setRoots(std::move(built.tree.roots));
    isLoading_ = false;
    updateState();
    // With nothing selected yet, the first library folder is chosen, and setSelectedFolder() loads
    // its tracks itself. If there is no such folder, the selection stays empty and no tracks are
    // read.
    if (!selectedFolder_) {
        if (built.tree.firstLibraryFolder) {
            setSelectedFolder(built.tree.firstLibraryFolder);
        }
        return;
    }
    // The files below the selection may have changed with the library.
    loadTracks();
}

void FolderBrowserView::setSelectedFolder(const std::optional<QString>& folder) {
    // A click on the folder already shown starts no new read. For that reason applyFolderTree()
    // calls loadTracks() directly when it has to refresh an unchanged selection.
    if (folder == selectedFolder_) {
        return;
    }
    selectedFolder_ = folder;
    tree_->setSelectedPath(folder);
    loadTracks();
}

void FolderBrowserView::loadTracks() {
    if (!selectedFolder_) {
        // Drops a read still under way for an earlier folder, whose answer would otherwise fill
        // the table just cleared. As that answer no longer arrives, the loading flag is lowered
        // here.
        trackDelivery_.invalidate();
        isLoadingTracks_ = false;
        tracks_.clear();
        table_->setTracks(tracks_);
        header_->setCount(0);
        return;
    }
    isLoadingTracks_ = true;
    DatabaseManager* db = services_.database;
    // The folder is copied into the closure, so selecting another one meanwhile does not affect
    // this read.
    trackDelivery_.run([db, folder = *selectedFolder_] { return TrackDAO(*db).getTracksInFolder(folder); },
                       [this](QList<Track> tracks) {
                           isLoadingTracks_ = false;
                           tracks_ = std::move(tracks);
                           table_->setTracks(tracks_);
                           header_->setCount(tracks_.size());
                       });
}

// The empty message needs a finished load that found no roots. During a reload it gives way to the
// spinner, even if the load before found nothing.
void FolderBrowserView::updateState() {
    spinner_->setVisible(isLoading_);
    empty_->setVisible(!isLoading_ && !hasRoots_);
}
