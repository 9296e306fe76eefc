#pragma once

#include "app/AppServices.h"
#include "models/Track.h"

#include <QList>
#include <QStringList>
#include <QWidget>

#include <optional>

class TrackTableView;

// A page's own list of tracks in the shared track table: read afresh each time it is shown and on
// the notifications it names, played through list-play, with the tracks chosen for tag editing
// kept until the editor closes. The album and artist track lists are made of it.
class LoadedTrackTable : public QWidget {
    Q_OBJECT
public:
    ~LoadedTrackTable() override;

    TrackTableView* table() const { return table_; }
    const QList<Track>& tracks() const { return tracks_; }
    void loadTracks();
    // Rows the owning page read a moment ago with the same query, for the showing about to happen:
    // that showing takes them instead of reading them again. A preset not used by then is dropped
    // with discardPreset().
    void presetTracks(const QList<Track>& tracks);
    void discardPreset() { preset_.reset(); }

    // The tag editor is shown while this holds a list (the editor itself comes later).
    const std::optional<QList<Track>>& tracksToEdit() const { return tracksToEdit_; }
    void editTracks(const QList<Track>& tracks);
    void closeEditor();

Q_SIGNALS:
    void tracksLoaded();
    void tracksToEditChanged();

protected:
    LoadedTrackTable(const AppServices& services, const QStringList& reloadOn, QWidget* parent);
    virtual QList<Track> readTracks() = 0;
    const AppServices& services() const { return services_; }

    void showEvent(QShowEvent* event) override;

private:
    void showTracks(const QList<Track>& tracks);

    AppServices services_;
    TrackTableView* table_;
    QList<Track> tracks_;
    std::optional<QList<Track>> tracksToEdit_;
    std::optional<QList<Track>> preset_;
    // A notification while the list is hidden (under a pushed page) waits for the next showing,
    // which reads the list anyway.
    bool stale_ = false;
};
