#pragma once

#include "app/AppServices.h"
#include "models/Track.h"
#include "ui/AsyncDelivery.h"
#include "views/library/ColumnBrowserQueries.h"

#include <QList>
#include <QSet>
#include <QStringList>
#include <QWidget>

#include <optional>

class LibraryPageHeader;
class QListWidget;
class TrackTableView;

// The column browser: Genre, Artist and Album columns side by side, each narrowed by the choices to
// its left, over the track table of every track that matches all choices. Every list is read off the
// main thread, and only the newest answer of each kind is shown. Reloads when shown and when the
// library changes, keeping the choices.
class ColumnBrowserView : public QWidget {
    Q_OBJECT
public:
    static constexpr int stripHeight = 180;
    static constexpr int columnMinimumWidth = 150;

    explicit ColumnBrowserView(const AppServices& services, QWidget* parent = nullptr);
    ~ColumnBrowserView() override;

    void loadAll();

    const QStringList& genres() const { return genres_; }
    const QStringList& artists() const { return artists_; }
    const QStringList& albums() const { return albums_; }
    const QList<Track>& tracks() const { return tracks_; }
    const ColumnSelection& selection() const { return selection_; }
    // What choosing a row does; none is the All row.
    void selectGenre(const std::optional<QString>& genre);
    void selectArtist(const std::optional<QString>& artist);
    void selectAlbum(const std::optional<QString>& album);
    const std::optional<QList<Track>>& tracksToEdit() const { return tracksToEdit_; }
    void clearTracksToEdit() { tracksToEdit_.reset(); }

signals:
    // "Edit Info" was chosen: the page opens the track editor over itself.
    void tracksToEditChanged();

public:
    // True while some list is still being read.
    bool isLoading() const { return !loading_.isEmpty(); }

    QListWidget* genreList() const { return genreList_; }
    QListWidget* artistList() const { return artistList_; }
    QListWidget* albumList() const { return albumList_; }
    TrackTableView* table() const { return table_; }
    LibraryPageHeader* header() const { return header_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    enum class Column { genre, artist, album, tracks };
    QWidget* buildColumn(const QString& name, QListWidget*& list, Column column);
    void loadGenres();
    void loadArtists();
    void loadAlbums();
    void loadTracks();
    void loadValues(AsyncDelivery& delivery, ColumnBrowserQueries::Statement statement, const QString& key,
                    Column column);
    void applyValues(Column column, QStringList values);
    void showSelection(Column column);
    void rowChosen(Column column, int row);

    AppServices services_;
    AsyncDelivery genreDelivery_{this};
    AsyncDelivery artistDelivery_{this};
    AsyncDelivery albumDelivery_{this};
    AsyncDelivery trackDelivery_{this};
    QStringList genres_;
    QStringList artists_;
    QStringList albums_;
    QList<Track> tracks_;
    ColumnSelection selection_;
    std::optional<QList<Track>> tracksToEdit_;
    QSet<Column> loading_; // kinds whose newest read has not answered yet
    bool showingSelection_ = false;

    LibraryPageHeader* header_;
    QListWidget* genreList_ = nullptr;
    QListWidget* artistList_ = nullptr;
    QListWidget* albumList_ = nullptr;
    TrackTableView* table_;
};
