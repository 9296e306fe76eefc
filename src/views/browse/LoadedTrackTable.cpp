/*
 * Keeps a track table filled from the subclass's readTracks(). Showing the widget or a named
 * notification while it is visible leads to showTracks(), which stores the list, fills the table
 * and then emits tracksLoaded. Tag editing runs through tracksToEdit_: each change is signalled,
 * and the constructor's connection passes the current value to the editor.
 */
#include "views/browse/LoadedTrackTable.h"

#include "app/tables/TrackTableView.h"
#include "metadata/views/TrackEditorView.h"
#include "shared/NotificationCenter.h"
#include "views/browse/ListPlay.h"

#include <QShowEvent>

#include <QVBoxLayout>
#include <utility>

LoadedTrackTable::LoadedTrackTable(const AppServices& services, const QStringList& reloadOn, QWidget* parent)
    : QWidget(parent), services_(services) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    table_ = new TrackTableView(services_, this);
    TrackTableConfig config;
    config.onEditTrack = [this](const QList<Track>& tracks) { editTracks(tracks); };
    table_->setConfig(std::move(config));
    table_->setOnPlayTrack(ListPlay::handler(services_));
    layout->addWidget(table_);
    connect(this, &LoadedTrackTable::tracksToEditChanged, this, [this] {
        TrackEditorView::presentFor(this, tracksToEdit_, services_.database, [this] { closeEditor(); });
    });

    for (const QString& name : reloadOn) {
        NotificationCenter::defaultCenter().addObserver(this, name, [this](const Notification&) {
            if (isVisible()) {
                loadTracks();
            } else {
                stale_ = true;
            }
        });
    }
}

LoadedTrackTable::~LoadedTrackTable() {
    // The observers capture this, so they must not outlive the widget.
    NotificationCenter::defaultCenter().removeObservers(this);
}

void LoadedTrackTable::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A spontaneous show comes from the window system, such as restoring a minimised window, and
    // keeps the current list.
    if (event->spontaneous()) {
        return;
    }
    if (preset_) {
        // The exchange empties the preset before it is shown, so it serves one showing and the
        // next one reads again.
        showTracks(*std::exchange(preset_, std::nullopt));
    } else {
        loadTracks();
    }
}

void LoadedTrackTable::loadTracks() {
    showTracks(readTracks());
}

void LoadedTrackTable::presetTracks(const QList<Track>& tracks) {
    preset_ = tracks;
}

void LoadedTrackTable::showTracks(const QList<Track>& tracks) {
    stale_ = false;
    tracks_ = tracks;
    table_->setTracks(tracks_);
    // Emitted last, so receivers already find the new list in tracks() and in the table.
    Q_EMIT tracksLoaded();
}

void LoadedTrackTable::editTracks(const QList<Track>& tracks) {
    tracksToEdit_ = tracks;
    Q_EMIT tracksToEditChanged();
}

void LoadedTrackTable::closeEditor() {
    tracksToEdit_.reset();
    Q_EMIT tracksToEditChanged();
}
