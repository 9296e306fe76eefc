#pragma once

#include "app/AppServices.h"
#include "models/Album.h"
#include "views/browse/AlbumSortOrder.h"
#include "views/browse/AlbumsPageModel.h"
#include "views/browse/GridPageFrame.h"

#include <QList>

#include <optional>

class AlbumGridItem;

// The "Albums" page: every album as a tile, in the order picked from "Sort" (title, artist, year or
// recently added; not kept between pages), in letter sections with a jump index in title and artist
// order. It reads the albums when it is shown and on every library update; an empty library shows
// the hint to add a music folder.
class AlbumsView : public GridPageFrame {
    Q_OBJECT
public:
    explicit AlbumsView(const AppServices& services, QWidget* parent = nullptr);
    ~AlbumsView() override;

    void loadAlbums();
    const QList<Album>& allAlbums() const { return allAlbums_; }
    AlbumSortOrder::Case sortOrder() const { return sortOrder_; }
    void setSortOrder(AlbumSortOrder::Case order);
    // The sections shown (none outside title and artist order).
    const QList<AlbumsPageModel::Section>& sections() const { return sections_; }
    // The albums in grid order.
    const QList<Album>& displayedAlbums() const;
    AlbumGridItem* tiles() const { return tiles_; }

    // The index's choice: scrolls the letter's heading to the top; a letter without a section
    // scrolls nowhere. The target is cleared once the scroll has started.
    void setScrollTarget(const std::optional<QString>& letter);
    const std::optional<QString>& scrollTarget() const { return scrollTarget_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refresh();

    AppServices services_;
    AlbumGridItem* tiles_;
    QList<Album> allAlbums_;
    AlbumSortOrder::Case sortOrder_ = AlbumSortOrder::Case::title;
    QList<AlbumsPageModel::Section> sections_;
    std::optional<QString> scrollTarget_;
};
