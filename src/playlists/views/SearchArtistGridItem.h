#pragma once

#include "app/AppServices.h"
#include "models/Artist.h"
#include "ui/TileGridDelegate.h"
#include "ui/TileGridView.h"

#include <QList>
#include <QObject>

#include <functional>

// The artist tile of the search results page: a round 180 px picture with a shadow ("person.fill"
// on a tinted disc while there is none), the name on up to two lines and "N tracks"; activating a
// tile opens the artist's page. It draws the tiles of one TileGridView, which it serves as delegate.
class SearchArtistGridItem : public QObject, public TileGridDelegate {
    Q_OBJECT
public:
    static constexpr int pictureSize = 180;

    SearchArtistGridItem(const AppServices& services, TileGridView* grid);

    void setArtists(const QList<Artist>& artists);
    const QList<Artist>& artists() const { return artists_; }
    // Activation pushes the artist page by default.
    void setOnOpen(std::function<void(const Artist&)> onOpen) { onOpen_ = std::move(onOpen); }

    static QString tracksLine(const Artist& artist);

    // TileGridDelegate
    std::int64_t tileKey(int index) const override;
    int tileHeight(int tileWidth) const override;
    QRect pictureRect(const QRect& tile) const override;
    void paintTile(QPainter& painter, int index, const TileState& state,
                   const QPalette& palette) const override;
    QString accessibleText(int index) const override;
    void activate(int index) override;
    void play(int index) override { activate(index); }
    void fillContextMenu(QMenu&, int) override {}
    void requestArtwork(int index, ArtworkAnswer answer) override;
    QPixmap preparePicture(const QImage& image, const QSize& size, qreal devicePixelRatio) const override;

private:
    const QPixmap& placeholder(const QPalette& palette, qreal dpr) const;
    const QPixmap& shadow(qreal dpr) const;

    AppServices services_;
    TileGridView* grid_;
    QList<Artist> artists_;
    std::function<void(const Artist&)> onOpen_;
    mutable QPixmap placeholder_;
    mutable QPixmap shadow_;
};
