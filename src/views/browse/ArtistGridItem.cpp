/*
 * Serves one tile grid as its delegate: the grid passes indexes, and each callback looks them up
 * in the list that setArtists() stored. A tile that settles in view has the loader read its
 * artist's tracks, and playArtist() later takes them from there, while queueing reads the database
 * on the spot. Painting uses the artwork the grid hands over or a cached placeholder. A library
 * update discards the loader's reads, so tiles need a new request before they can play again.
 */
#include "views/browse/ArtistGridItem.h"

#include "app/NavigationLink.h"
#include "database/TrackDAO.h"
#include "metadata/ArtworkManager.h"
#include "playback/PlayerManager.h"
#include "playback/QueueManager.h"
#include "shared/NotificationCenter.h"
#include "shared/Notifications.h"
#include "ui/Theme.h"
#include "ui/TilePainting.h"
#include "views/browse/ArtistInitialPlaceholder.h"
#include "views/browse/ArtistTracksLoader.h"

#include <QMenu>
#include <QPainter>

namespace {

// The gap between picture and name. tileHeight() and paintTile() both count on it, so the reserved
// height and the drawn position stay in step.
constexpr int kSpacing = 8;
// Placeholders drawn for tiles out of sight are dropped past this many.
constexpr int kPlaceholderCacheSize = 300;

// Measured in tileHeight() and drawn with in paintTile(); a different font in either place would
// make the name outgrow its reserved line.
QFont nameFont() {
    return Theme::font(Theme::TextStyle::subheadline, QFont::Medium);
}

} // namespace

// The grid is the QObject parent of this item and the item that of the loader, so deleting the
// grid takes both along.
ArtistGridItem::ArtistGridItem(const AppServices& services, TileGridView* grid)
    : QObject(grid), services_(services), grid_(grid), loader_(new ArtistTracksLoader(services.database, this)) {
    grid_->setDelegate(this);
    // The handler captures this, so the destructor has to remove it before the object goes.
    NotificationCenter::defaultCenter().addObserver(this, Notifications::libraryDidUpdate, [this](const Notification&) {
        loader_->renew();
        grid_->forgetMissingArtwork();
    });
}

ArtistGridItem::~ArtistGridItem() {
    NotificationCenter::defaultCenter().removeObservers(this);
}

void ArtistGridItem::setArtists(const QList<Artist>& artists) {
    // One section spans the whole list, so the tile indexes equal the list positions.
    setArtists(artists, {TileGridView::Section{QString(), int(artists.size())}});
}

void ArtistGridItem::setArtists(const QList<Artist>& artists, const QList<TileGridView::Section>& sections) {
    // The list goes in before the sections, so that a callback made while the grid takes them
    // already finds the new artists.
    artists_ = artists;
    grid_->setSections(sections);
}

void ArtistGridItem::playArtist(const Artist& artist) {
    // Null until the background read has finished, and again after renew(); the click then does
    // nothing.
    const ArtistTracksInfo* info = loader_->tracksInfo(artist.id);
    if (!info || info->tracks.isEmpty() || !services_.queue || !services_.player) {
        return;
    }
    // The info points into the loader's hash, which renew() clears. The list copy shares the data
    // and keeps it alive through the calls below.
    const QList<Track> tracks = info->tracks;
    services_.queue->setQueue(tracks, 0);
    services_.player->playTrack(tracks.first());
}

void ArtistGridItem::enqueueArtist(const Artist& artist, QueueOperation operation) {
    if (!services_.queue || !services_.database) {
        return;
    }
    // Reads on the calling thread, so it works for a tile that has not settled yet, and sees the
    // library as it is now.
    const QList<Track> tracks = TrackDAO(*services_.database).getTracksByArtist(artist.id);
    if (operation == QueueOperation::addToQueue) {
        services_.queue->addToQueue(tracks);
    } else {
        services_.queue->playNext(tracks);
    }
}

std::int64_t ArtistGridItem::tileKey(int index) const {
    // value() gives a default Artist for an index outside the list, where at() would assert.
    return artists_.value(index).id;
}

int ArtistGridItem::tileHeight(int tileWidth) const {
    // The picture is as high as the tile is wide. With a width of 150 and a font height of 16 this
    // gives 150 + 8 + 16 = 174.
    return tileWidth + kSpacing + QFontMetrics(nameFont()).height();
}

// The reference points into the cache and holds only until the next call, which may clear it or
// insert into it. Use it at once, as paintTile() does.
const QPixmap& ArtistGridItem::placeholder(const Artist& artist, const QSize& size, qreal dpr) const {
    // The cache holds one picture size at a time. The limit is checked before inserting, so it can
    // reach 301 entries, and the next call then empties it whole.
    if (size != placeholderSize_ || placeholders_.size() > kPlaceholderCacheSize) {
        placeholders_.clear();
        placeholderSize_ = size;
    }
    auto it = placeholders_.find(artist.id);
    if (it == placeholders_.end()) {
        const QPixmap drawn = ArtistInitialPlaceholder::render(artist.name, size, dpr);
        QImage image = drawn.toImage();
        it = placeholders_.insert(artist.id, TilePainting::roundedPicture(image, size, dpr));
    }
    return *it;
}

void ArtistGridItem::paintTile(QPainter& painter, int index, const TileState& state, const QPalette& palette) const {
    // at() needs an index inside the list; the grid and the list must agree while painting.
    const Artist& artist = artists_.at(index);
    const QRect picture = pictureRect(state.rect);
    const qreal dpr = painter.device()->devicePixelRatioF();
    TilePainting::drawPictureShadow(painter, picture);
    painter.drawPixmap(picture.topLeft(), state.artwork ? *state.artwork : placeholder(artist, picture.size(), dpr));
    if (state.hasFocusFrame) {
        painter.setRenderHint(QPainter::Antialiasing);
        // With the outline moved out by 1.5 and a pen 3 wide, the ring covers 0 to 3 units outside
        // the picture and leaves the picture itself uncovered.
        painter.setPen(QPen(Theme::accent(palette), 3));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(picture).adjusted(-1.5, -1.5, 1.5, 1.5), TilePainting::kCornerRadius + 1,
                                TilePainting::kCornerRadius + 1);
    }
    TilePainting::drawPlayButton(painter, picture, state.hover);
    painter.setPen(palette.color(QPalette::WindowText));
    painter.setFont(nameFont());
    // QRect::bottom() is the last row inside the rectangle, hence the + 1: a picture from 0 with
    // height 150 has bottom 149, and the name starts at 158.
    TilePainting::drawWrappedText(painter, QPoint(state.rect.left(), picture.bottom() + 1 + kSpacing),
                                  state.rect.width(), artist.name, 1);
}

QString ArtistGridItem::accessibleText(int index) const {
    return artists_.value(index).name;
}

void ArtistGridItem::activate(int index) {
    if (index < 0 || index >= artists_.size()) {
        return;
    }
    // A copy, because the handler or the navigation may lead to a new list while the artist is
    // still in use.
    const Artist artist = artists_.at(index);
    // A handler set with setOnOpen() replaces the navigation; it does not run in addition to it.
    if (onOpen_) {
        onOpen_(artist);
    } else {
        NavigationLink::push(grid_, artist);
    }
}

void ArtistGridItem::play(int index) {
    if (index >= 0 && index < artists_.size()) {
        playArtist(artists_.at(index));
    }
}

void ArtistGridItem::fillContextMenu(QMenu& menu, int index) {
    // The actions capture the artist by value, so they act on the one the menu was opened for even
    // if the list changes meanwhile.
    const Artist artist = artists_.value(index);
    connect(menu.addAction(QStringLiteral("Play Now")), &QAction::triggered, this,
            [this, artist] { playArtist(artist); });
    connect(menu.addAction(QStringLiteral("Add to Queue")), &QAction::triggered, this,
            [this, artist] { enqueueArtist(artist, QueueOperation::addToQueue); });
    connect(menu.addAction(QStringLiteral("Play Next")), &QAction::triggered, this,
            [this, artist] { enqueueArtist(artist, QueueOperation::playNext); });
}

void ArtistGridItem::requestArtwork(int index, ArtworkAnswer answer) {
    if (!services_.artwork || index < 0 || index >= artists_.size()) {
        return;
    }
    services_.artwork->loadArtistArtwork(artists_.at(index).name,
                                         [answer = std::move(answer)](const ArtworkManager::ArtworkResult& result) {
                                             // Any result other than an image reaches the grid as
                                             // an empty answer.
                                             if (const QImage* image = std::get_if<QImage>(&result)) {
                                                 answer(*image);
                                             } else {
                                                 answer(std::nullopt);
                                             }
                                         });
}

void ArtistGridItem::tileSettled(int index) {
    if (index >= 0 && index < artists_.size()) {
        // Repeated settling costs nothing, as the loader ignores artists it has loaded or is about
        // to read.
        loader_->request(artists_.at(index).id);
    }
}
