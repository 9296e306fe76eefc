/*
 * Shows an artist's albums in a grid that holds either the first few or all of them, with a button
 * to switch. New albums and the button both go through refresh, which hands the current selection
 * to the tiles, updates the button and emits displayedAlbumsChanged. When the section is visible,
 * the button also animates the grid from its old height to the one the new tiles need.
 */
#include "views/browse/ArtistAlbumsSection.h"

#include "ui/PaletteFollower.h"
#include "ui/Theme.h"
#include "ui/TileGridView.h"
#include "views/browse/AlbumGridItem.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

ArtistAlbumsSection::ArtistAlbumsSection(const AppServices& services, QWidget* parent)
    : QWidget(parent), services_(services) {
    setObjectName(QStringLiteral("albumsSection"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    auto* title = new QLabel(QStringLiteral("Albums"), this);
    title->setFont(Theme::font(Theme::TextStyle::title2, QFont::Bold));
    title->setContentsMargins(16, 0, 16, 0);
    layout->addWidget(title);

    // As tall as its tiles; the page around it scrolls.
    grid_ = new TileGridView(this);
    grid_->setObjectName(QStringLiteral("albumGrid"));
    grid_->setMode(TileGridView::Mode::fitContent);
    tiles_ = new AlbumGridItem(services_, grid_);
    auto* gridRow = new QVBoxLayout;
    gridRow->setContentsMargins(16, 0, 16, 0);
    gridRow->addWidget(grid_);
    layout->addLayout(gridRow);

    heightAnimation_ = new QVariantAnimation(this);
    heightAnimation_->setDuration(toggleAnimationMs);
    heightAnimation_->setEasingCurve(QEasingCurve::InOutQuad);
    // A fixed height sets minimum and maximum together, so the surrounding layout has to follow
    // each step of the animation.
    connect(heightAnimation_, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { grid_->setFixedHeight(value.toInt()); });
    // Lifts the limits left by the last step; otherwise the grid would keep that height when its
    // width or its albums change later. QWIDGETSIZE_MAX is Qt's value for no maximum.
    connect(heightAnimation_, &QVariantAnimation::finished, this, [this] {
        grid_->setMinimumHeight(0);
        grid_->setMaximumHeight(QWIDGETSIZE_MAX);
    });

    toggle_ = new QPushButton(this);
    toggle_->setObjectName(QStringLiteral("showAllAlbums"));
    toggle_->setFlat(true);
    toggle_->setCursor(Qt::PointingHandCursor);
    toggle_->setFont(Theme::font(Theme::TextStyle::subheadline, QFont::Medium));
    PaletteFollower::useStyleSheet(toggle_, [](const QPalette& p) {
        return QStringLiteral("QPushButton { border: none; padding: 0 16px; text-align: left; color: %1; }")
            .arg(Theme::accent(p).name());
    });
    connect(toggle_, &QPushButton::clicked, this, &ArtistAlbumsSection::toggleShowAllAlbums);
    layout->addWidget(toggle_, 0, Qt::AlignLeft);
    refresh();
}

void ArtistAlbumsSection::setAlbums(const QList<Album>& albums) {
    albums_ = albums;
    refresh();
}

QList<Album> ArtistAlbumsSection::displayedAlbums() const {
    // mid stops at the end of the list: 4 albums give 4, and 9 albums give the first 6.
    return showAllAlbums_ ? albums_ : albums_.mid(0, initialAlbumCount);
}

void ArtistAlbumsSection::toggleShowAllAlbums() {
    // Read before refresh replaces the tiles, because this is where the animation starts. A click
    // during a running animation continues from the height reached so far.
    const int from = grid_->height();
    showAllAlbums_ = !showAllAlbums_;
    refresh();
    if (isVisible()) {
        animateHeight(from);
    }
}

// The grid grows or shrinks to its new height over a quarter second.
void ArtistAlbumsSection::animateHeight(int from) {
    const int to = grid_->heightForWidth(grid_->width());
    // stop does not emit finished, so the height limits of an interrupted run stay in place until
    // the new run ends and lifts them.
    heightAnimation_->stop();
    heightAnimation_->setStartValue(from);
    heightAnimation_->setEndValue(to);
    heightAnimation_->start();
}

void ArtistAlbumsSection::refresh() {
    const QList<Album> shown = displayedAlbums();
    // The same albums keep their tiles, so a reload without changes does not rebuild the grid. The
    // button and the signal below are handled in either case.
    if (shown != tiles_->albums()) {
        tiles_->setAlbums(shown);
    }
    // Six albums or fewer need no button; with 7 it reads "Show All 7 Albums".
    toggle_->setVisible(albums_.size() > initialAlbumCount);
    toggle_->setText(showAllAlbums_ ? QStringLiteral("Show Less")
                                    : QStringLiteral("Show All %1 Albums").arg(albums_.size()));
    Q_EMIT displayedAlbumsChanged();
}
