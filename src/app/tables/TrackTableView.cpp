/*
 * Ties the track table's input to its model, the page's callbacks and the shared services. Clicks,
 * keys and menu choices become calls on onPlayTrack_, the config's callbacks, the queue, the
 * player or the database, while the row data itself sits in model_. The menu and the Delete key
 * both pick their tracks through menuTracks(), so they agree on what a selection means. Ratings
 * are written and read back into the rows in one call; favourites go out through the player and
 * come back as notices, gathered in pendingFavorites_ and applied together.
 */
#include "app/tables/TrackTableView.h"

#include "app/tables/TrackContextMenu.h"
#include "app/tables/TrackRatingDelegate.h"
#include "app/tables/TrackTableColumn.h"
#include "app/tables/TrackTableModel.h"
#include "app/tables/TrackTextDelegate.h"
#include "app/tables/TrackTitleDelegate.h"
#include "database/TrackDAO.h"
#include "models/PlayableTrackPath.h"
#include "platform/FileManager.h"
#include "playback/PlayerManager.h"
#include "playback/QueueManager.h"
#include "playlists/views/PlaylistMenuHelper.h"
#include "shared/NotificationCenter.h"
#include "shared/Notifications.h"
#include "ui/CurrentItemFocus.h"
#include "ui/Theme.h"
#include "ui/Toast.h"

#include <QContextMenuEvent>
#include <QCursor>
#include <QDrag>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLoggingCategory>
#include <QMenu>
#include <QMimeData>
#include <QPointer>
#include <QSet>

#include <algorithm>

namespace {

Q_LOGGING_CATEGORY(lcTrackTable, "velmora.tracktable")

QList<qint64> idsOf(const QList<Track>& tracks) {
    QList<qint64> ids;
    ids.reserve(tracks.size());
    for (const Track& track : tracks) {
        // No filter here, unlike libraryIdsOf(): the page's remove callback gets one id per track,
        // zero and negative ones too.
        ids.append(track.id);
    }
    return ids;
}

// Keeps only positive ids, since the rating and playlist writes work on library rows: tracks with
// ids 7, 0 and -3 give just 7. The result can be shorter than the input, or empty.
QList<qint64> libraryIdsOf(const QList<Track>& tracks) {
    QList<qint64> ids;
    for (const Track& track : tracks) {
        if (track.id > 0) {
            ids.append(track.id);
        }
    }
    return ids;
}

} // namespace

TrackTableView::TrackTableView(const AppServices& services, QWidget* parent)
    : QTableView(parent), services_(services), model_(new TrackTableModel(this)) {
    setObjectName(QStringLiteral("TrackTableView"));
    setAccessibleName(QStringLiteral("Tracks"));
    // The model has to be in place before setUpColumns(): the header takes its sections from the
    // model's columns, and widths and resize modes are set section by section.
    setModel(model_);
    CurrentItemFocus::install(this);
    setFont(Theme::font(Theme::TextStyle::body));
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setShowGrid(false);
    setWordWrap(false);
    setAlternatingRowColors(false);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Tab leaves the table for the next control; the arrows move within it.
    setTabKeyNavigation(false);
    // The title takes what the pane has to spare; a pane narrower than every column's minimum
    // scrolls sideways instead of hiding the duration and rating columns out of reach.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    verticalHeader()->hide();
    // Fixed mode with one default height keeps the rows uniform, so no row is measured by its
    // content however long the list is.
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(kRowHeight);
    verticalHeader()->setMinimumSectionSize(kRowHeight);

    setDragEnabled(true);
    setAcceptDrops(true);
    setDropIndicatorShown(true);
    // A drop goes between two rows instead of replacing the one under the cursor; QTableView would
    // overwrite by default.
    setDragDropOverwriteMode(false);
    setDragDropMode(QAbstractItemView::DragDrop);
    setDefaultDropAction(Qt::CopyAction);

    // The view does not own its delegates, so each one gets the view as its parent. A delegate set
    // for a column takes precedence over this general one.
    setItemDelegate(new TrackTextDelegate(this));
    setItemDelegateForColumn(TrackTableColumns::section(TrackTableColumn::title),
                             new TrackTitleDelegate(this));
    auto* rating = new TrackRatingDelegate(this);
    rating->setOnRate([this](int row, std::optional<int> value) { rateRow(row, value); });
    setItemDelegateForColumn(TrackTableColumns::section(TrackTableColumn::rating), rating);
    setUpColumns();

    // The lambda holds a bare pointer to the view. The observer is registered under that same
    // pointer, which is the key the destructor uses to take it out again.
    NotificationCenter::defaultCenter().addObserver(
        this, Notifications::trackFavoriteChanged, [this](const Notification& n) {
            favoriteChanged(n.userInfo.value("trackId").toLongLong(),
                            n.userInfo.value("isFavorite").toBool());
        });
}

TrackTableView::~TrackTableView() {
    NotificationCenter::defaultCenter().removeObservers(this);
}

void TrackTableView::setUpColumns() {
    QHeaderView* header = horizontalHeader();
    header->setSectionsClickable(true);
    header->setSortIndicatorShown(true);
    // Section -1 marks no column as sorted, so the rows start in page order. This comes before the
    // connect below, so that setting the indicator does not start a sort.
    header->setSortIndicator(-1, Qt::AscendingOrder);
    header->setHighlightSections(false);
    header->setStretchLastSection(false);
    // The style's own minimum could be wider than a narrow column allows. With the shared floor at
    // 1, the limits of each column's spec decide, enforced by keepWithinLimits().
    header->setMinimumSectionSize(1);
    for (const TrackTableColumnSpec& spec : TrackTableColumns::specs()) {
        const int section = TrackTableColumns::section(spec.column);
        // The header's default width is only a starting point: with a default of 100, a column
        // limited to 40 to 60 starts at 60.
        header->resizeSection(section,
                              std::clamp(header->defaultSectionSize(), spec.minimumWidth, spec.maximumWidth));
        // Equal limits leave nothing to drag, so such a column is fixed. The title is tested first
        // and stretches whatever its limits say.
        const bool fixed = spec.minimumWidth == spec.maximumWidth;
        header->setSectionResizeMode(section, spec.column == TrackTableColumn::title ? QHeaderView::Stretch
                                              : fixed                                ? QHeaderView::Fixed
                                                      : QHeaderView::Interactive);
    }
    // The header flips the indicator on a repeated click; the model sorts its own rows once.
    connect(header, &QHeaderView::sortIndicatorChanged, this,
            [this](int section, Qt::SortOrder order) { model_->sort(section, order); });
    connect(header, &QHeaderView::sectionResized, this,
            [this](int section, int, int newSize) { keepWithinLimits(section, newSize); });
}

// Runs on every size change, its own included. With limits of 40 to 200, a drag to 250 calls
// resizeSection() with 200; that signals again, the clamped width now equals the new one, and the
// chain ends.
void TrackTableView::keepWithinLimits(int section, int newSize) {
    if (section < 0 || section >= TrackTableColumns::kCount) {
        return;
    }
    const TrackTableColumnSpec& spec = TrackTableColumns::spec(TrackTableColumns::at(section));
    const int kept = std::clamp(newSize, spec.minimumWidth, spec.maximumWidth);
    // A stretched section gets its width from the header's layout, so correcting it here would
    // only work against that layout.
    if (kept != newSize && horizontalHeader()->sectionResizeMode(section) != QHeaderView::Stretch) {
        horizontalHeader()->resizeSection(section, kept);
    }
}

void TrackTableView::setTracks(const QList<Track>& tracks) {
    model_->setTracks(tracks);
}

void TrackTableView::appendTracks(const QList<Track>& tracks) {
    model_->appendTracks(tracks);
}

void TrackTableView::setRows(const QList<CompactTrack>& rows) {
    model_->setRows(rows);
}

void TrackTableView::appendRows(const QList<CompactTrack>& rows) {
    model_->appendRows(rows);
}

void TrackTableView::showOnly(std::vector<qsizetype> places) {
    model_->showOnly(std::move(places));
}

void TrackTableView::showAll() {
    model_->showAll();
}

void TrackTableView::setConfig(TrackTableConfig config) {
    // The argument is moved from here on, so the lines below read config_. The model gets just the
    // three settings it acts on; the menu and the remove key look up the rest in config_ when they
    // need it.
    config_ = std::move(config);
    model_->setAllowReorder(config_.allowReorder);
    model_->setOnReorder(config_.onReorder);
    model_->setNumberByPlace(config_.numberByPlace);
}

void TrackTableView::setOnPlayTrack(std::function<void(const Track&, const QList<Track>&)> callback) {
    onPlayTrack_ = std::move(callback);
}

void TrackTableView::setOnScrollNearEnd(std::function<void()> callback) {
    model_->setOnScrollNearEnd(std::move(callback));
}

QList<Track> TrackTableView::displayedTracks() const {
    return model_->tracks();
}

// ---- double click, Return and drags

void TrackTableView::keyPressEvent(QKeyEvent* event) {
    const bool erase = event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace;
    // The key is used up only if something was handed over for removal. Otherwise it goes on to
    // the base class like any other key.
    if (erase && event->modifiers() == Qt::NoModifier && removeSelected()) {
        event->accept();
        return;
    }
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // Enter on the number pad carries KeypadModifier, so that bit is masked out before the test.
    // Return with Shift, Ctrl or Alt is left to the base class.
    if (!enter || (event->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) {
        QTableView::keyPressEvent(event);
        return;
    }
    // The current row plays as a double click on it does.
    const QModelIndex current = currentIndex();
    if (const std::optional<Track> track = current.isValid() ? model_->trackAt(current.row()) : std::nullopt;
        track && onPlayTrack_) {
        // The second argument is the list as shown, so playback can go on in the sorted or
        // narrowed order the user sees.
        onPlayTrack_(*track, model_->tracks());
    }
    // Accepted even when there was nothing to play, so Return does not travel on to a parent
    // widget.
    event->accept();
}

void TrackTableView::showNote(const QString& text) {
    if (!note_) {
        note_ = new Toast(this);
        note_->setObjectName(QStringLiteral("TrackTableNote"));
    }
    note_->showText(text);
}

// Delete takes the selected rows off the page, as the menu's remove item does.
bool TrackTableView::removeSelected() {
    // The page must both show the remove item and supply its callback. With either one absent the
    // key counts as unhandled.
    if (!config_.showRemoveFromPlaylist || !config_.onRemoveFromPlaylist) {
        return false;
    }
    const QModelIndex current = currentIndex();
    // The current row decides the scope. With rows 2 and 5 selected and 5 current, both go; if
    // Ctrl+click has left the current row at 7, outside the selection, only 7 goes.
    const QList<Track> tracks = current.isValid() ? menuTracks(current.row()) : QList<Track>();
    if (tracks.isEmpty()) {
        return false;
    }
    // Nothing is taken out of the model here. The callback gets the ids, and updating the rows is
    // up to the page.
    config_.onRemoveFromPlaylist(idsOf(tracks));
    return true;
}

void TrackTableView::mouseDoubleClickEvent(QMouseEvent* event) {
    const QModelIndex index = indexAt(event->position().toPoint());
    if (!index.isValid()) {
        return;
    }
    if (index.column() == TrackTableColumns::section(TrackTableColumn::rating)) {
        // Each press on a star is one click, the second of a double click too.
        QTableView::mousePressEvent(event);
        return;
    }
    // A double click plays its row alone as the starting track, whatever else is selected, with
    // the shown rows as the list.
    if (const std::optional<Track> track = model_->trackAt(index.row()); track && onPlayTrack_) {
        onPlayTrack_(*track, model_->tracks());
    }
}

// Replaces the base version, which deletes the selected rows from the model after a drag that ends
// as a move.
void TrackTableView::startDrag(Qt::DropActions supportedActions) {
    QList<int> rows;
    for (const QModelIndex& index : selectionModel()->selectedRows()) {
        rows.append(index.row());
    }
    QMimeData* mime = model_->mimeDataForRows(rows);
    // Without data there is nothing to carry, so no drag begins. Past this point the drag owns the
    // mime data.
    if (!mime) {
        return;
    }
    auto* drag = new QDrag(this);
    drag->setMimeData(mime);
    // The pressed row as the drag's picture.
    const int pressed = currentIndex().isValid() ? currentIndex().row() : rows.value(0, -1);
    // Joining the first and last cell gives the whole row. With neither a current nor a selected
    // row, pressed is -1, the rectangle is invalid and the drag goes without a picture.
    const QRect rowRect = visualRect(model_->index(pressed, 0))
                              .united(visualRect(model_->index(pressed, TrackTableColumns::kCount - 1)));
    if (rowRect.isValid()) {
        drag->setPixmap(viewport()->grab(rowRect));
        // The hot spot keeps the picture under the cursor where it was gripped: cursor at (130,
        // 58) and row corner at (0, 48) give (130, 10).
        drag->setHotSpot(viewport()->mapFromGlobal(QCursor::pos()) - rowRect.topLeft());
    }
    // The model offers Copy and Move, so the queue and the sidebar (which copy) take the drag as
    // well as our own reorder (a move). Whatever a target reports, the rows never leave this table:
    // a reorder rewrites them itself, and for a drag that leaves the program it is a copy.
    drag->exec(supportedActions, Qt::CopyAction);
}

// ---- rating

void TrackTableView::rateRow(int row, std::optional<int> rating) {
    const std::optional<Track> track = model_->trackAt(row);
    if (!track || track->id <= 0) {
        return;
    }
    // A click on the stars rates this row alone, even inside a larger selection; the menu's rate
    // entry is the way to rate them all.
    rateTracks({*track}, rating);
}

void TrackTableView::rateTracks(const QList<Track>& tracks, std::optional<int> rating) {
    if (!services_.database) {
        return;
    }
    const QList<qint64> ids = libraryIdsOf(tracks);
    if (ids.isEmpty()) {
        return;
    }
    TrackDAO dao(*services_.database);
    // A cleared rating travels as an absent value, not as 0.
    const std::optional<std::int64_t> stored = rating ? std::optional<std::int64_t>(*rating) : std::nullopt;
    if (Status rated = dao.setRatings(ids, stored); !rated) {
        qCWarning(lcTrackTable) << "The rating could not be stored:" << rated.error().message;
    }
    // Read back what the library holds, written or not, so the stars never show a value it lacks.
    const QSet<qint64> rated(ids.cbegin(), ids.cend());
    // Walks all rows instead of stopping at the first match, because a list can hold the same
    // track more than once. The database is read only for rows whose id was rated, and a track it
    // does not return leaves its row as it was.
    for (int row = 0; row < model_->rowCount(); ++row) {
        const std::int64_t id = model_->rowAt(row)->id;
        if (rated.contains(id)) {
            if (const std::optional<Track> fresh = dao.getTrack(id)) {
                model_->replaceTrack(row, *fresh);
            }
        }
    }
}

// ---- context menu

QList<Track> TrackTableView::menuTracks(int clickedRow) const {
    if (!model_->rowAt(clickedRow)) {
        return {};
    }
    QList<int> rows;
    if (selectionModel()->isRowSelected(clickedRow, {})) {
        for (const QModelIndex& index : selectionModel()->selectedRows()) {
            rows.append(index.row());
        }
        // The selection model returns rows in no promised order. Sorting makes rows picked as 9,
        // 2, 5 act as 2, 5, 9, which matters for queueing and for which track plays first.
        std::sort(rows.begin(), rows.end());
    } else {
        rows.append(clickedRow);
    }
    QList<Track> tracks;
    for (const int row : rows) {
        if (std::optional<Track> track = model_->trackAt(row)) {
            tracks.append(std::move(*track));
        }
    }
    return tracks;
}

QList<Playlist> TrackTableView::cachedManualPlaylists() {
    if (!services_.database) {
        return {};
    }
    // The list is read again when there is none yet, after a new playlist has reset it, or once it
    // is over 5000 ms old. A menu opened 3 seconds after the last read reuses it; one opened after
    // 6 seconds does not.
    if (!cachedPlaylists_ || !playlistCacheTime_.isValid() ||
        playlistCacheTime_.elapsed() > kPlaylistCacheMs) {
        cachedPlaylists_ = PlaylistMenuHelper::manualPlaylists(*services_.database);
        playlistCacheTime_.start();
    }
    return *cachedPlaylists_;
}

QList<TrackMenuEntry> TrackTableView::contextMenuEntries(int clickedRow) {
    const QList<Track> tracks = menuTracks(clickedRow);
    if (tracks.isEmpty()) {
        return {};
    }
    return TrackContextMenu::build(tracks, config_, cachedManualPlaylists());
}

QMenu* TrackTableView::showContextMenu(int clickedRow, const QPoint& globalPos) {
    const QList<Track> tracks = menuTracks(clickedRow);
    if (tracks.isEmpty()) {
        return nullptr;
    }
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("TrackTableMenu"));
    // popup() returns at once and the menu deletes itself on closing, so a caller must not keep
    // the returned pointer beyond that.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<TrackTableView> self(this);
    // The tracks are captured by value, so an entry acts on what was under the menu when it
    // opened, even if the rows are sorted or replaced meanwhile. The guarded pointer turns the
    // choice into nothing if the view is gone.
    TrackContextMenu::fill(*menu, TrackContextMenu::build(tracks, config_, cachedManualPlaylists()),
                           [self, tracks](const TrackMenuEntry& entry) {
                               if (self) {
                                   self->performMenuEntry(entry, tracks);
                               }
                           });
    menu->popup(globalPos);
    return menu;
}

void TrackTableView::contextMenuEvent(QContextMenuEvent* event) {
    if (event->reason() == QContextMenuEvent::Keyboard) {
        // The menu key acts on the current row and opens the menu over it.
        const QModelIndex current = currentIndex();
        if (current.isValid()) {
            showContextMenu(current.row(), viewport()->mapToGlobal(visualRect(current).center()));
        }
        return;
    }
    // Below the last row rowAt() gives -1, and no menu opens.
    const int row = rowAt(event->pos().y());
    if (row < 0) {
        return;
    }
    showContextMenu(row, event->globalPos());
}

void TrackTableView::performMenuEntry(const TrackMenuEntry& entry, const QList<Track>& tracks) {
    if (tracks.isEmpty()) {
        return;
    }
    using Action = TrackMenuEntry::Action;
    // Each case checks the service or callback it needs, so an entry whose partner is absent does
    // nothing.
    switch (entry.action) {
    case Action::none:
        break;
    case Action::playNow:
        if (onPlayTrack_) {
            // Several tracks may be picked, but the first one starts and the list is the whole
            // table, not the selection.
            onPlayTrack_(tracks.first(), model_->tracks());
        }
        break;
    case Action::addToQueue:
        if (services_.queue) {
            services_.queue->addToQueue(tracks);
        }
        break;
    case Action::playNext:
        if (services_.queue) {
            services_.queue->playNext(tracks);
        }
        break;
    case Action::favorite:
        setFavorites(tracks, entry.favorite);
        break;
    case Action::rate:
        rateTracks(tracks, entry.rating);
        break;
    case Action::createPlaylist:
        if (services_.database) {
            PlaylistMenuHelper::promptNewPlaylist(window(), *services_.database, libraryIdsOf(tracks));
            cachedPlaylists_.reset(); // the new playlist belongs in the next menu
        }
        break;
    case Action::addToPlaylist:
        if (services_.database) {
            const QList<qint64> ids = libraryIdsOf(tracks);
            const qsizetype there = PlaylistMenuHelper::addToPlaylist(*services_.database, entry.playlistId, ids);
            // The note is worked out against the ids actually sent, not the tracks picked: of five
            // tracks with two outside the library, the total is 3. An empty note shows nothing.
            if (const QString note = PlaylistMenuHelper::alreadyThereNote(there, ids.size()); !note.isEmpty()) {
                showNote(note);
            }
        }
        break;
    case Action::removeFromPlaylist:
        if (config_.onRemoveFromPlaylist) {
            config_.onRemoveFromPlaylist(idsOf(tracks));
        }
        break;
    case Action::editInfo:
        if (config_.onEditTrack) {
            config_.onEditTrack(tracks);
        }
        break;
    case Action::showInFileManager:
        showInFileManager(tracks);
        break;
    }
}

void TrackTableView::setFavorites(const QList<Track>& tracks, bool favorite) {
    if (!services_.player) {
        qCWarning(lcTrackTable) << "No player to store favourites through";
        return;
    }
    for (const Track& track : tracks) {
        if (track.id > 0) {
            // The rows are left alone here; favoriteChanged() updates them when the player's
            // notice arrives.
            services_.player->setFavorite(track, favorite);
        }
    }
}

// The player's notices: the rows keep their copies of the flag right, so the next menu reads true.
// A menu over many tracks brings one notice per track; they are applied in one pass over the rows.
void TrackTableView::favoriteChanged(qint64 trackId, bool favorite) {
    // Read before the insert: a hash that already holds something means a pass is queued. So 200
    // notices in a row queue one pass, and for a track named twice the later value wins.
    const bool scheduled = !pendingFavorites_.isEmpty();
    pendingFavorites_.insert(trackId, favorite);
    if (scheduled) {
        return;
    }
    // The view is the call's context, so Qt drops the queued call if the view is destroyed first.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Emptying the hash before the loop lets a notice that comes in during the pass queue
            // a new one instead of being lost.
            const QHash<qint64, bool> changes = std::exchange(pendingFavorites_, {});
            for (int row = 0; row < model_->rowCount(); ++row) {
                const auto change = changes.constFind(model_->rowAt(row)->id);
                if (change == changes.constEnd()) {
                    continue;
                }
                // Rows that already show the right flag are not replaced, which spares needless
                // model updates.
                if (Track track = *model_->trackAt(row); track.isFavorite != *change) {
                    track.isFavorite = *change;
                    model_->replaceTrack(row, track);
                }
            }
        },
        Qt::QueuedConnection);
}

void TrackTableView::showInFileManager(const QList<Track>& tracks) {
    QStringList paths;
    for (const Track& track : tracks) {
        // A CUE sub-track's own path names no file: its audio file is the one to select.
        const QString path = PlayableTrackPath::of(track);
        // A station's stream address is no file to select.
        if (!path.isEmpty() && !path.contains(QLatin1String("://")) && !paths.contains(path)) {
            // Each path is listed once, so twelve sub-tracks of one audio file select that file a
            // single time.
            paths.append(path);
        }
    }
    FileManager::showItems(paths);
}
