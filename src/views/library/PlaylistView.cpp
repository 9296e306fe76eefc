/*
 * Shows one track list, either the favourites, a stored playlist or a smart playlist, and carries
 * out the actions on it. Notifications and show events lead to loadTracks, a worker reads and
 * prepares the list, and apply hands it to showList, which updates the table, the search and the
 * header. The members tracks_, searchKeys_ and the table's rows describe the same list in the same
 * order and have to be replaced together, since search results are places in it. Changes are
 * either written first and then reloaded, or applied at once through keepOnly.
 */
#include "views/library/PlaylistView.h"

#include "app/tables/TrackTableModel.h"
#include "app/tables/TrackTableView.h"
#include "database/PlaylistDAO.h"
#include "database/TrackDAO.h"
#include "metadata/views/TrackEditorView.h"
#include "playback/PlayerManager.h"
#include "playlists/PlaylistManager.h"
#include "playlists/views/PlaylistFileChooser.h"
#include "playlists/views/SmartPlaylistEditorView.h"
#include "shared/FilePathCodec.h"
#include "shared/Notifications.h"
#include "ui/ConfirmAlert.h"
#include "ui/Divider.h"
#include "ui/EmptyStateView.h"
#include "ui/PlainText.h"
#include "ui/SearchTextField.h"
#include "views/browse/ListPlay.h"
#include "views/library/CoverPageHeader.h"
#include "views/library/MainThreadObserver.h"
#include "views/library/ShufflePlay.h"

#include <QHash>
#include <QMessageBox>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

namespace {

EmptyStateView* emptyStateFor(PlaylistView::Kind kind, QWidget* parent) {
    switch (kind) {
    case PlaylistView::Kind::favorites:
        return new EmptyStateView(QStringLiteral("heart.fill"), QStringLiteral("No favorite songs yet"),
                                  QStringLiteral("Mark songs as favorites to see them here"), parent);
    case PlaylistView::Kind::smart:
        return new EmptyStateView(QStringLiteral("music.note.list"), QStringLiteral("This playlist is empty"),
                                  QStringLiteral("No songs match the current smart playlist criteria"),
                                  parent);
    case PlaylistView::Kind::plain:
        break;
    }
    return new EmptyStateView(QStringLiteral("music.note.list"), QStringLiteral("This playlist is empty"),
                              QStringLiteral("Add songs to this playlist from the Songs view or album views"),
                              parent);
}

PlaylistView::Kind kindOf(const Playlist& playlist) {
    return playlist.isSmartPlaylist ? PlaylistView::Kind::smart : PlaylistView::Kind::plain;
}

// The page's list read as the load rules say: favourites, the rules of a smart playlist whose
// criteria decode, else the stored entries.
QList<Track> readList(DatabaseManager& db, PlaylistView::Kind kind, const std::optional<Playlist>& playlist) {
    if (kind == PlaylistView::Kind::favorites) {
        return TrackDAO(db).getFavoriteTracks();
    }
    if (!playlist) {
        return {};
    }
    PlaylistDAO dao(db);
    if (playlist->isSmartPlaylist && playlist->smartCriteria) {
        if (const auto criteria = SmartPlaylistCriteria::fromJson(*playlist->smartCriteria)) {
            return dao.getSmartPlaylistTracks(*criteria);
        }
    }
    return dao.getPlaylistTracks(playlist->id);
}

} // namespace

PlaylistView::PlaylistView(const AppServices& services, const Playlist& playlist, QWidget* parent)
    : PlaylistView(services, playlist, kindOf(playlist), parent) {}

PlaylistView::PlaylistView(const AppServices& services, QWidget* parent)
    : PlaylistView(services, std::nullopt, Kind::favorites, parent) {}

PlaylistView::PlaylistView(const AppServices& services, std::optional<Playlist> playlist, Kind kind,
                           QWidget* parent)
    : QWidget(parent), services_(services), playlist_(std::move(playlist)), kind_(kind),
      chooseExportPath_(PlaylistFileChooser::chooseExport) {
    // The order of construction matters: the header and table must exist before updateTableConfig
    // and updateState use them, and observers are added only after the widgets their handlers
    // touch have been made.
    setObjectName(QStringLiteral("PlaylistView"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    header_ = new CoverPageHeader(
        kind_ == Kind::favorites ? QStringLiteral("heart.fill") : QStringLiteral("music.note.list"),
        kind_ == Kind::favorites ? Theme::SystemColor::pink : Theme::SystemColor::blue, this);
    buildHeader();
    layout->addWidget(header_);
    layout->addWidget(new Divider(Qt::Horizontal, this));
    empty_ = emptyStateFor(kind_, this);
    layout->addWidget(empty_, 1);
    table_ = new TrackTableView(services_, this);
    table_->setOnPlayTrack(ListPlay::handler(services_));
    layout->addWidget(table_, 1);
    // Once here: the table's configuration is rebuilt on every search and rename.
    connect(this, &PlaylistView::tracksToEditChanged, this, [this] {
        TrackEditorView::presentFor(this, tracksToEdit_, services_.database, [this] { closeEditor(); });
    });
    updateTableConfig();

    // Not a child: the window's toolbar holds it while the page is on top; the page deletes it.
    search_ = new SearchTextField(searchPrompt);
    search_->setObjectName(QStringLiteral("pageSearchField"));
    search_->setAccessibleName(searchPrompt);
    search_->setFixedWidth(200);
    search_->hide();
    connect(search_, &SearchTextField::boundTextEdited, this, &PlaylistView::setSearchText);
    observe();
    updateState();
}

PlaylistView::~PlaylistView() {
    NotificationCenter::defaultCenter().removeObservers(this);
    // The guarded pointer is null if the field has already been destroyed elsewhere, and deleting
    // null does nothing.
    delete search_.data();
}

QWidget* PlaylistView::toolbarField() const {
    return search_;
}

// Creates all five buttons whatever the kind of page; updateState decides which of them are shown,
// so the rest of the code can use the pointers without testing the kind.
void PlaylistView::buildHeader() {
    header_->setTitle(displayName());
    play_ = header_->addButton(QStringLiteral("play.fill"), QStringLiteral("Play"), QStringLiteral("play"));
    play_->setDefault(true);
    connect(play_, &QPushButton::clicked, this, &PlaylistView::playAll);
    clear_ = header_->addButton(QStringLiteral("trash"), QStringLiteral("Clear"), QStringLiteral("clear"));
    connect(clear_, &QPushButton::clicked, this, &PlaylistView::requestClear);
    editRules_ = header_->addButton(QStringLiteral("slider.horizontal.3"), QStringLiteral("Edit Rules"),
                                    QStringLiteral("editRules"));
    connect(editRules_, &QPushButton::clicked, this, &PlaylistView::showRulesEditor);
    export_ = header_->addButton(QStringLiteral("square.and.arrow.up"), QStringLiteral("Export"),
                                 QStringLiteral("export"));
    connect(export_, &QPushButton::clicked, this, &PlaylistView::exportPlaylist);
    delete_ = header_->addButton(QStringLiteral("trash"), QStringLiteral("Delete Playlist"),
                                 QStringLiteral("deletePlaylist"));
    QPalette red = delete_->palette();
    red.setColor(QPalette::ButtonText, Theme::system(Theme::SystemColor::red));
    delete_->setPalette(red);
    connect(delete_, &QPushButton::clicked, this, &PlaylistView::requestDelete);
}

void PlaylistView::observe() {
    observeOnMainThread(this, Notifications::libraryDidUpdate, [this](const Notification&) { loadTracks(); });
    observeOnMainThread(this, Notifications::playlistsChanged,
                        [this](const Notification&) { refreshPlaylist(); });
    // A favourites page has no playlist id to compare, so it follows the favourite notices and
    // returns before the playlist content observer is added.
    if (kind_ == Kind::favorites) {
        observeOnMainThread(this, Notifications::trackFavoriteChanged,
                            [this](const Notification& n) { favoriteChanged(n.userInfo); });
        return;
    }
    observeOnMainThread(this, Notifications::playlistContentChanged, [this](const Notification& n) {
        const QVariant id = n.userInfo.value(QStringLiteral("playlistId"));
        // The notice names the playlist that changed; a notice without an id, or with that of
        // another playlist, causes no read here.
        if (playlist_ && id.isValid() && id.toLongLong() == playlist_->id) {
            loadTracks();
        }
    });
}

QString PlaylistView::displayName() const {
    if (kind_ == Kind::favorites) {
        return QStringLiteral("Favorites");
    }
    return playlist_ ? playlist_->name : QStringLiteral("Playlist");
}

QList<Track> PlaylistView::filteredTracks() const {
    return searchKeys_.filter(tracks_, searchText_);
}

void PlaylistView::setSearchText(const QString& text) {
    if (text == searchText_) {
        return;
    }
    // Stored before the field is updated, so if the field reported the same text back, the
    // comparison above would end the round trip.
    searchText_ = text;
    if (search_) {
        search_->setBoundText(text);
    }
    applySearch();
    // Reordering is allowed only with an empty search, so the table's configuration has to follow
    // the text.
    updateTableConfig();
}

// The table holds every loaded row; a search only narrows what it shows.
void PlaylistView::applySearch() {
    if (searchText_.isEmpty()) {
        table_->showAll();
    } else {
        // The places count positions in tracks_, which is why the table's rows must stand in that
        // same order.
        table_->showOnly(searchKeys_.places(tracks_, searchText_));
    }
}

void PlaylistView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!event->spontaneous()) {
        loadTracks();
    }
}

// At most one load is in progress. Requests made meanwhile collapse into a single flag: three
// notices during one read cause one further read, not three.
void PlaylistView::loadTracks() {
    if (!services_.database) {
        return;
    }
    if (loading_) {
        reloadPending_ = true;
        return;
    }
    startLoad();
}

void PlaylistView::startLoad() {
    loading_ = true;
    // Cleared as the read begins, so only requests made after this point ask for another one.
    reloadPending_ = false;
    ++reads_;
    DatabaseManager* db = services_.database;
    loads_.run(
        [db, kind = kind_, playlist = playlist_] {
            Loaded loaded{readList(*db, kind, playlist), {}, {}};
            // The search keys are made while the rows are packed: both only read the list.
            const QList<Track>& tracks = loaded.tracks;
            QFuture<PlaylistSearch> keys = QtConcurrent::run([&tracks] { return PlaylistSearch(tracks); });
            loaded.rows = CompactTrack::list(loaded.tracks);
            // Waits for the other task, which holds a reference to loaded.tracks; the list must be
            // neither changed nor moved before this line.
            loaded.search = keys.result();
            return loaded;
        },
        [this](Loaded loaded) { apply(std::move(loaded)); });
}

void PlaylistView::apply(Loaded loaded) {
    loading_ = false;
    // The result just read is dropped, because it may predate the change that set the flag. The
    // page keeps its present rows until a read finishes with no further request waiting.
    if (reloadPending_) {
        startLoad(); // the list changed again while this one was read
        return;
    }
    loaded_ = true;
    // The keys go in before showList, whose applySearch looks up places with them; old keys would
    // be matched against the new tracks.
    searchKeys_ = std::move(loaded.search);
    showList(std::move(loaded.tracks), loaded.rows);
    Q_EMIT tracksLoaded();
}

void PlaylistView::showList(QList<Track> tracks, const QList<CompactTrack>& rows) {
    tracks_ = std::move(tracks);
    // Both the list and the table's rows are replaced before the search is applied again, since
    // the places it finds are positions in the new list. The search text itself survives a reload.
    table_->setRows(rows);
    applySearch();
    updateState();
}

// The loaded list narrowed to these places (ascending or reordered), its table rows taken along:
// the table's rows stand in the loaded list's order, so no track is made compact again.
void PlaylistView::keepOnly(const std::vector<qsizetype>& places) {
    // A reference into the table's model, so it is read only before showList below replaces those
    // rows.
    const QList<CompactTrack>& held = table_->trackModel()->rows();
    // If the counts differ, the rows cannot be paired with the tracks by position, and each
    // compact row is made from its track instead. When they agree, keeping places 0 and 2 of three
    // takes rows 0 and 2 as they are.
    const bool aligned = held.size() == tracks_.size();
    QList<Track> tracks;
    QList<CompactTrack> rows;
    tracks.reserve(qsizetype(places.size()));
    rows.reserve(qsizetype(places.size()));
    for (const qsizetype place : places) {
        tracks.append(tracks_[place]);
        rows.append(aligned ? held[place] : CompactTrack(tracks_[place]));
    }
    // Built from the narrowed list before that list is moved away, so that place 1 in the keys is
    // again place 1 in tracks_.
    searchKeys_ = PlaylistSearch(tracks);
    showList(std::move(tracks), rows);
}

void PlaylistView::updateState() {
    header_->setTitle(displayName());
    // The count and the duration cover the whole loaded list; a search does not change them.
    double total = 0;
    for (const Track& t : tracks_) {
        total += t.duration;
    }
    header_->setTracks(tracks_.size(), total);
    const bool any = !tracks_.isEmpty();
    play_->setVisible(any);
    clear_->setVisible(any && kind_ != Kind::smart);
    editRules_->setVisible(kind_ == Kind::smart);
    export_->setVisible(any && kind_ != Kind::favorites);
    delete_->setVisible(kind_ != Kind::favorites);
    // Until the first load arrives the table stands here, even without rows, so the page does not
    // claim to be empty before it knows. Afterwards exactly one of the two is shown.
    empty_->setVisible(loaded_ && !any);
    table_->setVisible(!loaded_ || any);
}

// Depends on the kind, the display name and whether a search is active, so it has to be called
// again when the name or the search text changes.
void PlaylistView::updateTableConfig() {
    TrackTableConfig config;
    // A smart page has no stored entries: a remove would do nothing and its undo would add one.
    config.showRemoveFromPlaylist = kind_ != Kind::smart;
    config.removeFromPlaylistLabel = QStringLiteral("Remove from ") + displayName();
    config.onRemoveFromPlaylist = [this](const QList<qint64>& ids) { removeTracks(ids); };
    config.onEditTrack = [this](const QList<Track>& tracks) { editTracks(tracks); };
    // Positions are given to the rows shown: with a search, hidden entries would keep clashing ones.
    config.allowReorder = kind_ == Kind::plain && searchText_.isEmpty();
    config.onReorder = [this](const QList<qint64>& ids) { reorderTracks(ids); };
    config.numberByPlace = kind_ != Kind::favorites;
    table_->setConfig(std::move(config));
}

QList<QPushButton*> PlaylistView::visibleButtons() const {
    QList<QPushButton*> shown;
    for (QPushButton* button : {play_, clear_, editRules_, export_, delete_}) {
        // Asks whether the button itself was hidden; isVisible would also be false for each button
        // while the page is not on screen.
        if (!button->isHidden()) {
            shown << button;
        }
    }
    return shown;
}

// Reads only the playlist's own row, for a new name or new rules; the tracks are not read again
// here.
void PlaylistView::refreshPlaylist() {
    if (!playlist_ || !services_.database) {
        return;
    }
    DatabaseManager* db = services_.database;
    playlistRead_.run([db, id = playlist_->id] { return PlaylistDAO(*db).getPlaylist(id); },
                      [this](std::optional<Playlist> row) {
                          if (!row) {
                              return; // deleted: the window moves away from the page
                          }
                          playlist_ = std::move(*row);
                          header_->setTitle(displayName());
                          // The remove label contains the playlist's name, so a rename has to
                          // reach the table as well as the header.
                          updateTableConfig();
                      });
}

void PlaylistView::playAll() {
    if (services_.queue && services_.player) {
        // Plays the whole loaded list in its present order, including tracks that a search is
        // hiding.
        ShufflePlay::playInOrder(*services_.queue, *services_.player, tracks_);
    }
}

void PlaylistView::editTracks(const QList<Track>& tracks) {
    tracksToEdit_ = tracks;
    Q_EMIT tracksToEditChanged();
}

void PlaylistView::closeEditor() {
    tracksToEdit_.reset();
    Q_EMIT tracksToEditChanged();
}

// ---- the changing actions

void PlaylistView::favoriteChanged(const QVariantMap& userInfo) {
    const QVariant id = userInfo.value(QStringLiteral("trackId"));
    // Notices for tracks this page has just unfavourited are used up here without a read, until
    // the last one is in. Unfavouriting three tracks gives three notices but one load; a notice
    // for a track not awaited loads at once.
    if (id.isValid() && awaitedFavorites_.remove(id.toLongLong())) {
        if (awaitedFavorites_.isEmpty()) {
            loadTracks(); // the page's own writes are all stored: one read for all of them
        }
        return;
    }
    loadTracks();
}

void PlaylistView::unfavorite(const QList<Track>& tracks) {
    if (!services_.player || tracks.isEmpty()) {
        return;
    }
    QSet<qint64> gone;
    for (const Track& t : tracks) {
        // Through the player, whose notice names the track: the control bar's heart follows.
        services_.player->setFavorite(t, false);
        awaitedFavorites_.insert(t.id);
        gone.insert(t.id);
    }
    // The rows leave the page now, without waiting for the notices. The places are collected in
    // ascending order, so the remaining tracks keep their order.
    std::vector<qsizetype> kept;
    for (qsizetype place = 0; place < tracks_.size(); ++place) {
        if (!gone.contains(tracks_[place].id)) {
            kept.push_back(place);
        }
    }
    keepOnly(kept);
}

void PlaylistView::removeTracks(const QList<qint64>& ids) {
    if (ids.isEmpty()) {
        return;
    }
    if (kind_ == Kind::favorites) {
        // The table gives ids, while the player's setFavorite takes whole tracks, so the ids are
        // matched against the loaded list; ids no longer in it are passed over.
        const QSet<qint64> wanted(ids.begin(), ids.end());
        QList<Track> chosen;
        for (const Track& t : tracks_) {
            if (wanted.contains(t.id)) {
                chosen << t;
            }
        }
        unfavorite(chosen);
        return;
    }
    // A smart playlist stops here, because its tracks come from its rules and there are no entries
    // to remove.
    if (kind_ != Kind::plain || !playlist_ || !services_.playlists) {
        return;
    }
    for (const qint64 id : ids) {
        services_.playlists->removeTrack(id, playlist_->id); // each with its notice and undo entry
    }
}

void PlaylistView::clearPlaylist() {
    if (kind_ == Kind::favorites) {
        // Passes tracks_ itself by reference; unfavorite is done with its argument before keepOnly
        // replaces the member.
        unfavorite(tracks_);
        return;
    }
    if (kind_ != Kind::plain || !playlist_ || !services_.database || tracks_.isEmpty()) {
        return;
    }
    // The ids are gathered here and copied into the worker, so the write removes the tracks that
    // were loaded when the user confirmed and does not read the page's list from another thread.
    QList<std::int64_t> ids;
    for (const Track& t : tracks_) {
        ids << t.id;
    }
    DatabaseManager* db = services_.database;
    const std::int64_t playlistId = playlist_->id;
    // The page's rows are not touched here. The notice posted afterwards carries this playlist's
    // id, which the observer set up in observe recognises and answers with a load.
    writes_.run([db, playlistId, ids] { return PlaylistDAO(*db).removeTracks(playlistId, ids).ok(); },
                [playlistId](bool) {
                    // Also after a failure: the reload shows what is stored.
                    NotificationCenter::defaultCenter().post(
                        Notifications::playlistContentChanged, QVariant(),
                        {{QStringLiteral("playlistId"), qint64(playlistId)}});
                });
}

void PlaylistView::reorderTracks(const QList<qint64>& ids) {
    // Refused during a search, since the ids would then cover only the rows shown while the
    // positions are meant for the whole playlist.
    if (kind_ != Kind::plain || !playlist_ || !services_.database || !searchText_.isEmpty()) {
        return;
    }
    DatabaseManager* db = services_.database;
    writes_.run(
        [db, playlistId = playlist_->id, ids] {
            return PlaylistDAO(*db)
                .updateTrackPositions(playlistId, QList<std::int64_t>(ids.begin(), ids.end()))
                .ok();
        },
        [this, ids](bool stored) { afterReorder(ids, stored); });
}

void PlaylistView::afterReorder(const QList<qint64>& ids, bool stored) {
    if (!stored) {
        loadTracks(); // nothing was stored: show the stored order again
        return;
    }
    // Turns the dropped order into places in the loaded list: with tracks 7, 8, 9 loaded and ids
    // 9, 7, 8 dropped, the places are 2, 0, 1, and keepOnly rearranges tracks, rows and search
    // keys by them.
    QHash<qint64, qsizetype> placeOf;
    for (qsizetype place = 0; place < tracks_.size(); ++place) {
        placeOf.insert(tracks_[place].id, place);
    }
    std::vector<qsizetype> ordered;
    for (const qint64 id : ids) {
        // An id that is no longer loaded is skipped, which leaves the counts unequal and leads to
        // the reload below.
        if (const auto found = placeOf.constFind(id); found != placeOf.constEnd()) {
            ordered.push_back(*found);
        }
    }
    if (qsizetype(ordered.size()) != tracks_.size()) {
        loadTracks(); // the list changed under the drop
        return;
    }
    keepOnly(ordered); // Play and Export follow the new order
}

QMessageBox* PlaylistView::requestClear() {
    return ConfirmAlert::open(this, clearTitle, clearMessage(displayName()), QStringLiteral("Clear"),
                              [self = QPointer(this)] {
                                  if (self) {
                                      self->clearPlaylist();
                                  }
                              });
}

QMessageBox* PlaylistView::requestDelete() {
    return ConfirmAlert::open(this, deleteTitle, deleteMessage(displayName()), QStringLiteral("Delete"),
                              [self = QPointer(this)] {
                                  if (self) {
                                      self->deletePlaylist();
                                  }
                              });
}

void PlaylistView::deletePlaylist() {
    if (!playlist_ || kind_ == Kind::favorites) {
        return;
    }
    if (services_.playlists) {
        services_.playlists->deletePlaylistWithUndo(playlist_->id);
    }
    // Comes last, so nothing in this method touches the page after the callback has run.
    if (dismiss_) {
        dismiss_();
    }
}

void PlaylistView::exportPlaylist() {
    if (kind_ == Kind::favorites || !services_.playlists || tracks_.isEmpty()) {
        return;
    }
    // The chooser is held in a member, set to the standard file chooser by the constructor, so it
    // can be replaced. An empty path means there is nothing to write to, and the export ends
    // without a message.
    const QString path = chooseExportPath_(this, exportFileName(displayName()));
    if (path.isEmpty()) {
        return;
    }
    // Writes the whole loaded list in its present order, not just the rows a search leaves
    // visible.
    const Status written = services_.playlists->exportPlaylist(path, tracks_);
    if (written) {
        table_->showNote(exportedMessage(tracks_.size(), path));
        return;
    }
    auto* alert = new QMessageBox(QMessageBox::Warning, PlaylistManager::exportFailedTitle,
                                  written.errorMessage(), QMessageBox::Ok, this);
    PlainText::prepare(*alert);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    // Blocks only this window, and open returns at once instead of waiting for the answer. The
    // alert deletes itself when closed.
    alert->setWindowModality(Qt::WindowModal);
    exportAlert_ = alert;
    alert->open();
}

void PlaylistView::showRulesEditor() {
    if (kind_ != Kind::smart || !playlist_ || !services_.database) {
        return;
    }
    // Given the window as its parent rather than the page, so the editor can outlive the page; the
    // callback therefore checks a guarded pointer before saving.
    SmartPlaylistEditorView::present(
        window(), *services_.database, playlist_,
        [self = QPointer(this)](const QString& name, const SmartPlaylistCriteria& c) {
            if (self) {
                self->saveSmartPlaylist(name, c);
            }
        });
}

void PlaylistView::saveSmartPlaylist(const QString& name, const SmartPlaylistCriteria& criteria) {
    if (!playlist_ || !services_.database) {
        return;
    }
    // Starts from a copy, so the id and the fields not set below are kept, and playlist_ stays
    // unchanged until the write is known to have succeeded.
    Playlist updated = *playlist_;
    updated.name = name;
    updated.dateModified = QDateTime::currentDateTimeUtc();
    updated.isSmartPlaylist = true;
    updated.smartCriteria = criteria.toJson();
    DatabaseManager* db = services_.database;
    writes_.run(
        [db, updated, criteria]() mutable {
            PlaylistDAO dao(*db);
            // Counted in the worker, as it needs the database, and stored in the same update as
            // the new rules; this is why the lambda is mutable and returns the changed row.
            updated.trackCount = dao.getSmartPlaylistTrackCount(criteria);
            const bool stored = dao.updatePlaylist(updated).ok();
            return std::make_pair(stored, updated);
        },
        [this](std::pair<bool, Playlist> result) {
            // The new row must be in place before loadTracks, because startLoad copies playlist_
            // and reads by its rules. If a load is already in progress, its result is dropped and
            // the list is read again with the new rules. After a failed write the old row stays,
            // and the reload shows the list it describes.
            if (result.first) {
                playlist_ = std::move(result.second);
                header_->setTitle(displayName());
                updateTableConfig();
            }
            NotificationCenter::defaultCenter().post(Notifications::playlistsChanged);
            loadTracks();
        });
}

QString PlaylistView::deleteMessage(const QString& name) {
    return QStringLiteral("Are you sure you want to delete \"") + name +
           QStringLiteral("\"? This action cannot be undone.");
}

QString PlaylistView::clearMessage(const QString& name) {
    return QStringLiteral("Are you sure you want to remove all songs from \"") + name + QStringLiteral("\"?");
}

QString PlaylistView::exportedMessage(qsizetype count, const QString& path) {
    return QStringLiteral("Exported %1 %2 to %3")
        .arg(QString::number(count), count == 1 ? QStringLiteral("track") : QStringLiteral("tracks"),
             FilePathCodec::shownName(path));
}

QString PlaylistView::exportFileName(const QString& name) {
    QString file = name;
    // Replaces the two characters a Unix file name cannot hold, so "AC/DC" becomes "AC-DC.m3u8".
    file.replace(QLatin1Char('/'), QLatin1Char('-')).replace(QChar(0), QLatin1Char('-'));
    // An empty name would leave only the extension, and the two dot names stand for directories,
    // so these three become "Playlist.m3u8". The test follows the replacement: a name of just "/"
    // is "-" by now and is kept.
    if (file.isEmpty() || file == QLatin1String(".") || file == QLatin1String("..")) {
        file = QStringLiteral("Playlist");
    }
    return file + QStringLiteral(".m3u8");
}
