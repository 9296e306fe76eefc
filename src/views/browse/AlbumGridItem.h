#pragma once

#include "app/AppServices.h"
#include "models/Album.h"
#include "models/Track.h"
#include "ui/TileGridDelegate.h"
#include "ui/TileGridView.h"

#include <QHash>
#include <QList>
#include <QObject>

#include <functional>

// The album tile, for every grid of albums (albums page, home rows, artist page, search results):
// the cover with radius 8 and a shadow ("opticaldisc.fill" while there is none), the title on up to
// two lines, the artist, and "year • N tracks"; the hover play button and the menu play or queue
// the album; activating a tile opens the album's page. It draws the tiles of one TileGridView,
// which it serves as delegate, and lives as long as that grid.
class AlbumGridItem : public QObject, public TileGridDelegate {
    Q_OBJECT
public:
    enum class QueueOperation { addToQueue, playNext };

    AlbumGridItem(const AppServices& services, TileGridView* grid);
    ~AlbumGridItem() override;

    // The albums in display order; the grid shows them as one run, or in the sections given (their
    // counts add up to the albums').
    void setAlbums(const QList<Album>& albums);
    void setAlbums(const QList<Album>& albums, const QList<TileGridView::Section>& sections);
    const QList<Album>& albums() const { return albums_; }
    TileGridView* grid() const { return grid_; }

    // Activation pushes the album page by default; a host may do something else.
    void setOnOpen(std::function<void(const Album&)> onOpen) { onOpen_ = std::move(onOpen); }
    // Room for menu items that come with other features (they go after a divider).
    void setMenuExtension(std::function<void(QMenu&, const Album&)> extend) { extendMenu_ = std::move(extend); }

    // "1999 • 12 tracks": the year, the separator only with both parts, the count with " tracks"
    // for any count of at least one; empty with neither.
    static QString infoLine(const Album& album);
    static QStringList infoParts(const Album& album);
    // "Title by Artist", "Unknown Artist" without one.
    static QString accessibleLabel(const Album& album);

    // The album's tracks in disc and track order; none read does nothing.
    void playAlbum(const Album& album);
    // The album's tracks, also none, to the end of the queue or after the current track.
    void enqueueAlbum(const Album& album, QueueOperation operation);

    // TileGridDelegate
    std::int64_t tileKey(int index) const override;
    int tileHeight(int tileWidth) const override;
    void paintTile(QPainter& painter, int index, const TileState& state, const QPalette& palette) const override;
    QString accessibleText(int index) const override;
    void activate(int index) override;
    void play(int index) override;
    void fillContextMenu(QMenu& menu, int index) override;
    void requestArtwork(int index, ArtworkAnswer answer) override;

private:
    QList<Track> albumTracks(const Album& album) const;
    const QPixmap& placeholder(const QSize& size, const QPalette& palette, qreal dpr) const;

    AppServices services_;
    TileGridView* grid_;
    QList<Album> albums_;
    std::function<void(const Album&)> onOpen_;
    std::function<void(QMenu&, const Album&)> extendMenu_;
    mutable QHash<QString, QPixmap> placeholders_;
};
