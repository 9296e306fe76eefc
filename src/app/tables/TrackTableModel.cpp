/*
 * Shows a list of tracks through a second list of places: a view row is looked up in order_, which
 * gives the place in rows_ to read. Sorting, filtering and drops rewrite order_ alone, while page
 * updates and single-row replacements change rows_. The sort keys are held by place, so whatever
 * changes rows_ must tell keys_ as well. Row counts come from order_, so it changes between the
 * begin and end signals when rows come or go, and between the layout signals when they only move.
 */
#include "app/tables/TrackTableModel.h"

#include "app/tables/TrackCellText.h"
#include "app/tables/TrackDragPayload.h"
#include "app/tables/TrackReorder.h"
#include "models/DrawnFields.h"

#include <QMimeData>

#include <algorithm>
#include <functional>
#include <numeric>

namespace {

// Decides whether a row's sort keys can be kept. It is a template so that a stored row can be
// compared with another stored row or with a whole Track.
template <class A, class B> bool sameTexts(const A& a, const B& b) {
    using namespace DrawnFields;
    return a.title == b.title && sameText(artistName(a), artistName(b)) &&
           sameText(albumArtistName(a), albumArtistName(b)) && sameText(albumTitle(a), albumTitle(b));
}

// The page's own order: identity(3) gives 0, 1, 2.
std::vector<qsizetype> identity(qsizetype count) {
    std::vector<qsizetype> order(static_cast<std::size_t>(count));
    std::iota(order.begin(), order.end(), 0);
    return order;
}

} // namespace

TrackTableModel::TrackTableModel(QObject* parent) : QAbstractTableModel(parent) {}

QList<Track> TrackTableModel::tracks() const {
    QList<Track> shown;
    shown.reserve(rows_.size());
    for (const qsizetype place : order_) {
        shown.append(rows_[place].track());
    }
    return shown;
}

// The new list starts with the rows shown now, in the order shown.
bool TrackTableModel::extends(const QList<CompactTrack>& rows) const {
    // A filtered view hides rows, so its shown ids say nothing about the whole list.
    if (filtered_ || rows.size() < rows_.size()) {
        return false;
    }
    // The comparison follows the shown order. With ids 7, 8, 9 sorted to 9, 8, 7, a new list 9, 8,
    // 7, 5 extends the table, but 7, 8, 9, 5 does not and leads to a reset.
    for (int row = 0; row < rowCount(); ++row) {
        if (rows_[placeOf(row)].id != rows[row].id) {
            return false;
        }
    }
    return true;
}

void TrackTableModel::setTracks(const QList<Track>& tracks) {
    setRows(CompactTrack::list(tracks));
}

void TrackTableModel::setRows(const QList<CompactTrack>& tracks) {
    sort_.reset();
    // An empty table trivially passes extends(), but it has no kept rows to refresh, so it takes
    // the reset path.
    if (rows_.isEmpty() || !extends(tracks)) {
        beginResetModel();
        filtered_ = false;
        rows_ = tracks;
        order_ = identity(rows_.size());
        keys_.clear();
        endResetModel();
        return;
    }
    const qsizetype kept = rows_.size();
    // The shown rows become the first places of the new list: their keys move along, and rows
    // whose texts changed get new ones.
    const std::vector<qsizetype> shown = std::exchange(order_, identity(kept));
    // This has to come before the replaced() calls below, which name rows by their new places.
    // With shown 2, 0, 1, new place 0 takes over the key of old place 2.
    keys_.remap(shown);
    // The old list is still needed to compare texts; shown leads from a new place back to the old
    // one.
    const QList<CompactTrack> previous = std::exchange(rows_, tracks);
    for (qsizetype row = 0; row < kept; ++row) {
        if (!sameTexts(previous[shown[static_cast<std::size_t>(row)]], rows_[row])) {
            keys_.replaced(rows_, row);
        }
    }
    // Every kept row is announced, because a field outside the compared texts, such as the rating,
    // may have changed. order_ still covers the kept rows alone here, so the new ones stay out of
    // the row count.
    emit dataChanged(index(0, 0), index(static_cast<int>(kept) - 1, columnCount() - 1));
    if (tracks.size() > kept) {
        // Going from 50 rows to 80 announces rows 50 to 79. order_ grows only after this call, so
        // the view sees the old count until the insert has begun.
        beginInsertRows({}, static_cast<int>(kept), static_cast<int>(tracks.size()) - 1);
        order_ = identity(tracks.size());
        keys_.appended(rows_);
        endInsertRows();
    }
}

void TrackTableModel::appendTracks(const QList<Track>& tracks) {
    appendRows(CompactTrack::list(tracks));
}

void TrackTableModel::appendRows(const QList<CompactTrack>& tracks) {
    if (tracks.isEmpty()) {
        return;
    }
    // True when each row number equals its place, so new rows can simply go at the end. The size
    // test comes first, so that std::equal compares ranges of equal length.
    const bool pageOrder = !filtered_ && order_.size() == static_cast<std::size_t>(rows_.size()) &&
                           std::equal(order_.begin(), order_.end(), identity(rows_.size()).begin());
    if (!pageOrder) {
        QList<CompactTrack> all = rows_;
        all.append(tracks);
        setRows(all); // a sorted table shows the page's order again, as any update does
        return;
    }
    const int first = rowCount();
    beginInsertRows({}, first, first + static_cast<int>(tracks.size()) - 1);
    rows_.append(tracks);
    for (qsizetype place = first; place < rows_.size(); ++place) {
        order_.push_back(place);
    }
    keys_.appended(rows_);
    endInsertRows();
}

void TrackTableModel::showOnly(std::vector<qsizetype> places) {
    // Must run before the order is built, since sorting and drawing index rows_ by these places
    // unchecked.
    std::erase_if(places, [&](qsizetype place) { return place < 0 || place >= rows_.size(); });
    beginResetModel();
    filtered_ = true;
    order_ = inSortOrder(std::move(places));
    endResetModel();
}

void TrackTableModel::showAll() {
    if (!filtered_) {
        return;
    }
    beginResetModel();
    filtered_ = false;
    // Starts from the page's order rather than the narrowed one, so without a remembered sort the
    // rows return to their places in the list.
    order_ = inSortOrder(identity(rows_.size()));
    endResetModel();
}

std::vector<qsizetype> TrackTableModel::inSortOrder(std::vector<qsizetype> places) {
    if (!sort_ || places.size() < 2) {
        return places;
    }
    return sortedPlaces(std::move(places), sort_->first, sort_->second);
}

std::vector<qsizetype> TrackTableModel::sortedPlaces(std::vector<qsizetype> places, TrackTableColumn column,
                                                     Qt::SortOrder order) {
    // The number shown is the place plus one, so the places themselves are sorted and no keys are
    // needed. Equal places cannot be told apart, so an unstable sort does no harm.
    if (numberByPlace_ && column == TrackTableColumn::trackNumber) {
        if (order == Qt::AscendingOrder) {
            std::sort(places.begin(), places.end());
        } else {
            std::sort(places.begin(), places.end(), std::greater<>());
        }
        return places;
    }
    return keys_.order(rows_, std::move(places), column, order);
}

std::optional<Track> TrackTableModel::trackAt(int row) const {
    if (const CompactTrack* stored = rowAt(row)) {
        return stored->track();
    }
    return std::nullopt;
}

// The pointer leads into rows_ and holds only until that list changes. Callers rely on null for a
// row out of range.
const CompactTrack* TrackTableModel::rowAt(int row) const {
    return row >= 0 && row < rowCount() ? &rows_[placeOf(row)] : nullptr;
}

void TrackTableModel::replaceTrack(int row, const Track& track) {
    if (row < 0 || row >= rowCount()) {
        return;
    }
    const qsizetype place = placeOf(row);
    // Compared before the old value is overwritten. A new rating alone leaves the keys valid, and
    // the row stays where it is shown in either case.
    const bool textsKept = sameTexts(rows_[place], track);
    rows_[place] = CompactTrack(track);
    if (!textsKept) {
        keys_.replaced(rows_, place);
    }
    emit dataChanged(index(row, 0), index(row, columnCount() - 1));
}

// Searches the shown rows only, so a track hidden by a filter gives -1.
int TrackTableModel::rowOf(std::int64_t trackId) const {
    for (int row = 0; row < rowCount(); ++row) {
        if (rows_[placeOf(row)].id == trackId) {
            return row;
        }
    }
    return -1;
}

int TrackTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(order_.size());
}

int TrackTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : TrackTableColumns::kCount;
}

void TrackTableModel::noteRowAsked(int row) const {
    // With 200 rows, asking for row 150 or later sends a request; with 50 or fewer, any row does.
    if (!onScrollNearEnd_ || nearEndPending_ || row < rowCount() - kNearEndRows) {
        return;
    }
    nearEndPending_ = true;
    // Queued, so the callback runs after the current read has finished. With the model as context,
    // Qt drops the call if the model is destroyed first.
    QMetaObject::invokeMethod(
        const_cast<TrackTableModel*>(this),
        [this] {
            // Cleared before the callback, so that reads it causes can queue the next request. The
            // callback is tested again because it may have been unset meanwhile.
            nearEndPending_ = false;
            if (onScrollNearEnd_) {
                onScrollNearEnd_();
            }
        },
        Qt::QueuedConnection);
}

QVariant TrackTableModel::data(const QModelIndex& index, int role) const {
    const CompactTrack* track = index.isValid() ? rowAt(index.row()) : nullptr;
    if (!track || index.column() >= TrackTableColumns::kCount) {
        return {};
    }
    noteRowAsked(index.row());
    const TrackTableColumn column = TrackTableColumns::at(index.column());
    switch (role) {
    case Qt::DisplayRole:
        return cellText(*track, index.row(), column);
    case Qt::TextAlignmentRole:
        return TrackTableColumns::spec(column).rightAligned ? QVariant(int(Qt::AlignRight | Qt::AlignVCenter))
                                                            : QVariant(int(Qt::AlignLeft | Qt::AlignVCenter));
    case HiResRole:
        return track->hiRes();
    case RatingRole:
        // An unrated track gives an invalid QVariant, which keeps it apart from any number.
        return track->rating() ? QVariant::fromValue<qint64>(*track->rating()) : QVariant();
    case TrackIdRole:
        return QVariant::fromValue<qint64>(track->id);
    case Qt::AccessibleTextRole:
        if (column == TrackTableColumn::rating) {
            const std::optional<std::int64_t> rating = track->rating();
            return rating ? QStringLiteral("Rating: %1 of 5 stars").arg(*rating)
                          : QStringLiteral("Rating: unrated");
        }
        return cellText(*track, index.row(), column);
    default:
        return {};
    }
}

QVariant TrackTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= TrackTableColumns::kCount) {
        return {};
    }
    const TrackTableColumnSpec& spec = TrackTableColumns::spec(TrackTableColumns::at(section));
    switch (role) {
    case Qt::DisplayRole:
        return spec.title;
    case Qt::TextAlignmentRole:
        return spec.rightAligned ? int(Qt::AlignRight | Qt::AlignVCenter)
                                 : int(Qt::AlignLeft | Qt::AlignVCenter);
    case Qt::InitialSortOrderRole:
        return int(Qt::AscendingOrder);
    default:
        return {};
    }
}

Qt::ItemFlags TrackTableModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) {
        // Drops land between rows only; the gap after the last row is the table's own.
        return allowReorder_ ? Qt::ItemIsDropEnabled : Qt::NoItemFlags;
    }
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
}

QString TrackTableModel::cellText(const CompactTrack& track, int row, TrackTableColumn column) const {
    if (numberByPlace_ && column == TrackTableColumn::trackNumber) {
        // Uses the place, not the row: place 4 reads "5" even when a sort brings it to the top.
        return QString::number(placeOf(row) + 1);
    }
    return TrackCellText::text(track, column);
}

void TrackTableModel::setNumberByPlace(bool byPlace) {
    if (byPlace == numberByPlace_) {
        return;
    }
    numberByPlace_ = byPlace;
    if (rowCount() > 0) {
        const int section = TrackTableColumns::section(TrackTableColumn::trackNumber);
        emit dataChanged(index(0, section), index(rowCount() - 1, section));
    }
}

void TrackTableModel::sort(int column, Qt::SortOrder order) {
    if (column < 0 || column >= TrackTableColumns::kCount) {
        return;
    }
    const TrackTableColumn sorted = TrackTableColumns::at(column);
    // Remembered even when there is too little to sort, because showOnly() and showAll() apply it
    // to later views.
    sort_.emplace(sorted, order);
    if (rowCount() < 2) {
        return;
    }
    // Starts from the shown order, so rows equal in this column keep the order of the previous
    // sort.
    applyOrder(sortedPlaces(order_, sorted, order));
}

// Takes the same places as order_ in another sequence and moves persistent indexes, such as the
// selection, along with their rows.
void TrackTableModel::applyOrder(const std::vector<qsizetype>& order) {
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // The inverse of order: 2, 0, 1 gives place 2 row 0, place 0 row 1 and place 1 row 2. It is
    // sized by rows_, because a filtered view can show few rows with high places.
    std::vector<int> rowOfPlace(rows_.size());
    for (std::size_t row = 0; row < order.size(); ++row) {
        rowOfPlace[static_cast<std::size_t>(order[row])] = static_cast<int>(row);
    }
    const QModelIndexList before = persistentIndexList();
    QModelIndexList after;
    after.reserve(before.size());
    for (const QModelIndex& old : before) {
        // placeOf() must still read the old order here, which is why order_ is assigned after the
        // loop.
        after.append(old.row() >= 0 && old.row() < rowCount()
                         ? index(rowOfPlace[static_cast<std::size_t>(placeOf(old.row()))], old.column())
                         : QModelIndex());
    }
    order_ = order;
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

QStringList TrackTableModel::mimeTypes() const {
    return {TrackDragPayload::trackIdsType, QStringLiteral("text/plain")};
}

QMimeData* TrackTableModel::mimeDataForRows(QList<int> rows) const {
    // A selection lists one index per cell, so a fully selected row arrives seven times and is
    // reduced to one.
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    QList<std::int64_t> ids;
    for (const int row : rows) {
        if (const CompactTrack* track = rowAt(row)) {
            ids.append(track->id);
        }
    }
    if (ids.isEmpty()) {
        return nullptr;
    }
    const QString payload = TrackDragPayload::encodeTrackIds(ids);
    auto* mime = new QMimeData;
    mime->setData(TrackDragPayload::trackIdsType, payload.toUtf8());
    mime->setText(payload);
    return mime;
}

QMimeData* TrackTableModel::mimeData(const QModelIndexList& indexes) const {
    QList<int> rows;
    for (const QModelIndex& index : indexes) {
        rows.append(index.row());
    }
    return mimeDataForRows(rows);
}

Qt::DropActions TrackTableModel::supportedDragActions() const {
    return Qt::CopyAction | Qt::MoveAction;
}

Qt::DropActions TrackTableModel::supportedDropActions() const {
    return Qt::CopyAction | Qt::MoveAction;
}

bool TrackTableModel::canDropMimeData(const QMimeData*, Qt::DropAction, int row, int,
                                      const QModelIndex& parent) const {
    // Between rows (a row index) or after the last one (no row, no parent); never onto a row.
    return allowReorder_ && !parent.isValid() && row >= -1;
}

bool TrackTableModel::dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                                   const QModelIndex& parent) {
    if (!canDropMimeData(data, action, row, column, parent)) {
        return false;
    }
    // A drop after the last row arrives as -1 and becomes the row count, the gap at the end.
    return dropTrackIds(data, row < 0 ? rowCount() : row);
}

bool TrackTableModel::dropTrackIds(const QMimeData* data, int dropRow) {
    if (!allowReorder_ || !data || !data->hasFormat(TrackDragPayload::trackIdsType)) {
        return false;
    }
    const std::optional<QList<std::int64_t>> ids =
        TrackDragPayload::decodeTrackIds(QString::fromUtf8(data->data(TrackDragPayload::trackIdsType)));
    if (!ids) {
        return false;
    }
    QList<std::int64_t> shownIds;
    shownIds.reserve(rowCount());
    for (int row = 0; row < rowCount(); ++row) {
        shownIds.append(rows_[placeOf(row)].id);
    }
    std::vector<qsizetype> order;
    order.reserve(order_.size());
    // The reorder works on row numbers, which are turned back into places: with order_ 4, 1, 3, a
    // result of 2, 0, 1 becomes 3, 4, 1.
    for (const qsizetype shown : TrackReorder::order(shownIds, *ids, std::clamp(dropRow, 0, rowCount()))) {
        order.push_back(placeOf(static_cast<int>(shown)));
    }
    sort_.reset(); // the dropped order is the page's own now
    applyOrder(order);
    if (onReorder_) {
        QList<qint64> newOrder;
        newOrder.reserve(rowCount());
        for (int row = 0; row < rowCount(); ++row) {
            newOrder.append(rows_[placeOf(row)].id);
        }
        // Called last, when the new order is in place and announced. If the page answers an
        // unfiltered table with its list in this order, extends() accepts it and no reset follows.
        onReorder_(newOrder);
    }
    return true;
}
