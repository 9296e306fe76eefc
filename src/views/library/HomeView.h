#pragma once

#include "app/AppServices.h"
#include "ui/AsyncDelivery.h"
#include "views/library/HomeSections.h"

#include <QWidget>

class AlbumGridItem;
class QLabel;
class QPushButton;
class QScrollArea;
class TileGridView;

// The "Home" page: buttons that shuffle the whole library or the favourites into the queue, and
// three rows of album tiles read together off the main thread each time the page is shown: "Jump
// back in", "New Albums" and "Frequently Played". An empty library shows an invitation instead. The
// page observes no notifications: what changes while it is shown appears when it is shown again.
class HomeView : public QWidget {
    Q_OBJECT
public:
    static constexpr int recentTileWidth = 170;

    explicit HomeView(const AppServices& services, QWidget* parent = nullptr);

    void loadData();
    void shuffleAll();
    void shuffleFavorites();

    const HomeSections& sections() const { return sections_; }
    // True from a load's start until its rows arrive.
    bool isLoading() const { return isLoading_; }

    QPushButton* shuffleAllButton() const { return shuffleAll_; }
    QPushButton* shuffleFavoritesButton() const { return shuffleFavorites_; }
    AlbumGridItem* recentlyPlayedRow() const { return recentlyPlayedItems_; }
    AlbumGridItem* newAlbumsRow() const { return recentItems_; }
    AlbumGridItem* mostPlayedRow() const { return mostPlayedItems_; }
    QWidget* invitation() const { return invitation_; }
    QWidget* recentlyPlayedSection() const { return recentlyPlayedSection_; }
    QWidget* newAlbumsSection() const { return recentSection_; }
    QWidget* mostPlayedSection() const { return mostPlayedSection_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* buildShuffleRow(QWidget* parent);
    QWidget* buildInvitation(QWidget* parent);
    void applySections(HomeSections sections);

    AppServices services_;
    AsyncDelivery delivery_{this};
    HomeSections sections_;
    bool isLoading_ = false;

    QScrollArea* scroll_;
    QPushButton* shuffleAll_ = nullptr;
    QPushButton* shuffleFavorites_ = nullptr;
    QWidget* recentlyPlayedSection_;
    QWidget* recentSection_;
    QWidget* mostPlayedSection_;
    AlbumGridItem* recentlyPlayedItems_;
    AlbumGridItem* recentItems_;
    AlbumGridItem* mostPlayedItems_;
    QWidget* invitation_;
};
