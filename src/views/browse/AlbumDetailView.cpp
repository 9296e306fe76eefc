/*
 * Builds an album's page and keeps it current. The constructor shows the album it was given at
 * once; each appearance then asks for the cover and the artist row, whose answers come back
 * through applyArtwork and applyArtist. Notifications re-read the album row or the cover while the
 * page exists. What the header shows is derived from album_ and artist_ in showAlbum, so a change
 * to either must be followed by that call. The play and queue actions read the tracks anew from
 * the database.
 */
#include "views/browse/AlbumDetailView.h"

#include "app/NavigationLink.h"
#include "database/AlbumDAO.h"
#include "database/ArtistDAO.h"
#include "database/TrackDAO.h"
#include "shared/Formatting.h"
#include "shared/NotificationCenter.h"
#include "shared/Notifications.h"
#include "ui/PaletteFollower.h"
#include "ui/PlainText.h"
#include "ui/Theme.h"
#include "ui/Toast.h"
#include "views/browse/AlbumSongsView.h"
#include "views/browse/BrowseTexts.h"
#include "views/browse/CollectionActions.h"
#include "views/browse/DetailHeader.h"
#include "views/browse/HeaderPicture.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QShowEvent>
#include <QMenu>
#include <QVBoxLayout>

AlbumDetailView::AlbumDetailView(const AppServices& services, const Album& album, QWidget* parent)
    : QWidget(parent), services_(services), album_(album) {
    setObjectName(QStringLiteral("AlbumDetailView"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* picture = new HeaderPicture(HeaderPicture::Shape::roundedSquare, {});
    picture->setObjectName(QStringLiteral("cover"));
    // The palette is asked for at each painting, not captured once, so the placeholder takes on
    // the colours then in force.
    picture->setPlaceholder([picture](QPainter& painter, const QRectF& rect) {
        HeaderPicture::paintAlbumPlaceholder(painter, rect, picture->palette());
    });
    if (services_.chooseArtwork) {
        picture->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(picture, &QWidget::customContextMenuRequested, this, [this, picture](const QPoint& at) {
            // exec blocks until the menu closes, and the temporary unique_ptr deletes the menu
            // right after.
            makeCoverMenu()->exec(picture->mapToGlobal(at));
        });
    }
    header_ = new DetailHeader(picture, this);
    connect(header_, &DetailHeader::actionTriggered, this, [this](DetailHeader::Action action) {
        switch (action) {
        case DetailHeader::Action::play:
            return playAlbum();
        case DetailHeader::Action::shuffle:
            return shuffleAlbum();
        case DetailHeader::Action::addToQueue:
            return addAlbumToQueue();
        case DetailHeader::Action::playNext:
            return playAlbumNext();
        }
    });

    // Label and link hold the same name in the same place; showAlbum makes at most one of them
    // visible.
    auto* artistLine = new QWidget(header_);
    auto* artistLayout = new QVBoxLayout(artistLine);
    artistLayout->setContentsMargins(0, 0, 0, 0);
    const QFont artistFont = Theme::font(Theme::TextStyle::title3);
    artistLabel_ = PlainText::label(QString(), artistLine);
    artistLabel_->setObjectName(QStringLiteral("artistName"));
    artistLabel_->setFont(artistFont);
    Theme::useSecondaryText(artistLabel_);
    artistLink_ = new QPushButton(artistLine);
    artistLink_->setObjectName(QStringLiteral("artistLink"));
    artistLink_->setFont(artistFont);
    artistLink_->setFlat(true);
    artistLink_->setCursor(Qt::PointingHandCursor);
    PaletteFollower::useStyleSheet(artistLink_, [](const QPalette& p) {
        return QStringLiteral("QPushButton { border: none; padding: 0; text-align: left; color: %1; }")
            .arg(Theme::accent(p).name());
    });
    connect(artistLink_, &QPushButton::clicked, this, &AlbumDetailView::openArtist);
    artistLayout->addWidget(artistLabel_);
    artistLayout->addWidget(artistLink_);
    header_->setSubtitle(artistLine);
    layout->addWidget(header_);

    songs_ = new AlbumSongsView(services_, album_, this);
    layout->addWidget(songs_, 1);
    toast_ = new Toast(this);

    // Both callbacks capture this, so the destructor has to remove the observers.
    NotificationCenter& center = NotificationCenter::defaultCenter();
    center.addObserver(this, Notifications::trackMetadataChanged,
                       [this](const Notification&) { reloadAlbum(); });
    center.addObserver(this, Notifications::artworkDidChange,
                       [this](const Notification& notification) { handleArtworkDidChange(notification); });
    showAlbum();
}

AlbumDetailView::~AlbumDetailView() {
    NotificationCenter::defaultCenter().removeObservers(this);
}

// A year of 1999 gives five texts: year, dot, track count, dot, duration. Without a year, or with
// one below 1, the first two are left out.
QStringList AlbumDetailView::infoTexts(const Album& album) {
    QStringList texts;
    if (album.year && *album.year >= 1) {
        texts << QString::number(*album.year) << QStringLiteral("•");
    }
    texts << BrowseTexts::count(album.trackCount, QStringLiteral("track")) << QStringLiteral("•")
          << formatDuration(album.totalDuration);
    return texts;
}

void AlbumDetailView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Spontaneous events come from the window system, for instance when a minimized window is
    // restored; they bring no new appearance of the page and cause no reading.
    if (!event->spontaneous()) {
        loadDetails(); // every appearance, also on coming back from a page pushed over this one
    }
}

void AlbumDetailView::loadDetails() {
    requestArtwork();
    resolveArtist();
}

void AlbumDetailView::showAlbum() {
    header_->setTitle(album_.title);
    header_->setInfoTexts(infoTexts(album_));
    const bool hasName = album_.artistName.has_value();
    const QString name = album_.artistName.value_or(QString());
    PlainText::setLabelText(artistLabel_, name);
    artistLink_->setText(PlainText::actionTitle(name));
    // The name is a link only once the artist row is there, since openArtist needs the row to
    // push. An album without an artist name shows neither widget.
    artistLabel_->setVisible(hasName && !artist_);
    artistLink_->setVisible(hasName && artist_);
}

// When the row is gone or there is no database, the album last shown stays. The artist is resolved
// after album_ is replaced, because the change may have given the album another artist id.
void AlbumDetailView::reloadAlbum() {
    if (services_.database) {
        if (std::optional<Album> fresh = AlbumDAO(*services_.database).getAlbum(album_.id)) {
            album_ = *fresh;
            showAlbum();
        }
    }
    resolveArtist();
}

void AlbumDetailView::resolveArtist() {
    if (!album_.artistId || !services_.database) {
        return; // no artist id: the row read before (if any) stays
    }
    // The database pointer and the id are copied, so the read itself touches no member of this
    // view; only the second function, which applies the result, does.
    DatabaseManager* db = services_.database;
    const std::int64_t artistId = *album_.artistId;
    artistLoad_.run([db, artistId] { return ArtistDAO(*db).getArtist(artistId); },
                    [this](std::optional<Artist> artist) { applyArtist(std::move(artist)); });
}

// An empty result replaces the earlier row too, which turns the link back into a plain label. The
// signal comes last, so its receivers find the page already updated.
void AlbumDetailView::applyArtist(std::optional<Artist> artist) {
    artist_ = std::move(artist);
    showAlbum();
    Q_EMIT artistApplied();
}

void AlbumDetailView::openArtist() {
    if (artist_) {
        NavigationLink::push(this, *artist_);
    }
}

void AlbumDetailView::requestArtwork() {
    if (!services_.artwork) {
        return;
    }
    // Each request takes a new number. If request 1 is still open when new artwork starts request
    // 2, the answer to 1 finds the counter at 2 and is dropped. self is tested first because the
    // view may be gone by the time the answer comes.
    const std::uint64_t generation = ++artworkGeneration_;
    QPointer<AlbumDetailView> self(this);
    services_.artwork->loadAlbumArtwork(album_.title, album_.artistName,
                                        [self, generation](const ArtworkManager::ArtworkResult& result) {
                                            if (self && self->artworkGeneration_ == generation) {
                                                self->applyArtwork(result);
                                            }
                                        });
}

// A result that holds no image changes nothing: the header keeps the picture or placeholder it
// has.
void AlbumDetailView::applyArtwork(const ArtworkManager::ArtworkResult& result) {
    if (const QImage* image = std::get_if<QImage>(&result)) {
        header_->picture()->setImage(*image);
    }
}

// The caller owns the menu. It is empty when the services offer no artwork choice. The action
// reads album_ when triggered, so it passes on the row as last reloaded.
std::unique_ptr<QMenu> AlbumDetailView::makeCoverMenu() {
    auto menu = std::make_unique<QMenu>(this);
    if (services_.chooseArtwork) {
        menu->addAction(QStringLiteral("Choose Artwork..."), this, [this] { services_.chooseArtwork(album_); });
    }
    return menu;
}

void AlbumDetailView::handleArtworkDidChange(const Notification& notification) {
    const QVariant albumId = notification.userInfo.value(QStringLiteral("albumId"));
    // The type is tested first because toLongLong turns a missing value into 0, which would then
    // be compared as an id.
    const bool integer = albumId.typeId() == QMetaType::LongLong || albumId.typeId() == QMetaType::Int;
    if (!integer || albumId.toLongLong() != album_.id) {
        return;
    }
    // Clearing comes before the request: applyArtwork ignores an answer without an image, so the
    // old cover would otherwise stay after its artwork was removed.
    header_->picture()->clearImage();
    requestArtwork();
}

// Read on each action rather than kept, so changes to the library since the page opened are
// included. Without a database the list is empty.
QList<Track> AlbumDetailView::readTracks() const {
    if (!services_.database) {
        return {};
    }
    return TrackDAO(*services_.database).getTracksByAlbum(album_.id);
}

void AlbumDetailView::playAlbum() {
    CollectionActions::play(services_, readTracks());
}

void AlbumDetailView::shuffleAlbum() {
    CollectionActions::shuffle(services_, readTracks());
}

void AlbumDetailView::addAlbumToQueue() {
    const QList<Track> tracks = readTracks();
    // The confirmation appears only when the action reports success, and its count is that of the
    // very list handed over.
    if (CollectionActions::addToQueue(services_, tracks)) {
        toast_->showTextClearedOnItsOwn(
            BrowseTexts::queueConfirmation(tracks.size(), BrowseTexts::QueuePlacement::end));
    }
}

void AlbumDetailView::playAlbumNext() {
    const QList<Track> tracks = readTracks();
    if (CollectionActions::playNext(services_, tracks)) {
        toast_->showTextClearedOnItsOwn(
            BrowseTexts::queueConfirmation(tracks.size(), BrowseTexts::QueuePlacement::next));
    }
}
