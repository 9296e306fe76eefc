#pragma once

#include "app/AppServices.h"
#include "models/Track.h"

#include <QList>
#include <QTableView>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class QMenu;
class QMimeData;
class QueueCellDelegate;
class QueueCoverCache;
class QueueTableModel;

// The queue as a one-column table of 48 px rows: double-click or Return plays a row, rows are dragged to
// reorder them, track drags from other views are appended to the queue, and each row has a menu.
// Playing, reordering and removing go back to the host through callbacks; dropped tracks go
// straight to the queue manager. Main thread.
class QueueTableView : public QTableView {
    Q_OBJECT
public:
    using RowCallback = std::function<void(int index)>;
    using ReorderCallback = std::function<void(int from, int to)>;

    static constexpr int minimumColumnWidth = 200;

    explicit QueueTableView(const AppServices& services, QWidget* parent = nullptr);
    ~QueueTableView() override;

    void setQueue(const QList<Track>& tracks, std::optional<int> currentIndex);
    void setOnPlayTrack(RowCallback callback) { onPlayTrack_ = std::move(callback); }
    void setOnReorder(ReorderCallback callback) { onReorder_ = std::move(callback); }
    void setOnRemove(RowCallback callback) { onRemove_ = std::move(callback); }

    QueueTableModel* queueModel() const { return model_; }
    QueueCoverCache* covers() const { return covers_; }

    // A row's drag data; remembers the row's track, so a drop can tell whether the queue changed
    // under the drag.
    std::unique_ptr<QMimeData> beginRowDrag(int row);
    void endRowDrag();
    // Handles a drop lying above row `row` (the row count: below the last row). False: refused.
    bool handleDrop(const QMimeData* data, int row);
    // The row menu; none for a point outside the rows.
    std::unique_ptr<QMenu> buildRowMenu(int row);

protected:
    void startDrag(Qt::DropActions supportedActions) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void playRow(const QModelIndex& index);
    static std::optional<Qt::DropAction> dropActionFor(const QMimeData* data);
    int dropRowAt(const QPoint& position) const;
    bool handleRowDrop(int source, int row);
    void repaintRowsShowing(const QString& albumKey);
    void showRowMenu(const QPoint& position);

    AppServices services_;
    QueueTableModel* model_;
    QueueCoverCache* covers_;
    QueueCellDelegate* delegate_;
    RowCallback onPlayTrack_;
    ReorderCallback onReorder_;
    RowCallback onRemove_;
    // The track of the row this table is dragging, while the drag runs.
    std::optional<std::int64_t> draggedTrackId_;
    int dropIndicatorRow_ = -1;
};
