/*
 * Builds one artist's page and fills it from background loads. Showing the page, library updates
 * and saved tag edits call loadData, which requests the artwork and starts reading albums and
 * tracks; applyLoadedData then stores the result and updates the sections, the counts and the page
 * on view. The state follows from the stored data: sections once tracks were found, a text after a
 * load without tracks, a spinner before that. The header's buttons work on the tracks of the last
 * applied load.
 */
#include "views/browse/ArtistDetailView.h"

#include "database/AlbumDAO.h"
#include "database/TrackDAO.h"
#include "shared/Formatting.h"
#include "shared/NotificationCenter.h"
#include "shared/Notifications.h"
#include "ui/Divider.h"
#include "ui/PlainText.h"
#include "ui/Spinner.h"
#include "ui/Theme.h"
#include "ui/Toast.h"
#include "views/browse/ArtistAlbumsSection.h"
#include "views/browse/ArtistInitialPlaceholder.h"
#include "views/browse/ArtistSongsView.h"
#include "views/browse/BrowseTexts.h"
#include "views/browse/CollectionActions.h"
#include "views/browse/DetailHeader.h"
#include "views/browse/HeaderPicture.h"
#include "views/browse/TrackRow.h"

#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QShowEvent>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

QLabel* sectionTitle(const QString& text, QWidget* parent) {
    auto* title = new QLabel(text, parent);
    title->setFont(Theme::font(Theme::TextStyle::title2, QFont::Bold));
    title->setContentsMargins(16, 0, 16, 0);
    return title;
}

// A section of the scroll area: a title over its content, 12 apart.
QVBoxLayout* sectionLayout(QWidget* section, const QString& title) {
    auto* layout = new QVBoxLayout(section);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    layout->addWidget(sectionTitle(title, section));
    return layout;
}

} // namespace

ArtistDetailView::ArtistDetailView(const AppServices& services, const Artist& artist, QWidget* parent)
    : QWidget(parent), services_(services), artist_(artist) {
    setObjectName(QStringLiteral("ArtistDetailView"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // The placeholder is painted long after the constructor has returned, so the lambda captures a
    // copy of the name.
    const QString name = artist_.name;
    auto* picture =
        new HeaderPicture(HeaderPicture::Shape::circle, [name](QPainter& painter, const QRectF& rect) {
            ArtistInitialPlaceholder::paint(painter, rect, name);
        });
    picture->setObjectName(QStringLiteral("picture"));
    header_ = new DetailHeader(picture, this);
    header_->setTitle(artist_.name);
    connect(header_, &DetailHeader::actionTriggered, this, [this](DetailHeader::Action action) {
        switch (action) {
        case DetailHeader::Action::play:
            return playArtist();
        case DetailHeader::Action::shuffle:
            return shuffleArtist();
        case DetailHeader::Action::addToQueue:
            return addArtistToQueue();
        case DetailHeader::Action::playNext:
            return playArtistNext();
        }
    });
    layout->addWidget(header_);

    body_ = new QStackedWidget(this);
    auto* loading = new QWidget(body_);
    auto* loadingLayout = new QVBoxLayout(loading);
    spinner_ = new Spinner(Spinner::Size::regular, loading);
    loadingLayout->addWidget(spinner_, 0, Qt::AlignCenter);
    emptyText_ = new QLabel(QStringLiteral("No tracks found for this artist"), body_);
    emptyText_->setObjectName(QStringLiteral("noTracks"));
    emptyText_->setAlignment(Qt::AlignCenter);
    Theme::useSecondaryText(emptyText_);
    scroll_ = new QScrollArea(body_);
    scroll_->setAccessibleName(artist.name);
    scroll_->setFrameShape(QFrame::NoFrame);
    // The content takes on the viewport's size, so it follows the page's width and needs no
    // horizontal scroll bar.
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setWidget(buildSections());
    // This page has to be added first: showState selects it by index 0, and the other two by their
    // widgets.
    body_->addWidget(loading);
    body_->addWidget(emptyText_);
    body_->addWidget(scroll_);
    layout->addWidget(body_, 1);
    toast_ = new Toast(this);

    NotificationCenter& center = NotificationCenter::defaultCenter();
    // Any library change or saved tag edit reloads the whole page; favourite changes do not.
    for (const QString& name : {Notifications::libraryDidUpdate, Notifications::trackMetadataChanged}) {
        center.addObserver(this, name, [this](const Notification&) { loadData(); });
    }
    // Until a load is applied, the header shows zero albums and the artist row's own track count,
    // over the spinner.
    showCounts();
    showState();
}

ArtistDetailView::~ArtistDetailView() {
    // Both observers were added under this and capture it, so one call removes them before the
    // page goes away.
    NotificationCenter::defaultCenter().removeObservers(this);
}

QWidget* ArtistDetailView::buildSections() {
    // Created without a parent, because the caller hands it to QScrollArea::setWidget, which takes
    // ownership.
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 16, 0, 16);
    layout->setSpacing(24);

    albumsSection_ = new ArtistAlbumsSection(services_, content);
    layout->addWidget(albumsSection_);

    topSection_ = new QWidget(content);
    topSection_->setObjectName(QStringLiteral("topTracksSection"));
    QVBoxLayout* top = sectionLayout(topSection_, QStringLiteral("Top Tracks"));
    topRowsLayout_ = new QVBoxLayout;
    topRowsLayout_->setSpacing(0);
    top->addLayout(topRowsLayout_);
    layout->addWidget(topSection_);

    auto* all = new QWidget(content);
    all->setObjectName(QStringLiteral("allSongsSection"));
    QVBoxLayout* allLayout = sectionLayout(all, QStringLiteral("All Songs"));
    songs_ = new ArtistSongsView(services_, artist_, all);
    allLayout->addWidget(songs_, 1);
    // The stretch gives the height left over to the songs, while the sections above them get none
    // of it.
    layout->addWidget(all, 1);
    return content;
}

ArtistDetailView::State ArtistDetailView::state() const {
    // Checked first because tracksInfo_ is set only when a load found tracks. A reload leaves it
    // alone until its result is applied, so the old sections stay on screen instead of the
    // spinner.
    if (tracksInfo_) {
        return State::sections;
    }
    return hasLoadedData_ ? State::empty : State::loading;
}

void ArtistDetailView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Restoring a minimised window also sends a show event, but a spontaneous one, and that starts
    // no load.
    if (!event->spontaneous()) {
        loadData();
    }
}

void ArtistDetailView::loadData() {
    // The artwork is looked up by artist name and does not depend on the database, so it is
    // requested before that check.
    requestArtwork();
    if (!services_.database) {
        return;
    }
    // The background work gets the pointer and the id as copies and touches no member of the page.
    // The database manager must outlive a fetch that is still running.
    DatabaseManager* db = services_.database;
    const std::int64_t artistId = artist_.id;
    // The first callable runs off the main thread and only returns data; the second receives it on
    // the main thread, where widgets may be changed.
    load_.run([db, artistId] { return fetchArtistData(*db, artistId); },
              [this](LoadedData data) { applyLoadedData(std::move(data)); });
}

ArtistDetailView::LoadedData ArtistDetailView::fetchArtistData(DatabaseManager& db, std::int64_t artistId) {
    LoadedData data;
    // Newest year first, and by sort title within a year: B from 2020, C from 1999 and A from 2020
    // come back as A, B, C.
    data.albums = AlbumDAO(db).getAlbumsByArtist(artistId, QStringLiteral("year DESC, title_sort"));
    data.info = ArtistTracksInfo::from(TrackDAO(db).getTracksByArtist(artistId));
    return data;
}

void ArtistDetailView::applyLoadedData(LoadedData data) {
    albums_ = std::move(data.albums);
    if (data.info.trackCount > 0) {
        tracksInfo_ = std::move(data.info);
    } else {
        // When a reload finds that the tracks are gone, the old ones must go too, so that state()
        // changes to empty and the header's buttons no longer play them.
        tracksInfo_.reset();
    }
    // Must be set before showState below, which would otherwise choose the spinner for an artist
    // without tracks.
    hasLoadedData_ = true;
    // Computed from the tracksInfo_ just stored, and needed by showTopTracks below.
    topTracks_ = computeTopTracks(tracksInfo_);
    albumsSection_->setAlbums(albums_);
    albumsSection_->setVisible(!albums_.isEmpty());
    showTopTracks();
    showCounts();
    // The all-songs list comes on screen now: it shows the rows this load has just read rather than
    // reading the same 3,000 rows again on the main thread.
    if (tracksInfo_ && isVisible() && !songs_->isVisible()) {
        songs_->presetTracks(tracksInfo_->tracks);
    }
    // Making the scroll area current is what brings the songs list on screen, so the preset has to
    // be in place before this call.
    showState();
    // The preset serves only the page switch above; dropping it keeps a later showing of the list
    // from using rows of this load.
    songs_->discardPreset();
    // Emitted last, so that receivers find both the stored data and the widgets up to date.
    Q_EMIT dataApplied();
}

// Returns nullopt rather than an empty list, which showTopTracks takes as the sign to hide the
// section. All played tracks are returned; the limit to ten is applied when the rows are made.
std::optional<QList<Track>> ArtistDetailView::computeTopTracks(const std::optional<ArtistTracksInfo>& info) {
    if (!info) {
        return std::nullopt;
    }
    QList<Track> played;
    std::copy_if(info->tracks.cbegin(), info->tracks.cend(), std::back_inserter(played),
                 [](const Track& track) { return track.playCount >= 1; });
    if (played.isEmpty()) {
        return std::nullopt;
    }
    // Four tracks with the play counts 0, 5, 2, 5 give the second, the fourth and then the third;
    // the first was filtered out above.
    std::stable_sort(played.begin(), played.end(),
                     [](const Track& a, const Track& b) { return a.playCount > b.playCount; });
    return played;
}

void ArtistDetailView::showTopTracks() {
    // The list holds plain pointers to rows that are about to be deleted, so it is emptied first.
    topRows_.clear();
    // takeAt hands over the layout item but deletes neither it nor its widget, so both are dealt
    // with here. The widget is hidden at once and deleted later from the event loop, since this
    // may run while one of the rows is still handling an event.
    while (QLayoutItem* item = topRowsLayout_->takeAt(0)) {
        if (QWidget* widget = item->widget()) { // a row or a divider
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    topSection_->setVisible(topTracks_.has_value());
    if (!topTracks_) {
        return;
    }
    // With 25 played tracks 10 rows are made, with 3 just 3. The explicit type is needed because
    // the size is a qsizetype and the limit an int.
    const qsizetype shown = std::min<qsizetype>(topTracks_->size(), shownTopTracks);
    for (qsizetype i = 0; i < shown; ++i) {
        auto* row = new TrackRow(services_, topTracks_->at(i), int(i + 1), topSection_);
        topRowsLayout_->addWidget(row);
        topRows_.append(row);
        // Dividers go between rows only, so 3 rows get 2 of them.
        if (i + 1 < shown) {
            auto* divider = new Divider(Qt::Horizontal, topSection_);
            // The wrapper gives the divider its left margin. It is also the widget the layout item
            // holds, so the cleanup above deletes the divider along with it.
            auto* inset = new QWidget(topSection_);
            auto* insetLayout = new QVBoxLayout(inset);
            insetLayout->setContentsMargins(TrackRow::textInset, 0, 0, 0);
            insetLayout->addWidget(divider);
            topRowsLayout_->addWidget(inset);
        }
    }
}

QStringList ArtistDetailView::countTexts() const {
    // The bullets are entries too: the list has five entries when tracks are loaded and three
    // otherwise.
    QStringList texts{BrowseTexts::count(albums_.size(), QStringLiteral("album")), QStringLiteral("•")};
    if (tracksInfo_) {
        texts << BrowseTexts::count(tracksInfo_->trackCount, QStringLiteral("track")) << QStringLiteral("•")
              << tracksInfo_->formattedDuration;
    } else {
        texts << BrowseTexts::count(artist_.trackCount, QStringLiteral("track"));
    }
    return texts;
}

void ArtistDetailView::showCounts() {
    header_->setInfoTexts(countTexts());
}

void ArtistDetailView::showState() {
    switch (state()) {
    case State::loading:
        body_->setCurrentIndex(0);
        break;
    case State::empty:
        body_->setCurrentWidget(emptyText_);
        break;
    case State::sections:
        body_->setCurrentWidget(scroll_);
        break;
    }
}

void ArtistDetailView::requestArtwork() {
    if (!services_.artwork) {
        return;
    }
    // Each request gets a new number, and only the latest one may set the picture. If request 1
    // answers after request 2 was made, 1 no longer equals artworkGeneration_ and the result is
    // dropped.
    const std::uint64_t generation = ++artworkGeneration_;
    // The result may arrive after the page was destroyed; the QPointer is null by then, and the
    // callback does nothing.
    QPointer<ArtistDetailView> self(this);
    services_.artwork->loadArtistArtwork(artist_.name,
                                         [self, generation](const ArtworkManager::ArtworkResult& result) {
                                             if (self && self->artworkGeneration_ == generation) {
                                                 self->applyArtwork(result);
                                             }
                                         });
}

void ArtistDetailView::applyArtwork(const ArtworkManager::ArtworkResult& result) {
    // A failure keeps what is shown: the previous picture or the placeholder.
    if (const QImage* image = std::get_if<QImage>(&result)) {
        header_->picture()->setImage(*image);
    }
}

QList<Track> ArtistDetailView::loadedTracks() const {
    // Empty before the first applied load and for an artist without tracks, so the play and queue
    // methods must cope with an empty list.
    return tracksInfo_ ? tracksInfo_->tracks : QList<Track>{};
}

void ArtistDetailView::playArtist() {
    CollectionActions::play(services_, loadedTracks());
}

void ArtistDetailView::shuffleArtist() {
    CollectionActions::shuffle(services_, loadedTracks());
}

void ArtistDetailView::addArtistToQueue() {
    // One list serves both the queue and the toast, so the number confirmed is the number of
    // tracks handed over. The toast appears only if addToQueue returns true.
    const QList<Track> tracks = loadedTracks();
    if (CollectionActions::addToQueue(services_, tracks)) {
        toast_->showTextClearedOnItsOwn(
            BrowseTexts::queueConfirmation(tracks.size(), BrowseTexts::QueuePlacement::end));
    }
}

void ArtistDetailView::playArtistNext() {
    const QList<Track> tracks = loadedTracks();
    // Works like addArtistToQueue, except that the tracks go next in the queue and the
    // confirmation says so.
    if (CollectionActions::playNext(services_, tracks)) {
        toast_->showTextClearedOnItsOwn(
            BrowseTexts::queueConfirmation(tracks.size(), BrowseTexts::QueuePlacement::next));
    }
}
