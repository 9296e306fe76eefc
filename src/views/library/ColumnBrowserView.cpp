/*
 * Keeps three value lists and a track table in step with one shared selection_. A click goes
 * through rowChosen() to one of the select methods, which changes selection_, clears the choices
 * to its right, moves the highlights and starts the reads that depend on the change. Answers come
 * back through applyValues() or the track callback, which replace the stored values and the
 * widgets' content. The flag showingSelection_ separates the view's own changes to a list from a
 * choice by the user, and loading_ records which kinds are still awaited.
 */
#include "views/library/ColumnBrowserView.h"

#include "app/tables/TrackTableView.h"
#include "metadata/views/TrackEditorView.h"
#include "shared/Notifications.h"
#include "ui/Divider.h"
#include "ui/PlainText.h"
#include "ui/Theme.h"
#include "views/browse/ListPlay.h"
#include "views/library/LibraryPageHeader.h"
#include "views/library/MainThreadObserver.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QShowEvent>
#include <QVBoxLayout>

ColumnBrowserView::ColumnBrowserView(const AppServices& services, QWidget* parent)
    : QWidget(parent), services_(services) {
    setObjectName(QStringLiteral("ColumnBrowserView"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    header_ = new LibraryPageHeader(QStringLiteral("Column Browser"), this);
    layout->addWidget(header_);
    layout->addWidget(new Divider(Qt::Horizontal, this));

    auto* strip = new QWidget(this);
    strip->setFixedHeight(stripHeight);
    auto* columns = new QHBoxLayout(strip);
    columns->setContentsMargins(0, 0, 0, 0);
    columns->setSpacing(0);
    // buildColumn() also sets the list pointer passed to it, so all three columns must be built
    // before applyValues() touches the lists below.
    columns->addWidget(buildColumn(QStringLiteral("Genre"), genreList_, Column::genre), 1);
    columns->addWidget(new Divider(Qt::Vertical, strip));
    columns->addWidget(buildColumn(QStringLiteral("Artist"), artistList_, Column::artist), 1);
    columns->addWidget(new Divider(Qt::Vertical, strip));
    columns->addWidget(buildColumn(QStringLiteral("Album"), albumList_, Column::album), 1);
    layout->addWidget(strip);
    layout->addWidget(new Divider(Qt::Horizontal, this));

    table_ = new TrackTableView(services_, this);
    layout->addWidget(table_, 1);
    TrackTableConfig config;
    // The tracks are stored before the signal goes out because the slot connected below reads
    // tracksToEdit_ to open the editor. The callback handed to the editor empties it again.
    config.onEditTrack = [this](const QList<Track>& tracks) {
        tracksToEdit_ = tracks;
        Q_EMIT tracksToEditChanged();
    };
    connect(this, &ColumnBrowserView::tracksToEditChanged, this, [this] {
        TrackEditorView::presentFor(this, tracksToEdit_, services_.database, [this] { clearTracksToEdit(); });
    });
    table_->setConfig(std::move(config));
    table_->setOnPlayTrack(ListPlay::handler(services_));

    observeOnMainThread(this, Notifications::libraryDidUpdate, [this](const Notification&) { loadAll(); });
    // Gives every column its "All (0)" row before the first read has answered.
    for (Column column : {Column::genre, Column::artist, Column::album}) {
        applyValues(column, {});
    }
}

ColumnBrowserView::~ColumnBrowserView() {
    // The library observer captures this view, so it must be withdrawn before the view is gone.
    NotificationCenter::defaultCenter().removeObservers(this);
}

// Hands the new list back through the reference `list`; the returned box holds the title and the
// list. The column is captured by value, so the one handler serves all three lists.
QWidget* ColumnBrowserView::buildColumn(const QString& name, QListWidget*& list, Column column) {
    auto* box = new QWidget(this);
    box->setMinimumWidth(columnMinimumWidth);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    QLabel* title = PlainText::label(name, box);
    title->setFont(Theme::font(Theme::TextStyle::caption, QFont::DemiBold));
    Theme::useSecondaryText(title);
    title->setContentsMargins(8, 6, 8, 4);
    layout->addWidget(title);
    list = new QListWidget(box);
    list->setObjectName(name.toLower() + QStringLiteral("Column"));
    list->setAccessibleName(name);
    list->setFrameShape(QFrame::NoFrame);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setTextElideMode(Qt::ElideRight);
    list->setUniformItemSizes(true);
    list->setFont(Theme::font(Theme::TextStyle::subheadline));
    connect(list, &QListWidget::currentRowChanged, this, [this, column](int row) {
        // currentRowChanged also fires when code moves the row. Without this test, showing a
        // selection would be taken for a new choice.
        if (!showingSelection_) {
            rowChosen(column, row);
        }
    });
    layout->addWidget(list, 1);
    return box;
}

void ColumnBrowserView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Spontaneous show events come from the window system, for example when a minimised window is
    // restored, and do not call for new reads.
    if (!event->spontaneous()) {
        loadAll();
    }
}

// The four reads do not wait for one another: each statement is built from selection_ as it is
// now, not from another column's answer.
void ColumnBrowserView::loadAll() {
    loadGenres();
    loadArtists();
    loadAlbums();
    loadTracks();
}

// The reading closure holds only the database pointer, the finished statement and the key, so it
// does not touch the view's members while the main thread may be changing them. As loading_ is a
// set, a second read of the same column started before the first has answered adds no second
// entry.
void ColumnBrowserView::loadValues(AsyncDelivery& delivery, ColumnBrowserQueries::Statement statement,
                                   const QString& key, Column column) {
    DatabaseManager* db = services_.database;
    loading_.insert(column);
    delivery.run([db, statement = std::move(statement),
                  key] { return ColumnBrowserQueries::readValues(*db, statement, key); },
                 [this, column](QStringList values) {
                     loading_.remove(column);
                     applyValues(column, std::move(values));
                 });
}

void ColumnBrowserView::loadGenres() {
    loadValues(genreDelivery_, ColumnBrowserQueries::genres(), QStringLiteral("genre_name"), Column::genre);
}

void ColumnBrowserView::loadArtists() {
    loadValues(artistDelivery_, ColumnBrowserQueries::artists(selection_), QStringLiteral("artist_name"),
               Column::artist);
}

void ColumnBrowserView::loadAlbums() {
    loadValues(albumDelivery_, ColumnBrowserQueries::albums(selection_), QStringLiteral("album_title"),
               Column::album);
}

void ColumnBrowserView::loadTracks() {
    DatabaseManager* db = services_.database;
    loading_.insert(Column::tracks);
    // The statement is built in the capture, on the calling thread, so a later change to
    // selection_ cannot alter a read already started.
    trackDelivery_.run([db, statement = ColumnBrowserQueries::tracks(
                                selection_)] { return ColumnBrowserQueries::readTracks(*db, statement); },
                       [this](QList<Track> tracks) {
                           loading_.remove(Column::tracks);
                           tracks_ = std::move(tracks);
                           table_->setTracks(tracks_);
                           header_->setCount(tracks_.size());
                       });
}

// Expects one of the three list columns; Column::tracks would fall through to the album list.
void ColumnBrowserView::applyValues(Column column, QStringList values) {
    QListWidget* list = column == Column::genre    ? genreList_
                        : column == Column::artist ? artistList_
                                                   : albumList_;
    QStringList& stored = column == Column::genre ? genres_ : column == Column::artist ? artists_ : albums_;
    stored = std::move(values);
    // Signals raised while the list is emptied and refilled must not reach rowChosen(). The flag
    // is down again before showSelection(), which raises and lowers it itself.
    showingSelection_ = true;
    list->clear();
    // The All row takes row 0, so value i stands at row i + 1: three values give "All (3)" and
    // four rows.
    list->addItem(QStringLiteral("All (%1)").arg(stored.size()));
    // Items show their text as it is: names from tags are never markup.
    list->addItems(stored);
    showingSelection_ = false;
    showSelection(column);
}

// Moves the highlight to match selection_ without changing it. No choice gives row 0, and the
// value at index 2 gives row 3.
void ColumnBrowserView::showSelection(Column column) {
    QListWidget* list = column == Column::genre    ? genreList_
                        : column == Column::artist ? artistList_
                                                   : albumList_;
    const QStringList& values = column == Column::genre    ? genres_
                                : column == Column::artist ? artists_
                                                           : albums_;
    const std::optional<QString>& chosen = column == Column::genre    ? selection_.genre
                                           : column == Column::artist ? selection_.artist
                                                                      : selection_.album;
    // A chosen value the library no longer holds leaves the column without a highlighted row.
    const int row = chosen ? (values.contains(*chosen) ? int(values.indexOf(*chosen)) + 1 : -1) : 0;
    showingSelection_ = true;
    list->setCurrentRow(row);
    // Row -1 only says that there is no current row; clearing the selection makes sure no earlier
    // row stays highlighted.
    if (row < 0) {
        list->clearSelection();
    }
    showingSelection_ = false;
}

void ColumnBrowserView::rowChosen(Column column, int row) {
    const QStringList& values = column == Column::genre    ? genres_
                                : column == Column::artist ? artists_
                                                           : albums_;
    // A row equal to the number of values is still valid, because the All row shifts the values
    // down by one. A row of -1, meaning no current row, is not a choice.
    if (row < 0 || row > values.size()) {
        return;
    }
    const std::optional<QString> value = row == 0 ? std::nullopt : std::optional<QString>(values.at(row - 1));
    switch (column) {
    case Column::genre:
        selectGenre(value);
        break;
    case Column::artist:
        selectArtist(value);
        break;
    case Column::album:
        selectAlbum(value);
        break;
    case Column::tracks:
        break;
    }
}

void ColumnBrowserView::selectGenre(const std::optional<QString>& genre) {
    // Choosing what is already chosen starts no reads and keeps the artist and album.
    if (genre == selection_.genre) {
        return;
    }
    selection_.genre = genre;
    // A new genre clears the artist and the album; the cleared choices need no reads of their own.
    selection_.artist.reset();
    selection_.album.reset();
    // The highlights follow at once, also when the choice came from code and not from a click.
    // Artist and album return to their All rows while the old values are still listed.
    showSelection(Column::genre);
    showSelection(Column::artist);
    showSelection(Column::album);
    // These statements read selection_, so they must be built after the resets above. The genre
    // list depends on no choice and is not read again.
    loadArtists();
    loadAlbums();
    loadTracks();
}

void ColumnBrowserView::selectArtist(const std::optional<QString>& artist) {
    if (artist == selection_.artist) {
        return;
    }
    selection_.artist = artist;
    // An album of the previous artist could leave the track table empty, so it goes with the
    // artist. The artist list is narrowed by the genre alone and stays as it is.
    selection_.album.reset();
    showSelection(Column::artist);
    showSelection(Column::album);
    loadAlbums();
    loadTracks();
}

void ColumnBrowserView::selectAlbum(const std::optional<QString>& album) {
    if (album == selection_.album) {
        return;
    }
    selection_.album = album;
    showSelection(Column::album);
    // No list stands to the right of the albums, so only the tracks depend on this choice.
    loadTracks();
}
