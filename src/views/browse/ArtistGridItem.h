#pragma once

#include "app/AppServices.h"
#include "models/Artist.h"
#include "models/Track.h"
#include "ui/TileGridDelegate.h"
#include "ui/TileGridView.h"

#include <QHash>
#include <QList>
#include <QObject>

#include <functional>

class ArtistTracksLoader;

// The artist tile of the artists page: the artist's picture, or the initials placeholder, under a
// rounded clip with a shadow, and the name; the hover play button and the menu play or queue every
// track of the artist; activating a tile opens the artist's page. Play Now uses the tracks read in
// the background once the tile has settled in view, and does nothing before; "Add to Queue" and
// "Play Next" read afresh. It draws the tiles of one TileGridView, which it serves as delegate.
class ArtistGridItem : public QObject, public TileGridDelegate {
    Q_OBJECT
public:
    enum class QueueOperation { addToQueue, playNext };

    ArtistGridItem(const AppServices& services, TileGridView* grid);
    ~ArtistGridItem() override;

    void setArtists(const QList<Artist>& artists);
    void setArtists(const QList<Artist>& artists, const QList<TileGridView::Section>& sections);
    const QList<Artist>& artists() const { return artists_; }
    TileGridView* grid() const { return grid_; }
    ArtistTracksLoader& tracksLoader() const { return *loader_; }

    void setOnOpen(std::function<void(const Artist&)> onOpen) { onOpen_ = std::move(onOpen); }

    void playArtist(const Artist& artist);
    void enqueueArtist(const Artist& artist, QueueOperation operation);

    // TileGridDelegate
    std::int64_t tileKey(int index) const override;
    int tileHeight(int tileWidth) const override;
    void paintTile(QPainter& painter, int index, const TileState& state, const QPalette& palette) const override;
    QString accessibleText(int index) const override;
    void activate(int index) override;
    void play(int index) override;
    void fillContextMenu(QMenu& menu, int index) override;
    void requestArtwork(int index, ArtworkAnswer answer) override;
    void tileSettled(int index) override;

private:
    const QPixmap& placeholder(const Artist& artist, const QSize& size, qreal dpr) const;

    AppServices services_;
    TileGridView* grid_;
    ArtistTracksLoader* loader_;
    QList<Artist> artists_;
    std::function<void(const Artist&)> onOpen_;
    mutable QHash<std::int64_t, QPixmap> placeholders_;
    mutable QSize placeholderSize_;
};
