#pragma once

#include "metadata/ArtworkOption.h"

#include <QAbstractListModel>
#include <QHash>
#include <QImage>
#include <QSet>
#include <QUuid>

// The candidates of the artwork picker's grid. Thumbnails are loaded when a cell first asks for one,
// decoded and scaled off the main thread, and kept by option id, so a cell that stays in the grid
// while the list is replaced keeps its picture.
class ArtworkOptionListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum class ThumbnailState { loading, loaded, empty };

    explicit ArtworkOptionListModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    const QList<ArtworkOption>& options() const { return options_; }
    void setOptions(const QList<ArtworkOption>& options);
    void insertFront(const ArtworkOption& option);
    const ArtworkOption& option(int row) const { return options_.at(row); }

    void setSelectedId(const QUuid& id);
    const QUuid& selectedId() const { return selectedId_; }

    // The picture to paint for the row; starts its load the first time it is asked for.
    QImage thumbnail(int row, ThumbnailState* state);

private:
    void load(const ArtworkOption& option);
    void finishLoad(const QUuid& id, const QImage& image);
    void refreshRow(const QUuid& id);

    QList<ArtworkOption> options_;
    QUuid selectedId_;
    QHash<QUuid, QImage> thumbnails_;
    QSet<QUuid> loading_;
    QSet<QUuid> failed_;
};
