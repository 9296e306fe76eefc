/*
 * Shows the play queue as a one-column table and turns keys, double clicks, drags and menu choices
 * into calls on callbacks and services. The view doesn't edit its own rows: playing, moving and
 * removing go out through onPlayTrack_, onReorder_ and onRemove_, dropped tracks go to the queue
 * service, and the model changes only through setQueue. A row drag notes the dragged track's id at
 * its start, and the drop checks it. A cover that arrives later repaints just the visible rows
 * that show it.
 */
#include "app/tables/QueueTableView.h"

#include "app/tables/QueueCellDelegate.h"
#include "app/tables/QueueCoverCache.h"
#include "app/tables/QueueTableModel.h"
#include "app/tables/TrackDragPayload.h"
#include "platform/FileManager.h"
#include "playback/PlayerManager.h"
#include "playback/QueueManager.h"
#include "playback/QueueTrackLoader.h"
#include "playlists/views/PlaylistMenuHelper.h"
#include "ui/CurrentItemFocus.h"
#include "ui/Theme.h"

#include <QDrag>
#include <QDragEnterEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>

QueueTableView::QueueTableView(const AppServices& services, QWidget* parent)
    : QTableView(parent), services_(services) {
    setObjectName(QStringLiteral("QueueTableView"));
    setAccessibleName(QStringLiteral("Queue"));
    model_ = new QueueTableModel(this);
    covers_ = new QueueCoverCache(services_.artwork, this);
    // The delegate keeps a reference to the cache, so the cache is made first; the view is the
    // parent of both.
    delegate_ = new QueueCellDelegate(*covers_, this);
    setModel(model_);
    CurrentItemFocus::install(this);
    setItemDelegate(delegate_);
    setFrameShape(QFrame::NoFrame);
    setShowGrid(false);
    setWordWrap(false);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    horizontalHeader()->hide();
    horizontalHeader()->setStretchLastSection(true);
    horizontalHeader()->setMinimumSectionSize(minimumColumnWidth);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setMinimumSectionSize(QueueCellDelegate::rowHeight);
    verticalHeader()->setDefaultSectionSize(QueueCellDelegate::rowHeight);
    setDragEnabled(true);
    setAcceptDrops(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    setDefaultDropAction(Qt::MoveAction);
    setDropIndicatorShown(false); // drawn here, as a line above the row the drop lies above
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this, &QueueTableView::showRowMenu);
    connect(this, &QAbstractItemView::doubleClicked, this, &QueueTableView::playRow);
    setTabKeyNavigation(false); // Tab leaves the queue; the arrows move within it
    connect(covers_, &QueueCoverCache::coverArrived, this, &QueueTableView::repaintRowsShowing);
}

QueueTableView::~QueueTableView() = default;

void QueueTableView::playRow(const QModelIndex& index) {
    if (index.isValid() && index.row() < model_->rowCount() && onPlayTrack_) {
        onPlayTrack_(index.row());
    }
}

void QueueTableView::keyPressEvent(QKeyEvent* event) {
    // Enter on the keypad arrives with KeypadModifier set, so that bit is masked out; with Ctrl,
    // Shift and the like the key goes to the base class. A plain Enter is consumed even when no
    // row is current.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        playRow(currentIndex());
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
}

void QueueTableView::setQueue(const QList<Track>& tracks, std::optional<int> currentIndex) {
    model_->setQueue(tracks, currentIndex);
}

// ---- drag out

std::unique_ptr<QMimeData> QueueTableView::beginRowDrag(int row) {
    if (row < 0 || row >= model_->rowCount()) {
        return nullptr;
    }
    // The payload carries only the row number; the id kept here lets handleRowDrop notice that the
    // queue has changed since.
    draggedTrackId_ = model_->track(row).id;
    auto data = std::make_unique<QMimeData>();
    data->setData(TrackDragPayload::queueRowType, TrackDragPayload::encodeQueueRow(row).toUtf8());
    return data;
}

void QueueTableView::endRowDrag() {
    draggedTrackId_.reset();
}

// Replaces the base version, which would remove the dragged row from the model after a move; here
// a move is only reported through onReorder_.
void QueueTableView::startDrag(Qt::DropActions) {
    const QModelIndex index = currentIndex();
    std::unique_ptr<QMimeData> data = beginRowDrag(index.isValid() ? index.row() : -1);
    if (!data) {
        return;
    }
    auto* drag = new QDrag(this);
    drag->setMimeData(data.release());
    // exec returns only when the drag is over, so a drop on this view is handled while
    // draggedTrackId_ is still set; clearing it earlier would skip the check in handleRowDrop. The
    // indicator is cleared afterwards for drags that end without a drop here.
    drag->exec(Qt::MoveAction, Qt::MoveAction);
    endRowDrag();
    dropIndicatorRow_ = -1;
    viewport()->update();
}

// ---- drops

std::optional<Qt::DropAction> QueueTableView::dropActionFor(const QMimeData* data) {
    if (!data) {
        return std::nullopt;
    }
    // Tested first, so data with both formats counts as a row move rather than a copy.
    if (data->hasFormat(TrackDragPayload::queueRowType)) {
        return Qt::MoveAction;
    }
    if (data->hasFormat(TrackDragPayload::trackIdsType)) {
        return Qt::CopyAction;
    }
    return std::nullopt;
}

// A drop onto a row counts as a drop above it; below the last row, above the end.
int QueueTableView::dropRowAt(const QPoint& position) const {
    const QModelIndex index = indexAt(position);
    // In a queue of 5 rows the result runs from 0 to 5, where 5 means after the last row.
    return index.isValid() ? index.row() : model_->rowCount();
}

void QueueTableView::dragEnterEvent(QDragEnterEvent* event) {
    const std::optional<Qt::DropAction> action = dropActionFor(event->mimeData());
    if (!action) {
        event->ignore();
        return;
    }
    event->setDropAction(*action);
    event->accept();
}

void QueueTableView::dragMoveEvent(QDragMoveEvent* event) {
    QTableView::dragMoveEvent(event); // scrolls near the edges; the decision is made below
    const std::optional<Qt::DropAction> action = dropActionFor(event->mimeData());
    if (!action) {
        event->ignore();
        return;
    }
    const int row = dropRowAt(event->position().toPoint());
    if (row != dropIndicatorRow_) {
        dropIndicatorRow_ = row;
        viewport()->update();
    }
    event->setDropAction(*action);
    event->accept();
}

void QueueTableView::dragLeaveEvent(QDragLeaveEvent* event) {
    dropIndicatorRow_ = -1;
    viewport()->update();
    QTableView::dragLeaveEvent(event);
}

// The base handler isn't called, so the model's own drop handling plays no part. The indicator
// goes before the outcome is known, since a refused drop must clear it too.
void QueueTableView::dropEvent(QDropEvent* event) {
    const int row = dropRowAt(event->position().toPoint());
    dropIndicatorRow_ = -1;
    viewport()->update();
    const std::optional<Qt::DropAction> action = dropActionFor(event->mimeData());
    if (!action || !handleDrop(event->mimeData(), row)) {
        event->ignore();
        return;
    }
    event->setDropAction(*action);
    event->accept();
}

bool QueueTableView::handleDrop(const QMimeData* data, int row) {
    if (!data) {
        return false;
    }
    if (data->hasFormat(TrackDragPayload::queueRowType)) {
        const QString text = QString::fromUtf8(data->data(TrackDragPayload::queueRowType));
        // A row that decodes settles the drop, even when handleRowDrop refuses it; only text that
        // can't be decoded falls through to the track ids.
        if (const std::optional<int> source = TrackDragPayload::decodeQueueRow(text)) {
            return handleRowDrop(*source, row);
        }
    }
    if (!data->hasFormat(TrackDragPayload::trackIdsType)) {
        return false;
    }
    const std::optional<QList<std::int64_t>> ids =
        TrackDragPayload::decodeTrackIds(QString::fromUtf8(data->data(TrackDragPayload::trackIdsType)));
    if (!ids) {
        return false;
    }
    // Library ids and outside files alike, in order; ids that name nothing are skipped.
    const QList<Track> tracks = services_.database ? QueueTrackLoader::load(*services_.database, *ids) : QList<Track>{};
    if (!tracks.isEmpty() && services_.queue) {
        services_.queue->addToQueue(tracks); // appended, wherever the drop lies
    }
    // Ids that decode count as handled even if no track came of them.
    return true;
}

bool QueueTableView::handleRowDrop(int source, int row) {
    // The row number names a position in the queue at drag start; if the queue changed since (a
    // shuffle, another view, a script), it may now hold another track, which must not move.
    if (draggedTrackId_ && services_.queue) {
        const QList<Track> queue = services_.queue->queue();
        // The size test comes first, because a queue that has shrunk may no longer have that
        // position.
        if (source >= queue.size() || queue[source].id != *draggedTrackId_) {
            return false;
        }
    }
    // onReorder_ takes the index after the move. Taking the source out shifts later rows up by
    // one, so dragging row 1 above row 4 gives 3, while dragging row 4 above row 1 gives 1.
    // Dropping row 2 above row 2 or row 3 gives 2: nothing moves, but the drop still counts as
    // handled.
    const int target = source < row ? row - 1 : row;
    if (target != source && onReorder_) {
        onReorder_(source, target);
    }
    return true;
}

void QueueTableView::paintEvent(QPaintEvent* event) {
    QTableView::paintEvent(event);
    if (dropIndicatorRow_ < 0) {
        return;
    }
    const int rows = model_->rowCount();
    // The line sits at the top of the target row, or at the bottom of the last row for a drop at
    // the end; in an empty queue it stays at 0.
    int y = 0;
    if (dropIndicatorRow_ < rows) {
        y = visualRect(model_->index(dropIndicatorRow_, 0)).top();
    } else if (rows > 0) {
        y = visualRect(model_->index(rows - 1, 0)).bottom();
    }
    QPainter painter(viewport());
    // The line is two pixels high: a row top at 96 fills 95 and 96, while a top at 0 is held at 0
    // and fills 0 and 1.
    painter.fillRect(QRect(0, std::max(0, y - 1), viewport()->width(), 2), Theme::accent(palette()));
}

void QueueTableView::repaintRowsShowing(const QString& albumKey) {
    // rowAt gives -1 where there is no row: at the top this means an empty queue, at the bottom a
    // queue too short to fill the view, whose last row then ends the range.
    const int first = rowAt(0);
    if (first < 0) {
        return;
    }
    int last = rowAt(viewport()->height() - 1);
    if (last < 0) {
        last = model_->rowCount() - 1;
    }
    for (int row = first; row <= last; ++row) {
        if (QueueTableModel::albumKey(model_->track(row)) == albumKey) {
            update(model_->index(row, 0));
        }
    }
}

// ---- row menu

void QueueTableView::showRowMenu(const QPoint& position) {
    const QModelIndex index = indexAt(position);
    std::unique_ptr<QMenu> menu = buildRowMenu(index.isValid() ? index.row() : -1);
    if (menu) {
        // exec blocks until the menu closes, so the unique_ptr deletes the menu only after that.
        menu->exec(viewport()->mapToGlobal(position));
    }
}

std::unique_ptr<QMenu> QueueTableView::buildRowMenu(int row) {
    const int count = model_->rowCount();
    if (row < 0 || row >= count) {
        return nullptr;
    }
    // Copied, because the favourite action uses it when the model may already hold a new queue.
    const Track track = model_->track(row);
    auto menu = std::make_unique<QMenu>(this);
    connect(menu->addAction(QStringLiteral("Play Now")), &QAction::triggered, this, [this, row] {
        if (onPlayTrack_) {
            onPlayTrack_(row);
        }
    });
    menu->addSeparator();
    QAction* favorite = menu->addAction(track.isFavorite ? QStringLiteral("Remove from Favorites")
                                                         : QStringLiteral("Add to Favorites"));
    // Outside files have no favourite flag: the player ignores them, so the item is not offered.
    favorite->setEnabled(track.id > 0 && services_.player);
    connect(favorite, &QAction::triggered, this, [this, track] {
        if (services_.player) {
            services_.player->toggleFavorite(track);
        }
    });
    QMenu* playlists = menu->addMenu(QStringLiteral("Add to Playlist"));
    playlists->setObjectName(QStringLiteral("addToPlaylist"));
    if (services_.database) {
        PlaylistMenuHelper::addManualPlaylistItems(playlists, *services_.database, {track.id});
    }
    menu->addSeparator();
    connect(menu->addAction(QStringLiteral("Remove from Queue")), &QAction::triggered, this, [this, row] {
        if (onRemove_) {
            onRemove_(row);
        }
    });
    // The first row gets no Move Up and the last no Move Down, so a single row gets neither, and
    // row - 1 and row + 1 are positions within the queue the menu was built for.
    if (row != 0) {
        connect(menu->addAction(QStringLiteral("Move Up")), &QAction::triggered, this, [this, row] {
            if (onReorder_) {
                onReorder_(row, row - 1);
            }
        });
    }
    if (row < count - 1) {
        connect(menu->addAction(QStringLiteral("Move Down")), &QAction::triggered, this, [this, row] {
            if (onReorder_) {
                onReorder_(row, row + 1);
            }
        });
    }
    menu->addSeparator();
    connect(menu->addAction(QStringLiteral("Show in File Manager")), &QAction::triggered, this,
            [path = track.filePath] { FileManager::showItems({path}); });
    return menu;
}
