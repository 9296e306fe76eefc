#pragma once

#include "models/Track.h"

#include <QAbstractListModel>
#include <QList>

#include <optional>

// The rows of the queue table: the queue in play order and which entry is current. A new queue with
// the same ids in the same order changes at most the rows of the old and the new current entry;
// any other change of the ids resets the model.
class QueueTableModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;

    void setQueue(const QList<Track>& tracks, std::optional<int> currentIndex);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    Qt::DropActions supportedDropActions() const override;

    const QList<Track>& tracks() const { return tracks_; }
    const Track& track(int row) const { return tracks_.at(row); }
    std::optional<int> currentIndex() const { return currentIndex_; }
    bool isCurrent(int row) const { return currentIndex_ && *currentIndex_ == row; }

    // "<album>-<album artist, else artist>": which cover a row shows.
    static QString albumKey(const Track& track);

private:
    QList<Track> tracks_;
    std::optional<int> currentIndex_;
};
