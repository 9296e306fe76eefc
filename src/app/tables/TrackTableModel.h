#pragma once

#include "app/tables/TrackSortKeys.h"
#include "app/tables/TrackTableColumn.h"
#include "models/CompactTrack.h"
#include "models/Track.h"

#include <QAbstractTableModel>
#include <QList>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

// The rows of a track table: the page's tracks, sorted by a header click, reordered by a drop, and
// refreshed row by row after a rating write. A page update that only adds rows at the end
// inserts them, so selection and scroll position stay; other changes reset the model. Rows are held
// compact (a long list would otherwise keep every field of every track); whole Tracks are made when
// asked for.
class TrackTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Role { HiResRole = Qt::UserRole + 1, RatingRole, TrackIdRole };
    // Rows this close to the end ask the page for more when the view asks for their data.
    static constexpr int kNearEndRows = 50;

    explicit TrackTableModel(QObject* parent = nullptr);

    void setTracks(const QList<Track>& tracks);
    void setRows(const QList<CompactTrack>& rows);
    // The page's next rows after its last one, the rows before left as they are: a long list paged
    // in without a pass over every row it already has.
    void appendTracks(const QList<Track>& tracks);
    void appendRows(const QList<CompactTrack>& rows);
    // Only these places of the page's rows, in the table's sort if it has one, else as given; the
    // rows stay held, so a search narrows and widens the table without copying a row. Places out of
    // range are skipped. Any update of the rows shows them all again.
    void showOnly(std::vector<qsizetype> places);
    void showAll();
    bool isFiltered() const { return filtered_; }
    // The page's rows in the order it gave them, whatever is shown.
    const QList<CompactTrack>& rows() const { return rows_; }
    // The rows in the order shown.
    QList<Track> tracks() const;
    std::optional<Track> trackAt(int row) const;
    // The row's drawn fields and id, without making the whole Track.
    const CompactTrack* rowAt(int row) const;
    // Puts a new value of a row's track in place (a re-read after a write).
    void replaceTrack(int row, const Track& track);
    // The first row holding the id.
    int rowOf(std::int64_t trackId) const;

    void setAllowReorder(bool allow) { allowReorder_ = allow; }
    // The "#" column as the row's place in the page's list, counted from 1; its sort follows the places.
    void setNumberByPlace(bool byPlace);
    bool numbersByPlace() const { return numberByPlace_; }
    void setOnScrollNearEnd(std::function<void()> callback) { onScrollNearEnd_ = std::move(callback); }
    // Called with every id in the new order after a reorder drop.
    void setOnReorder(std::function<void(const QList<qint64>&)> callback) {
        onReorder_ = std::move(callback);
    }
    // The payload of a drag of these rows (ascending, out-of-range rows skipped).
    QMimeData* mimeDataForRows(QList<int> rows) const;
    // The reorder of a drop above `dropRow`; false for a foreign or malformed payload or when
    // reordering is off.
    bool dropTrackIds(const QMimeData* data, int dropRow);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    Qt::DropActions supportedDragActions() const override;
    Qt::DropActions supportedDropActions() const override;
    bool canDropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                         const QModelIndex& parent) const override;
    bool dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                      const QModelIndex& parent) override;

private:
    void noteRowAsked(int row) const;
    void applyOrder(const std::vector<qsizetype>& order);
    std::vector<qsizetype> inSortOrder(std::vector<qsizetype> places);
    std::vector<qsizetype> sortedPlaces(std::vector<qsizetype> places, TrackTableColumn column,
                                        Qt::SortOrder order);
    bool extends(const QList<CompactTrack>& rows) const;
    QString cellText(const CompactTrack& track, int row, TrackTableColumn column) const;

    qsizetype placeOf(int row) const { return order_[static_cast<std::size_t>(row)]; }

    // The page's rows as given (shared with the page, never copied for a sort) and the order they
    // are shown in, as places in that list.
    QList<CompactTrack> rows_;
    std::vector<qsizetype> order_;
    TrackSortKeys keys_;
    // The last header sort, kept for a narrowed or widened view; a page update or a drop ends it.
    std::optional<std::pair<TrackTableColumn, Qt::SortOrder>> sort_;
    bool filtered_ = false;
    bool allowReorder_ = false;
    bool numberByPlace_ = false;
    std::function<void()> onScrollNearEnd_;
    std::function<void(const QList<qint64>&)> onReorder_;
    // One request for more rows per turn of the event loop: a paint asks for hundreds of cells, and
    // the page must not change the rows while the view is still reading them.
    mutable bool nearEndPending_ = false;
};
