/*
 * Draws and operates the album tiles of one grid, which calls in here as its delegate with an
 * index into albums_. setAlbums stores the list and gives the grid its sections, after which the
 * grid asks for heights, painting, covers and menus. tileHeight and paintTile have to agree on
 * fonts and spacing, as the first reserves the room the second fills. Playing and queueing read
 * the album's tracks from the database and pass them to the queue and player.
 */
#include "views/browse/AlbumGridItem.h"

#include "app/NavigationLink.h"
#include "database/TrackDAO.h"
#include "metadata/ArtworkManager.h"
#include "playback/PlayerManager.h"
#include "playback/QueueManager.h"
#include "shared/NotificationCenter.h"
#include "shared/Notifications.h"
#include "ui/Symbols.h"
#include "ui/Theme.h"
#include "ui/TilePainting.h"

#include <QMenu>
#include <QPainter>
#include <QPainterPath>

namespace {

constexpr int kSpacing = 8;
constexpr int kPlaceholderInset = 30;
constexpr int kInfoWidth = 180;
constexpr int kInfoSpacing = 4;

// These fonts are used both to measure a tile and to paint it; a font changed in only one of the
// two places would let text run out of the tile or leave a gap.
QFont titleFont() {
    return Theme::font(Theme::TextStyle::subheadline, QFont::Medium);
}
QFont artistFont() {
    return Theme::font(Theme::TextStyle::caption);
}
QFont infoFont() {
    return Theme::font(Theme::TextStyle::caption2);
}

} // namespace

// As a child of the grid, the item is deleted along with it, so grid_ stays valid for the
// callbacks below.
AlbumGridItem::AlbumGridItem(const AppServices& services, TileGridView* grid)
    : QObject(grid), services_(services), grid_(grid) {
    grid_->setDelegate(this);
    NotificationCenter& center = NotificationCenter::defaultCenter();
    center.addObserver(this, Notifications::artworkDidChange, [this](const Notification& notification) {
        const QVariant id = notification.userInfo.value(QStringLiteral("albumId"));
        // Only whole-number ids are passed on. A missing value would convert to 0 and be taken for
        // an album id.
        switch (id.typeId()) {
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
            grid_->reloadArtwork(id.toLongLong());
            break;
        default:
            break; // absent or not a whole number
        }
    });
    center.addObserver(this, Notifications::libraryDidUpdate,
                       [this](const Notification&) { grid_->forgetMissingArtwork(); });
}

AlbumGridItem::~AlbumGridItem() {
    NotificationCenter::defaultCenter().removeObservers(this);
}

void AlbumGridItem::setAlbums(const QList<Album>& albums) {
    setAlbums(albums, {TileGridView::Section{QString(), int(albums.size())}});
}

void AlbumGridItem::setAlbums(const QList<Album>& albums, const QList<TileGridView::Section>& sections) {
    // The list is replaced first, so whatever the grid asks for from within setSections is
    // answered from the new albums.
    albums_ = albums;
    grid_->setSections(sections);
}

// Year 1999 with 12 tracks gives "1999", the dot and "12 tracks"; with a count of 0 only "1999" is
// left, and without a year only the count.
QStringList AlbumGridItem::infoParts(const Album& album) {
    QStringList parts;
    if (album.year) {
        parts << QString::number(*album.year);
    }
    if (album.year && album.trackCount >= 1) {
        parts << QStringLiteral("\u2022");
    }
    if (album.trackCount >= 1) {
        parts << QString::number(album.trackCount) + QStringLiteral(" tracks");
    }
    return parts;
}

QString AlbumGridItem::infoLine(const Album& album) {
    return infoParts(album).join(QLatin1Char(' '));
}

QString AlbumGridItem::accessibleLabel(const Album& album) {
    return album.title + QStringLiteral(" by ") + album.artistName.value_or(QStringLiteral("Unknown Artist"));
}

QList<Track> AlbumGridItem::albumTracks(const Album& album) const {
    if (!services_.database) {
        return {};
    }
    return TrackDAO(*services_.database).getTracksByAlbum(album.id, AlbumTrackOrder::trackNumber);
}

// The queue is set before playback starts, and its start index 0 stands for the same track the
// player is given. An empty album leaves the current queue untouched.
void AlbumGridItem::playAlbum(const Album& album) {
    const QList<Track> tracks = albumTracks(album);
    if (tracks.isEmpty() || !services_.queue || !services_.player) {
        return;
    }
    services_.queue->setQueue(tracks, 0);
    services_.player->playTrack(tracks.first());
}

void AlbumGridItem::enqueueAlbum(const Album& album, QueueOperation operation) {
    if (!services_.queue) {
        return;
    }
    const QList<Track> tracks = albumTracks(album);
    if (operation == QueueOperation::addToQueue) {
        services_.queue->addToQueue(tracks);
    } else {
        services_.queue->playNext(tracks);
    }
}

// An index outside the list gives the id of a default-constructed Album instead of failing.
std::int64_t AlbumGridItem::tileKey(int index) const {
    return albums_.value(index).id;
}

// The picture is counted as high as the tile is wide, and two title lines and an artist line are
// reserved even if an album needs less, so every tile has the same height. With width 180 and line
// heights of 18, 15 and 13 this is 180 + 8 + 36 + 8 + 15 + 8 + 13 = 268.
int AlbumGridItem::tileHeight(int tileWidth) const {
    return tileWidth + kSpacing + 2 * QFontMetrics(titleFont()).height() + kSpacing +
           QFontMetrics(artistFont()).height() + kSpacing + QFontMetrics(infoFont()).height();
}

// Returns a reference into placeholders_, to be used before the next call, since that may insert
// or clear. Size, pixel ratio and colour form the key, so a change of theme or screen finds no
// stale picture.
const QPixmap& AlbumGridItem::placeholder(const QSize& size, const QPalette& palette, qreal dpr) const {
    const QColor secondary = Theme::secondary(palette);
    const QString key =
        QStringLiteral("%1x%2@%3/%4").arg(size.width()).arg(size.height()).arg(dpr).arg(secondary.rgba());
    auto it = placeholders_.find(key);
    if (it != placeholders_.end()) {
        return *it;
    }
    // Resizing the grid makes new keys all the time; once nine pictures are held, the next new one
    // empties the cache first.
    if (placeholders_.size() > 8) {
        placeholders_.clear();
    }
    // Allocated in device pixels but painted in logical ones: size 180 at ratio 2 makes 360
    // pixels, and the coordinates below still run to 180.
    QPixmap pixmap(size * dpr);
    pixmap.setDevicePixelRatio(dpr);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(size)), TilePainting::kCornerRadius,
                        TilePainting::kCornerRadius);
    painter.fillPath(path, Theme::withOpacity(secondary, 0.2));
    const QRect symbolArea =
        QRect(QPoint(0, 0), size)
            .adjusted(kPlaceholderInset, kPlaceholderInset, -kPlaceholderInset, -kPlaceholderInset);
    // A 180 tile leaves 180 - 2 * 30 = 120 for the symbol. Below 60 the area turns negative, and
    // the lower bound of 1 keeps the side valid.
    const int side = std::max(1, std::min(symbolArea.width(), symbolArea.height()));
    const QPixmap symbol =
        Symbols::pixmap(QStringLiteral("opticaldisc.fill"), side, Theme::withOpacity(secondary, 0.5), dpr);
    // QRect::center rounds down for an even side: for the area from 30 to 149 it is 89, and 89 -
    // 60 + 1 gives 30 again.
    const QRect target(symbolArea.center().x() - side / 2 + 1, symbolArea.center().y() - side / 2 + 1, side,
                       side);
    painter.drawPixmap(target, symbol);
    // Painting must end before the pixmap is copied into the cache, as the painter itself lives
    // until the function returns.
    painter.end();
    return *placeholders_.insert(key, pixmap);
}

void AlbumGridItem::paintTile(QPainter& painter, int index, const TileState& state,
                              const QPalette& palette) const {
    if (index < 0 || index >= albums_.size()) {
        return; // sections counted more tiles than the list holds
    }
    const Album& album = albums_.at(index);
    const QRect picture = pictureRect(state.rect);
    const qreal dpr = painter.device()->devicePixelRatioF();
    TilePainting::drawPictureShadow(painter, picture, state.artwork != nullptr);
    painter.drawPixmap(picture.topLeft(),
                       state.artwork ? *state.artwork : placeholder(picture.size(), palette, dpr));
    if (state.hasFocusFrame) {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(Theme::accent(palette), 3));
        painter.setBrush(Qt::NoBrush);
        // The line is 3 wide and centred 1.5 outside the picture, so its inner edge meets the
        // picture's edge and covers none of the cover.
        painter.drawRoundedRect(QRectF(picture).adjusted(-1.5, -1.5, 1.5, 1.5),
                                TilePainting::kCornerRadius + 1, TilePainting::kCornerRadius + 1);
    }
    TilePainting::drawPlayButton(painter, picture, state.hover);

    // QRect::bottom is the last row inside the rectangle, hence the extra 1. From here y moves by
    // what each text reports, and a missing artist lets the info line move up.
    int y = picture.bottom() + 1 + kSpacing;
    const int width = state.rect.width();
    painter.setPen(palette.color(QPalette::WindowText));
    painter.setFont(titleFont());
    y += TilePainting::drawWrappedText(painter, QPoint(state.rect.left(), y), width, album.title, 2) +
         kSpacing;
    const QColor secondary = Theme::secondary(palette);
    painter.setPen(secondary);
    if (album.artistName) {
        painter.setFont(artistFont());
        y += TilePainting::drawWrappedText(painter, QPoint(state.rect.left(), y), width, *album.artistName,
                                           1) +
             kSpacing;
    }
    painter.setFont(infoFont());
    const QFontMetrics metrics(painter.font());
    // The row is at most 180 wide, also in wider tiles. If the first part is 30 wide, the next
    // starts at 34 and has 146 left; a part beyond the end gets width 0.
    const QRect info(state.rect.left(), y, std::min(width, kInfoWidth), metrics.height());
    // The parts stand 4 apart, as a row of separate texts would.
    int x = info.left();
    for (const QString& part : infoParts(album)) {
        painter.drawText(QRect(x, info.top(), std::max(0, info.right() + 1 - x), info.height()),
                         Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, part);
        x += metrics.horizontalAdvance(part) + kInfoSpacing;
    }
}

QString AlbumGridItem::accessibleText(int index) const {
    return accessibleLabel(albums_.value(index));
}

void AlbumGridItem::activate(int index) {
    if (index < 0 || index >= albums_.size()) {
        return;
    }
    // Copied, because the callback may lead to setAlbums, which would leave a reference into the
    // old list dangling.
    const Album album = albums_.at(index);
    if (onOpen_) {
        onOpen_(album);
    } else {
        NavigationLink::push(grid_, album);
    }
}

void AlbumGridItem::play(int index) {
    if (index >= 0 && index < albums_.size()) {
        playAlbum(albums_.at(index));
    }
}

// Each action keeps its own copy of the album, so it acts on the tile the menu was opened for even
// if the list is replaced meanwhile.
void AlbumGridItem::fillContextMenu(QMenu& menu, int index) {
    const Album album = albums_.value(index);
    connect(menu.addAction(QStringLiteral("Play Now")), &QAction::triggered, this,
            [this, album] { playAlbum(album); });
    connect(menu.addAction(QStringLiteral("Add to Queue")), &QAction::triggered, this,
            [this, album] { enqueueAlbum(album, QueueOperation::addToQueue); });
    connect(menu.addAction(QStringLiteral("Play Next")), &QAction::triggered, this,
            [this, album] { enqueueAlbum(album, QueueOperation::playNext); });
    // A divider is added only together with the items it sets apart.
    if (extendMenu_) {
        menu.addSeparator();
        extendMenu_(menu, album);
    }
    if (services_.chooseArtwork) {
        menu.addSeparator();
        connect(menu.addAction(QStringLiteral("Choose Artwork...")), &QAction::triggered, this,
                [choose = services_.chooseArtwork, album] { choose(album); });
    }
}

// The answer is called with the image, or with nullopt for a result that holds none. With no
// artwork service or an index outside the list, nothing is requested and the answer is not called.
void AlbumGridItem::requestArtwork(int index, ArtworkAnswer answer) {
    if (!services_.artwork || index < 0 || index >= albums_.size()) {
        return;
    }
    const Album& album = albums_.at(index);
    services_.artwork->loadAlbumArtwork(
        album.title, album.artistName,
        [answer = std::move(answer)](const ArtworkManager::ArtworkResult& result) {
            if (const QImage* image = std::get_if<QImage>(&result)) {
                answer(*image);
            } else {
                answer(std::nullopt);
            }
        });
}
