#include "views/browse/ArtistAlbumsSection.h"

#include "ui/Theme.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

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
    gridSlot_ = new QVBoxLayout;
    gridSlot_->setContentsMargins(16, 0, 16, 0);
    layout->addLayout(gridSlot_);
    toggle_ = new QPushButton(this);
    toggle_->setObjectName(QStringLiteral("showAllAlbums"));
    toggle_->setFlat(true);
    toggle_->setCursor(Qt::PointingHandCursor);
    toggle_->setFont(Theme::font(Theme::TextStyle::subheadline, QFont::Medium));
    toggle_->setStyleSheet(QStringLiteral("QPushButton { border: none; padding: 0 16px; text-align: left; color: %1; }")
                               .arg(Theme::accent(toggle_->palette()).name()));
    connect(toggle_, &QPushButton::clicked, this, &ArtistAlbumsSection::toggleShowAllAlbums);
    layout->addWidget(toggle_, 0, Qt::AlignLeft);
    refresh();
}

void ArtistAlbumsSection::setAlbums(const QList<Album>& albums) {
    albums_ = albums;
    refresh();
}

QList<Album> ArtistAlbumsSection::displayedAlbums() const {
    return showAllAlbums_ ? albums_ : albums_.mid(0, initialAlbumCount);
}

void ArtistAlbumsSection::toggleShowAllAlbums() {
    showAllAlbums_ = !showAllAlbums_;
    refresh();
}

void ArtistAlbumsSection::refresh() {
    toggle_->setVisible(albums_.size() > initialAlbumCount);
    toggle_->setText(showAllAlbums_ ? QStringLiteral("Show Less")
                                    : QStringLiteral("Show All %1 Albums").arg(albums_.size()));
    Q_EMIT displayedAlbumsChanged();
}
