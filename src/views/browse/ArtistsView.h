#pragma once

#include "app/AppServices.h"
#include "models/Artist.h"
#include "views/browse/ArtistSortOrder.h"
#include "views/browse/ArtistsPageModel.h"
#include "views/browse/GridPageFrame.h"

#include <QList>

#include <optional>

class ArtistGridItem;

// The "Artists" page: every artist as a tile, in letter sections by sort name with a jump index,
// the sections always from "#" through "A" to "Z" and on; "Sort" orders the artists inside them
// (name A-Z, name Z-A, most albums; not kept between pages). It reads the artists when it is shown
// and on every library update; an empty library shows the hint to add a music folder.
class ArtistsView : public GridPageFrame {
    Q_OBJECT
public:
    explicit ArtistsView(const AppServices& services, QWidget* parent = nullptr);
    ~ArtistsView() override;

    void loadArtists();
    const QList<Artist>& allArtists() const { return allArtists_; }
    ArtistSortOrder::Case sortOrder() const { return sortOrder_; }
    void setSortOrder(ArtistSortOrder::Case order);
    const QList<ArtistsPageModel::Section>& sections() const { return sections_; }
    const QList<Artist>& displayedArtists() const;
    ArtistGridItem* tiles() const { return tiles_; }

    void setScrollTarget(const std::optional<QString>& letter);
    const std::optional<QString>& scrollTarget() const { return scrollTarget_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refresh();

    AppServices services_;
    ArtistGridItem* tiles_;
    QList<Artist> allArtists_;
    ArtistSortOrder::Case sortOrder_ = ArtistSortOrder::Case::name;
    QList<ArtistsPageModel::Section> sections_;
    std::optional<QString> scrollTarget_;
};
