/*
 * Shows the current track in a scrollable panel, or a placeholder page when there is none. The
 * track page is built once, the first time a track needs it, and later tracks refill the same
 * widgets. Signals from the now-playing and progress managers lead to the show... methods, which
 * read the managers' present values instead of carrying data in the signals. Those for artwork,
 * lyrics and progress do nothing until the track page exists. The service pointers may be null,
 * and each use checks for that.
 */
#include "views/player/NowPlayingView.h"

#include "database/AlbumDAO.h"
#include "database/ArtistDAO.h"
#include "database/TrackDAO.h"
#include "playback/NowPlayingManager.h"
#include "playback/PlaybackProgressManager.h"
#include "playback/PlayerManager.h"
#include "platform/FileManager.h"
#include "playlists/PlaylistFileWriter.h"
#include "shared/Formatting.h"
#include "shared/NotificationCenter.h"
#include "shared/Notifications.h"
#include "ui/PaletteFollower.h"
#include "ui/Divider.h"
#include "ui/PlainText.h"
#include "ui/StarRatingView.h"
#include "ui/Symbols.h"
#include "ui/Theme.h"
#include "views/player/ImmersiveWindowManager.h"
#include "views/player/NowPlayingArtworkView.h"
#include "views/player/NowPlayingLyricsSection.h"
#include "views/player/SyncedLyricsView.h"
#include "views/player/TrackFormatText.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

// The label starts empty and wraps. Its colour goes through PaletteFollower instead of being set
// on the label here.
QLabel* textLabel(QWidget* parent, Theme::TextStyle style, QColor colour, QFont::Weight weight = QFont::Normal) {
    QLabel* label = PlainText::label(QString(), parent);
    label->setFont(Theme::font(style, weight));
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    label->setWordWrap(true);
    PaletteFollower::useTextColour(label, colour);
    return label;
}

// A small symbol with a caption beside it, as the year and genre items are drawn.
QWidget* symbolItem(QWidget* parent, const QString& symbol, QLabel** text) {
    // The caller gets both parts: the label through `text`, which must not be null, for changing
    // the words, and the returned item for hiding icon and words together.
    auto* item = new QWidget(parent);
    auto* row = new QHBoxLayout(item);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    const QColor secondary = Theme::secondary(parent->palette());
    auto* icon = new QLabel(item);
    Symbols::apply(icon, symbol, Theme::pixelSize(Theme::TextStyle::caption), secondary);
    *text = textLabel(item, Theme::TextStyle::caption, secondary);
    (*text)->setWordWrap(false);
    row->addWidget(icon);
    row->addWidget(*text);
    return item;
}

// With no text, the label is only hidden and keeps its old words and accessible name. An empty
// string counts as text and leaves the label visible. With the prefix "Year: ", the text "1999" is
// announced as "Year: 1999".
void setShown(QLabel* label, const std::optional<QString>& text, const QString& accessiblePrefix = {}) {
    label->setVisible(text.has_value());
    if (text) {
        PlainText::setLabelText(label, *text);
        label->setAccessibleName(accessiblePrefix + *text);
    }
}

} // namespace

NowPlayingView::NowPlayingView(AppServices services, QWidget* parent)
    : QScrollArea(parent), services_(std::move(services)) {
    setObjectName(QStringLiteral("NowPlayingView"));
    setAccessibleName(QStringLiteral("Now Playing"));
    setMinimumWidth(minimumPanelWidth);
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(false);
    faces_ = new QStackedWidget;
    faces_->setAutoFillBackground(false);
    placeholder_ = buildPlaceholder();
    faces_->addWidget(placeholder_);
    setWidget(faces_);
    // Has to be repeated after setWidget(), because QScrollArea turns the background fill on for
    // the widget it is given.
    faces_->setAutoFillBackground(false); // the window's tint shows through
    observe();
    // Runs first because it may build the track page; with no track, the three calls after it
    // return at once.
    showTrack();
    showArtwork();
    showLyrics();
    showProgress();
}

QWidget* NowPlayingView::buildPlaceholder() {
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    column->setSpacing(16);
    column->addStretch(1);
    const QColor secondary = Theme::secondary(palette());
    auto* icon = new QLabel(page);
    icon->setObjectName(QStringLiteral("placeholderIcon"));
    Symbols::apply(icon, QStringLiteral("music.note"), 100, Theme::withOpacity(secondary, 0.5));
    icon->setAlignment(Qt::AlignCenter);
    QLabel* title = textLabel(page, Theme::TextStyle::title2, secondary, QFont::Medium);
    title->setText(QStringLiteral("No Track Playing"));
    QLabel* hint = textLabel(page, Theme::TextStyle::subheadline, secondary);
    hint->setText(QStringLiteral("Select a track to start playing"));
    column->addWidget(icon);
    column->addWidget(title);
    column->addWidget(hint);
    column->addStretch(1);
    return page;
}

// Callable from const methods, though the first call does change the object: it creates the page
// and sets the widget pointers. Later calls find content_ set and do nothing.
void NowPlayingView::ensureTrackContent() const {
    if (!content_) {
        const_cast<NowPlayingView*>(this)->buildTrackContent();
    }
}

// Most starts show no track, and the placeholder is a fraction of the track's face: the cover, the
// texts in five fonts, the rating and the lyrics.
void NowPlayingView::buildTrackContent() {
    // The page has no parent until the stack adopts it at the end.
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    // The side panel is 280 px wide: the 240 px cover, a narrow inset and the scroll bar.
    column->setContentsMargins(8, 16, 8, 16);
    column->setSpacing(20);
    artwork_ = new NowPlayingArtworkView(page);
    connect(artwork_, &NowPlayingArtworkView::doubleClicked, this, [] { ImmersiveWindowManager::shared().show(); });
    connect(artwork_, &NowPlayingArtworkView::menuRequested, this, &NowPlayingView::openContextMenu);
    column->addWidget(artwork_, 0, Qt::AlignHCenter);
    column->addWidget(buildInformation(page));
    column->addWidget(buildRating(page), 0, Qt::AlignHCenter);
    column->addWidget(buildFormat(page));
    column->addWidget(new Divider(Qt::Horizontal, page));
    lyrics_ = new NowPlayingLyricsSection(page);
    connect(lyrics_, &NowPlayingLyricsSection::retryClicked, this, [this] {
        if (services_.nowPlaying) {
            services_.nowPlaying->loadLyrics(true);
        }
    });
    column->addWidget(lyrics_);
    column->addStretch(1);
    // The two functions let the lyrics view ask for the heard time and the rate by itself, besides
    // the times that showProgress() pushes. They hold a plain pointer, so the progress manager
    // must live as long as they can be called.
    if (PlaybackProgressManager* progress = services_.progress) {
        lyrics_->lyricsView()->setClock(
            {[progress] { return progress->heardTimeNow(); }, [progress] { return progress->rate(); }});
    }
    // Set only now that the child widgets exist, so a non-null content_ means that artwork_,
    // lyrics_ and the labels can be used. It must also come before the two calls below, which
    // return early while it is null.
    content_ = page;
    // Adding a page does not switch to it, as the placeholder is already current; showTrack()
    // makes the switch.
    faces_->addWidget(page);
    showArtwork();
    showLyrics();
}

QWidget* NowPlayingView::buildInformation(QWidget* parent) {
    auto* info = new QWidget(parent);
    auto* column = new QVBoxLayout(info);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    const QColor secondary = Theme::secondary(palette());
    title_ = textLabel(info, Theme::TextStyle::title2, palette().color(QPalette::WindowText), QFont::Bold);
    title_->setObjectName(QStringLiteral("nowPlayingTitle"));
    // Leaves room for two lines and 2 px to spare: with a line spacing of 24 px the limit is 50
    // px, and a longer title is cut off.
    title_->setMaximumHeight(QFontMetrics(title_->font()).lineSpacing() * 2 + 2);
    artist_ = textLabel(info, Theme::TextStyle::subheadline, secondary);
    artist_->setObjectName(QStringLiteral("nowPlayingArtist"));
    album_ = textLabel(info, Theme::TextStyle::subheadline, secondary);
    album_->setObjectName(QStringLiteral("nowPlayingAlbum"));
    // Changes a copy of the label's own font, so the subheadline size stays as set.
    QFont italic = album_->font();
    italic.setItalic(true);
    album_->setFont(italic);
    column->addWidget(title_);
    column->addWidget(artist_);
    column->addWidget(album_);
    column->addSpacing(4);
    column->addWidget(buildDetailsRow(info), 0, Qt::AlignHCenter);
    return info;
}

QWidget* NowPlayingView::buildDetailsRow(QWidget* parent) {
    auto* details = new QWidget(parent);
    auto* row = new QHBoxLayout(details);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(16);
    // symbolItem() fills in year_, so the label may be used only after this call; the same goes
    // for genre_ below.
    yearItem_ = symbolItem(details, QStringLiteral("calendar"), &year_);
    year_->setObjectName(QStringLiteral("nowPlayingYear"));
    genreItem_ = symbolItem(details, QStringLiteral("music.note"), &genre_);
    genre_->setObjectName(QStringLiteral("nowPlayingGenre"));
    row->addWidget(yearItem_);
    row->addWidget(genreItem_);
    return details;
}

QWidget* NowPlayingView::buildRating(QWidget* parent) {
    rating_ = new StarRatingView(parent);
    rating_->setObjectName(QStringLiteral("nowPlayingRating"));
    rating_->setStarSize(starSize);
    // Looks the track up when a star is chosen, so the rating goes to the track playing at that
    // moment, not the one playing when the page was built.
    connect(rating_, &StarRatingView::ratingChosen, this, [this](std::optional<int> rating) {
        if (services_.nowPlaying && services_.nowPlaying->currentTrack()) {
            setRating(services_, rating, *services_.nowPlaying->currentTrack());
        }
    });
    return rating_;
}

QWidget* NowPlayingView::buildFormat(QWidget* parent) {
    auto* block = new QWidget(parent);
    auto* column = new QVBoxLayout(block);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    format_ = textLabel(block, Theme::TextStyle::caption, Theme::secondary(palette()));
    format_->setObjectName(QStringLiteral("formatLine"));
    // Replaces the caption font given by textLabel(). The style hint steers Qt to another
    // fixed-width font if no family has this name.
    QFont mono(QStringLiteral("monospace"));
    mono.setStyleHint(QFont::Monospace);
    mono.setPixelSize(11);
    format_->setFont(mono);
    fileSize_ = textLabel(block, Theme::TextStyle::caption2, Theme::tertiary(palette()));
    fileSize_->setObjectName(QStringLiteral("fileSize"));
    column->addWidget(format_);
    column->addWidget(fileSize_);
    return block;
}

void NowPlayingView::observe() {
    if (NowPlayingManager* now = services_.nowPlaying) {
        // Lyrics are left out here because they follow their own signals below.
        connect(now, &NowPlayingManager::currentTrackChanged, this, [this] {
            showTrack();
            showArtwork();
        });
        connect(now, &NowPlayingManager::artworkChanged, this, &NowPlayingView::showArtwork);
        connect(now, &NowPlayingManager::artworkStateChanged, this, &NowPlayingView::showArtwork);
        connect(now, &NowPlayingManager::lyricsChanged, this, &NowPlayingView::showLyrics);
        connect(now, &NowPlayingManager::lyricsStateChanged, this, &NowPlayingView::showLyrics);
        // The lyrics section is told whether playback is running, so a pause or resume has to pass
        // through showLyrics() too.
        connect(now, &NowPlayingManager::playbackStateChanged, this, &NowPlayingView::showLyrics);
    }
    if (PlaybackProgressManager* progress = services_.progress) {
        connect(progress, &PlaybackProgressManager::currentTimeChanged, this, &NowPlayingView::showProgress);
    }
}

bool NowPlayingView::showsPlaceholder() const {
    return faces_->currentWidget() == placeholder_;
}

// Without a track, only the page is switched: the track page stays built with its old contents,
// ready to be refilled. Otherwise the page has to exist before any label is touched.
void NowPlayingView::showTrack() {
    const std::optional<Track> track = services_.nowPlaying ? services_.nowPlaying->currentTrack() : std::nullopt;
    if (!track) {
        faces_->setCurrentWidget(placeholder_);
        return;
    }
    ensureTrackContent();
    faces_->setCurrentWidget(content_);
    setShown(title_, track->title, QStringLiteral("Track title: "));
    setShown(artist_, PlaylistFileWriter::artistText(*track), QStringLiteral("Artist: "));
    setShown(album_, track->albumTitle, QStringLiteral("Album: "));
    const std::optional<QString> year =
        track->year ? std::optional<QString>(cfmt("%lld", static_cast<long long>(*track->year))) : std::nullopt;
    setShown(year_, year, QStringLiteral("Year: "));
    // Hiding the label alone would leave the calendar icon standing there; hiding the item removes
    // both, and the layout closes the gap.
    yearItem_->setVisible(year.has_value());
    setShown(genre_, track->genreName, QStringLiteral("Genre: "));
    genreItem_->setVisible(track->genreName.has_value());
    const std::optional<QString> format = TrackFormatText::formatLine(*track);
    // setShown() would keep an empty string visible as a blank line, so an empty format is turned
    // into no text.
    setShown(format_, format && !format->isEmpty() ? format : std::nullopt);
    setShown(fileSize_, TrackFormatText::fileSize(track->fileSize));
    rating_->setRating(track->rating ? std::optional<int>(static_cast<int>(*track->rating)) : std::nullopt);
    // Outside files have no library row to rate.
    rating_->setEnabled(track->id > 0);
}

void NowPlayingView::showArtwork() {
    NowPlayingManager* now = services_.nowPlaying;
    // The order of the tests matters: the manager must be known to exist before it is asked for
    // its track.
    if (!content_ || !now || !now->currentTrack()) {
        return;
    }
    // The track id lets the artwork view tell a new track, which fades in, from another notice
    // about the same one.
    artwork_->show(now->artworkState(), now->artwork(), now->currentTrack()->id, now->currentTrack()->albumTitle);
}

void NowPlayingView::showLyrics() {
    NowPlayingManager* now = services_.nowPlaying;
    if (!content_ || !now) {
        return;
    }
    lyrics_->show(now->lyricsState(), now->lyrics(), now->playbackState() == PlaybackState::playing);
    // Gives lyrics that were just set their position at once, instead of leaving them until the
    // next progress signal.
    showProgress();
}

void NowPlayingView::showProgress() {
    if (!content_) {
        return;
    }
    // Without a progress manager the lyrics stay at the start.
    lyrics_->setCurrentTime(services_.progress ? services_.progress->currentTime() : 0.0);
}

// Returns null when nothing is playing. The actions hold copies of the ids and the track, so if
// the next track starts while the menu is open, they still act on the one it was opened for. The
// menu has this widget as its parent but belongs to the caller; deleting it also removes it from
// the parent.
std::unique_ptr<QMenu> NowPlayingView::makeContextMenu() {
    const std::optional<Track> track = services_.nowPlaying ? services_.nowPlaying->currentTrack() : std::nullopt;
    if (!track) {
        return nullptr;
    }
    auto menu = std::make_unique<QMenu>(this);
    DatabaseManager* database = services_.database;
    // Outside files (ids of 0 or less) have no library rows to go to.
    const bool inLibrary = track->id > 0;
    // The action keeps a plain pointer to the database, which must therefore outlive the menu.
    if (inLibrary && track->artistId && database) {
        menu->addAction(QStringLiteral("Go to Artist"),
                        [database, id = *track->artistId] { goToArtist(*database, id); });
    }
    if (inLibrary && track->albumId && database) {
        menu->addAction(QStringLiteral("Go to Album"), [database, id = *track->albumId] { goToAlbum(*database, id); });
    }
    menu->addSeparator();
    QAction* favorite = menu->addAction(track->isFavorite ? QStringLiteral("Remove from Favorites")
                                                          : QStringLiteral("Add to Favorites"),
                                        [player = services_.player, track = *track] {
                                            if (player) {
                                                player->toggleFavorite(track);
                                            }
                                        });
    // Outside files keep this entry greyed out, whereas the entries that go to an artist or album
    // are left out altogether.
    favorite->setEnabled(inLibrary);
    menu->addAction(QStringLiteral("Show in File Manager"),
                    [path = track->filePath] { FileManager::showItems({path}); });
    // chooseArtwork is a callback that may be unset; testing it here keeps an entry that could do
    // nothing out of the menu.
    if (inLibrary && track->albumId && database && services_.chooseArtwork) {
        menu->addSeparator();
        menu->addAction(QStringLiteral("Choose Artwork..."),
                        [database, choose = services_.chooseArtwork, id = *track->albumId] {
                            // The album may have gone since the menu opened: then nothing opens.
                            if (const std::optional<Album> album = AlbumDAO(*database).getAlbum(id)) {
                                choose(*album);
                            }
                        });
    }
    return menu;
}

void NowPlayingView::openContextMenu(const QPoint& globalPosition) {
    std::unique_ptr<QMenu> menu = makeContextMenu();
    if (menu) {
        // exec() returns only once the menu has closed, and a chosen action runs before that, so
        // the menu may be destroyed at the end of this scope.
        menu->exec(globalPosition);
    }
}

void NowPlayingView::goToArtist(DatabaseManager& database, std::int64_t artistId) {
    // Reads the artist again by id, so the notification carries the row as it is now; if the row
    // has gone, nothing is posted.
    if (std::optional<Artist> artist = ArtistDAO(database).getArtist(artistId)) {
        NotificationCenter::defaultCenter().post(Notifications::navigateToArtist, QVariant::fromValue(*artist));
    }
}

void NowPlayingView::goToAlbum(DatabaseManager& database, std::int64_t albumId) {
    // Works like goToArtist(): an album deleted since the menu was built leads to no navigation.
    if (std::optional<Album> album = AlbumDAO(database).getAlbum(albumId)) {
        NotificationCenter::defaultCenter().post(Notifications::navigateToAlbum, QVariant::fromValue(*album));
    }
}

void NowPlayingView::setRating(const AppServices& services, std::optional<int> rating, const Track& track) {
    // Ids of 0 or less belong to outside files: a track with id -3 stops here, while one with id
    // 12 goes on to the write.
    if (track.id <= 0 || !services.database) {
        return;
    }
    // An empty choice stays empty instead of becoming 0, so "no rating" reaches the database layer
    // as such.
    const std::optional<std::int64_t> stored = rating ? std::optional<std::int64_t>(*rating) : std::nullopt;
    // A failed write leaves the old rating, which the reload then shows.
    (void)TrackDAO(*services.database).setRating(track.id, stored);
    if (services.nowPlaying) {
        // Comes after the write so that the reload can pick up the new value.
        services.nowPlaying->reloadCurrentTrack();
    }
}
