/*
 * Serves the picker's candidates to the grid and fetches their thumbnails on demand. A request
 * goes through thumbnail(), which answers from the option, the cache or the failed set, and
 * otherwise calls load(). The decoded picture comes back through finishLoad() on the main thread,
 * which files it by option id and has the row repainted. The three id collections are touched on
 * the main thread only, so they need no lock.
 */
#include "metadata/views/ArtworkOptionListModel.h"

#include "metadata/ArtworkSearchService.h"
#include "metadata/ArtworkWebRequests.h"
#include "platform/HttpClient.h"
#include "shared/DispatchQueue.h"

#include <QImageReader>
#include <QPointer>

namespace {

// Shrinks to fit the thumbnail side with the proportions kept; a smaller picture is not enlarged,
// and a null one comes back null.
QImage gridCopy(const QImage& image) {
    const int side = ArtworkSearchService::kThumbnailSize;
    if (image.isNull() || (image.width() <= side && image.height() <= side)) {
        return image;
    }
    return image.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

} // namespace

ArtworkOptionListModel::ArtworkOptionListModel(QObject* parent) : QAbstractListModel(parent) {}

int ArtworkOptionListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(options_.size());
}

QVariant ArtworkOptionListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= options_.size()) {
        return {};
    }
    const ArtworkOption& o = options_.at(index.row());
    switch (role) {
    case Qt::DisplayRole: return o.label;
    case Qt::AccessibleTextRole: return rawValue(o.source) + QStringLiteral(": ") + o.label;
    case Qt::ToolTipRole: return o.label;
    default: return {};
    }
}

// The pictures and failed ids are kept, so an option that returns with the same id is not loaded
// again.
void ArtworkOptionListModel::setOptions(const QList<ArtworkOption>& options) {
    beginResetModel();
    options_ = options;
    endResetModel();
}

void ArtworkOptionListModel::insertFront(const ArtworkOption& option) {
    beginInsertRows({}, 0, 0);
    options_.prepend(option);
    endInsertRows();
}

void ArtworkOptionListModel::setSelectedId(const QUuid& id) {
    selectedId_ = id;
    if (!options_.isEmpty()) {
        // The whole range is announced because both the old and the new selected cell need a
        // repaint.
        emit dataChanged(index(0), index(int(options_.size()) - 1));
    }
}

// Called while painting, so it returns at once; the row must be in range.
QImage ArtworkOptionListModel::thumbnail(int row, ThumbnailState* state) {
    const ArtworkOption& o = options_.at(row);
    auto report = [state](ThumbnailState s) {
        if (state) {
            *state = s;
        }
    };
    if (!o.thumbnail.isNull()) {
        report(ThumbnailState::loaded);
        return o.thumbnail;
    }
    if (const auto it = thumbnails_.constFind(o.id); it != thumbnails_.constEnd()) {
        report(ThumbnailState::loaded);
        return *it;
    }
    // A failed id counts as empty, or each repaint would start its load again.
    if (failed_.contains(o.id) || !o.thumbnailURL) {
        report(ThumbnailState::empty);
        return {};
    }
    if (!loading_.contains(o.id)) {
        load(o);
    }
    report(ThumbnailState::loading);
    return {};
}

void ArtworkOptionListModel::load(const ArtworkOption& option) {
    // Marked before the work starts, so repaints in the meantime do not send a second request.
    loading_.insert(option.id);
    const QUuid id = option.id;
    const QUrl url = *option.thumbnailURL;
    // The model may go before the load ends; the pointer is tested on the main thread, where the
    // result lands.
    QPointer<ArtworkOptionListModel> self(this);
    auto deliver = [self, id](const QImage& image) {
        DispatchQueue::main().async([self, id, image] {
            if (self) {
                self->finishLoad(id, image);
            }
        });
    };
    if (url.isLocalFile()) {
        // A 4000 × 4000 scan takes a while to decode: never on the main thread.
        DispatchQueue::global().async([url, deliver] {
            QImageReader reader(url.toLocalFile());
            // The content decides the format, so a file with the wrong suffix can still be read.
            reader.setDecideFormatFromContent(true);
            deliver(gridCopy(reader.read()));
        });
        return;
    }
    const HttpRequest request = ArtworkWebRequests::image(url);
    if (!request.url.isValid()) {
        // Delivered through the main queue like other results, so no change signal is sent from
        // within a paint.
        deliver({});
        return;
    }
    HttpClient::shared().send(request, DispatchQueue::global(), [deliver](const Result<HttpResponse>& reply) {
        const auto decoded = ArtworkWebRequests::decodeImage(reply);
        deliver(std::holds_alternative<QImage>(decoded) ? gridCopy(std::get<QImage>(decoded)) : QImage());
    });
}

void ArtworkOptionListModel::finishLoad(const QUuid& id, const QImage& image) {
    loading_.remove(id);
    if (image.isNull()) {
        failed_.insert(id);
    } else {
        thumbnails_.insert(id, image);
    }
    refreshRow(id);
}

// Searched by id, since the row may have moved or gone during the load.
void ArtworkOptionListModel::refreshRow(const QUuid& id) {
    for (int row = 0; row < options_.size(); ++row) {
        if (options_.at(row).id == id) {
            emit dataChanged(index(row), index(row));
        }
    }
}
