/*
 * Holds the queue and its current index for the view and decides how much must refresh when a new
 * queue comes in. Lists with equal ids in equal order keep the view's selection and scroll
 * position; anything else resets the model.
 */
#include "app/tables/QueueTableModel.h"

namespace {

bool sameIds(const QList<Track>& a, const QList<Track>& b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (a[i].id != b[i].id) {
            return false;
        }
    }
    return true;
}

} // namespace

void QueueTableModel::setQueue(const QList<Track>& tracks, std::optional<int> currentIndex) {
    const std::optional<int> oldCurrent = currentIndex_;
    if (!sameIds(tracks_, tracks)) {
        beginResetModel();
        tracks_ = tracks;
        currentIndex_ = currentIndex;
        endResetModel();
        return;
    }
    // Same entries: the rows keep what they show except the play mark, so only those two repaint.
    tracks_ = tracks;
    currentIndex_ = currentIndex;
    if (oldCurrent == currentIndex) {
        return;
    }
    for (const std::optional<int>& row : {oldCurrent, currentIndex}) {
        // Either index may be absent, as when nothing was current before, or lie outside the list;
        // such a row is skipped.
        if (row && *row >= 0 && *row < tracks_.size()) {
            const QModelIndex changed = index(*row, 0);
            emit dataChanged(changed, changed);
        }
    }
}

int QueueTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(tracks_.size());
}

QVariant QueueTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= tracks_.size()) {
        return {};
    }
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) {
        return tracks_[index.row()].title;
    }
    return {};
}

Qt::ItemFlags QueueTableModel::flags(const QModelIndex& index) const {
    // The invalid index stands for the area outside the rows, where drops are allowed as well.
    if (!index.isValid()) {
        return Qt::ItemIsDropEnabled;
    }
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled;
}

Qt::DropActions QueueTableModel::supportedDropActions() const {
    return Qt::MoveAction | Qt::CopyAction;
}

// Album "Blue" by "Ann" gives "Blue-Ann"; absent parts become empty, so a track with neither gives
// "-". The cover cache and the view's repaint both match on this key.
QString QueueTableModel::albumKey(const Track& track) {
    return track.albumTitle.value_or(QString()) + QLatin1Char('-') +
           track.albumArtistName.value_or(track.artistName.value_or(QString()));
}
