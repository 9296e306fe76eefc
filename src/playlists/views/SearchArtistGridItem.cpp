/*
 * Draws and drives the artist tiles of a search as the delegate of a TileGridView: a round picture
 * with a shadow, the name and the track count. setArtists stores the list and hands the grid its
 * size; the other methods then answer by index into that list. The placeholder and the shadow are
 * cached for one pixel ratio and shared by the tiles. tileHeight and paintTile use the same fonts
 * and spacing and have to be changed together.
 */
#include "playlists/views/SearchArtistGridItem.h"

#include "app/NavigationLink.h"
#include "metadata/ArtworkManager.h"
#include "playlists/views/SearchPicture.h"
#include "ui/Theme.h"
#include "ui/TilePainting.h"

#include <QPainter>

namespace {

constexpr int spacing = 8;
constexpr int placeholderInset = 30;
constexpr int shadowBlur = 8;
constexpr int shadowDrop = 4;

QFont nameFont() {
    return Theme::font(Theme::TextStyle::subheadline, QFont::Medium);
}

QFont countFont() {
    return Theme::font(Theme::TextStyle::caption);
}

} // namespace

// The grid is the QObject parent, so it deletes this delegate along with its other children.
SearchArtistGridItem::SearchArtistGridItem(const AppServices& services, TileGridView* grid)
    : QObject(grid), services_(services), grid_(grid) {
    grid_->setDelegate(this);
}

void SearchArtistGridItem::setArtists(const QList<Artist>& artists) {
    // Replaced before the count is set, so that the new indexes already refer to the new list.
    artists_ = artists;
    grid_->setItemCount(int(artists.size()));
}

QString SearchArtistGridItem::tracksLine(const Artist& artist) {
    return QString::number(artist.trackCount) + QStringLiteral(" tracks");
}

std::int64_t SearchArtistGridItem::tileKey(int index) const {
    // value() gives a default Artist for an index out of range, where at() would require a valid
    // one.
    return artists_.value(index).id;
}

int SearchArtistGridItem::tileHeight(int) const {
    // Reserves two name lines whatever the name, so tiles are equally high. The count is painted
    // right under the name, so a one-line name leaves the spare room at the bottom.
    return pictureSize + spacing + 2 * QFontMetrics(nameFont()).height() + spacing +
           QFontMetrics(countFont()).height();
}

QRect SearchArtistGridItem::pictureRect(const QRect& tile) const {
    return {tile.topLeft(), QSize(pictureSize, pictureSize)};
}

QPixmap SearchArtistGridItem::preparePicture(const QImage& image, const QSize& size,
                                             qreal devicePixelRatio) const {
    // The shorter side sets the size: a request of 160 by 120 is filled at 120.
    return SearchPicture::filled(image, qMin(size.width(), size.height()), SearchPicture::circle,
                                 devicePixelRatio);
}

const QPixmap& SearchArtistGridItem::placeholder(const QPalette& palette, qreal dpr) const {
    // Rendered again when the pixel ratio differs, as after a move to another screen.
    if (placeholder_.isNull() || placeholder_.devicePixelRatio() != dpr) {
        const QColor secondary = Theme::secondary(palette);
        placeholder_ = SearchPicture::placeholder(QStringLiteral("person.fill"), pictureSize,
                                                  pictureSize - 2 * placeholderInset, SearchPicture::circle,
                                                  Theme::withOpacity(secondary, 0.2),
                                                  Theme::withOpacity(secondary, 0.5), dpr);
    }
    return placeholder_;
}

const QPixmap& SearchArtistGridItem::shadow(qreal dpr) const {
    // Black at 0.2 under the circle, blurred once and kept.
    if (shadow_.isNull() || shadow_.devicePixelRatio() != dpr) {
        // Leaves a margin of 2 * shadowBlur, 16, on each side of the circle for the blur to spread
        // into.
        const int side = pictureSize + 4 * shadowBlur;
        // Sized in device pixels and then given the ratio, so the painting below can use logical
        // coordinates.
        QImage image(QSize(side, side) * dpr, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(dpr);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 0, 0, 51));
        painter.drawEllipse(QRectF(2 * shadowBlur, 2 * shadowBlur, pictureSize, pictureSize));
        // The painter has to release the image before the blur reads it.
        painter.end();
        // The radius is scaled to device pixels: 8 becomes 12 at a ratio of 1.5.
        shadow_ = QPixmap::fromImage(TilePainting::blurred(image, qRound(shadowBlur * dpr)));
        shadow_.setDevicePixelRatio(dpr);
    }
    return shadow_;
}

void SearchArtistGridItem::paintTile(QPainter& painter, int index, const TileState& state,
                                     const QPalette& palette) const {
    const Artist& artist = artists_.at(index);
    const QRect picture = pictureRect(state.rect);
    const qreal dpr = painter.device()->devicePixelRatioF();
    // Shifted back by the shadow image's margin, then down by shadowDrop: -16 across and -16 + 4 =
    // -12 down.
    painter.drawPixmap(picture.topLeft() + QPoint(-2 * shadowBlur, -2 * shadowBlur + shadowDrop),
                       shadow(dpr));
    painter.drawPixmap(picture.topLeft(), state.artwork ? *state.artwork : placeholder(palette, dpr));
    if (state.hasFocusFrame) {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(Theme::accent(palette), 3));
        painter.setBrush(Qt::NoBrush);
        // The pen is 3 wide and centred on its path, so moving the path out by 1.5 puts the ring
        // just outside the picture.
        painter.drawEllipse(QRectF(picture).adjusted(-1.5, -1.5, 1.5, 1.5));
    }
    painter.setPen(palette.color(QPalette::WindowText));
    painter.setFont(nameFont());
    // QRect::bottom() is the last row inside the rectangle, hence the extra 1.
    const int nameTop = picture.bottom() + 1 + spacing;
    const int nameHeight = TilePainting::drawWrappedText(painter, QPoint(state.rect.left(), nameTop),
                                                         pictureSize, artist.name, 2);
    painter.setPen(Theme::secondary(palette));
    painter.setFont(countFont());
    TilePainting::drawWrappedText(painter, QPoint(state.rect.left(), nameTop + nameHeight + spacing),
                                  pictureSize, tracksLine(artist), 1);
}

QString SearchArtistGridItem::accessibleText(int index) const {
    const Artist artist = artists_.value(index);
    return artist.name + QStringLiteral(", ") + tracksLine(artist);
}

void SearchArtistGridItem::activate(int index) {
    if (index < 0 || index >= artists_.size()) {
        return;
    }
    // A copy, so the artist stays valid if opening it leads to setArtists being called.
    const Artist artist = artists_.at(index);
    if (onOpen_) {
        onOpen_(artist);
    } else {
        NavigationLink::push(grid_, artist);
    }
}

void SearchArtistGridItem::requestArtwork(int index, ArtworkAnswer answer) {
    // In these cases `answer` is not called; after a load, a result that holds no image is
    // answered with nullopt.
    if (!services_.artwork || index < 0 || index >= artists_.size()) {
        return;
    }
    services_.artwork->loadArtistArtwork(
        artists_.at(index).name, [answer = std::move(answer)](const ArtworkManager::ArtworkResult& result) {
            if (const QImage* image = std::get_if<QImage>(&result)) {
                answer(*image);
            } else {
                answer(std::nullopt);
            }
        });
}
