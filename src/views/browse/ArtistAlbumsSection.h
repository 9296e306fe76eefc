#pragma once

#include "app/AppServices.h"
#include "models/Album.h"

#include <QList>
#include <QWidget>

class AlbumGridItem;
class QPushButton;
class QVariantAnimation;
class TileGridView;

// The "Albums" section of the artist page: the first six albums in a grid, and, when the artist
// has more, a button that shows all of them or the first six again. The choice is kept across
// reloads of the page.
class ArtistAlbumsSection : public QWidget {
    Q_OBJECT
public:
    static constexpr int initialAlbumCount = 6;
    static constexpr int toggleAnimationMs = 250;

    explicit ArtistAlbumsSection(const AppServices& services, QWidget* parent = nullptr);

    void setAlbums(const QList<Album>& albums);
    const QList<Album>& albums() const { return albums_; }
    QList<Album> displayedAlbums() const;
    bool showsAllAlbums() const { return showAllAlbums_; }
    void toggleShowAllAlbums();
    QPushButton* toggleButton() const { return toggle_; }
    TileGridView* grid() const { return grid_; }
    AlbumGridItem* tiles() const { return tiles_; }

Q_SIGNALS:
    void displayedAlbumsChanged();

private:
    void refresh();
    void animateHeight(int from);

    AppServices services_;
    QList<Album> albums_;
    bool showAllAlbums_ = false;
    TileGridView* grid_;
    AlbumGridItem* tiles_;
    QVariantAnimation* heightAnimation_;
    QPushButton* toggle_;
};
