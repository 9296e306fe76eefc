/*
 * Turns the sidebar's playlist requests into database writes and then brings the window up to
 * date. The request methods open a dialog or editor and return; its answer later calls the method
 * that writes. The write template splits such an edit into a step that has the PlaylistDAO and a
 * step that touches the window, where any change of selection comes before the notification.
 * Import differs: the path goes to the playlist service, and only its report is shown here.
 */
#include "app/sidebar/SidebarPlaylistCommands.h"

#include "app/sidebar/PlaylistNameAlert.h"
#include "app/tables/TrackDragPayload.h"
#include "database/PlaylistDAO.h"
#include "playlists/PlaylistManager.h"
#include "playlists/views/PlaylistMenuHelper.h"
#include "shared/NotificationCenter.h"
#include "shared/Notifications.h"
#include "ui/PlainText.h"
#include "ui/Toast.h"

#include <QDateTime>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSet>

#include <algorithm>

namespace {

void postPlaylistsChanged() {
    NotificationCenter::defaultCenter().post(Notifications::playlistsChanged);
}

} // namespace

// With a playlist service `work` runs on its queue, in order with the other playlist edits, so the
// window never waits for the database behind an import; `done` runs on the main thread afterwards,
// unless the sidebar is gone by then. Without a service both run here.
template <class R>
void SidebarPlaylistCommands::write(std::function<R(PlaylistDAO&)> work, std::function<void(const R&)> done) {
    if (!playlists_) {
        PlaylistDAO dao(db_);
        done(work(dao));
        return;
    }
    // The callers' `done` lambdas capture a bare `this`; this test is what keeps them from running
    // on a destroyed object. Nothing here cancels the write itself.
    QPointer<SidebarPlaylistCommands> self(this);
    playlists_->performWrite<R>(std::move(work), [self, done = std::move(done)](const R& result) {
        if (self) {
            done(result);
        }
    });
}

// As a child of `host` this object is destroyed with it, so `host_` can be a raw pointer.
// `playlists` may be null: edits then run directly on `db_`, and import stops after the file
// choice.
SidebarPlaylistCommands::SidebarPlaylistCommands(DatabaseManager& db, PlaylistManager* playlists,
                                                 QWidget* host, Hooks hooks)
    : QObject(host), db_(db), playlists_(playlists), host_(host), hooks_(std::move(hooks)) {}

QString SidebarPlaylistCommands::deleteMessage(const QString& name) {
    return QStringLiteral("Are you sure you want to delete \"") + name +
           QStringLiteral("\"? This cannot be undone.");
}

// Opens the dialog without blocking and returns it so the caller can connect to its result, which
// is in time because the user can't answer before control is back in the event loop. The dialog
// deletes itself after closing, and `nameAlert_` then reads null.
PlaylistNameAlert* SidebarPlaylistCommands::openNameAlert(const QString& title, const QString& message,
                                                          const QString& confirm, const QString& text) {
    auto* alert = new PlaylistNameAlert(title, message, confirm, host_);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->nameField()->setText(text);
    nameAlert_ = alert;
    alert->open();
    alert->nameField()->setFocus();
    return alert;
}

void SidebarPlaylistCommands::requestNewPlaylist() {
    PlaylistNameAlert* alert =
        openNameAlert(QStringLiteral("New Playlist"), QStringLiteral("Enter a name for your new playlist"),
                      QStringLiteral("Create"), QString());
    // The field starts empty each time: the alert is made anew, so Cancel needs nothing more.
    connect(alert, &QDialog::accepted, this, [this, alert] { createPlaylist(alert->nameField()->text()); });
}

void SidebarPlaylistCommands::createPlaylist(const QString& name) {
    const QString trimmed = PlaylistNameAlert::trimmedName(name);
    // A name with nothing left after trimming ends here: nothing is written and no notification
    // goes out.
    if (trimmed.isEmpty()) {
        return;
    }
    Playlist playlist;
    playlist.name = trimmed;
    playlist.dateCreated = QDateTime::currentDateTimeUtc();
    playlist.dateModified = playlist.dateCreated;
    // The lambda holds its own copy of the playlist, because this method may return before the
    // queued step runs.
    write<std::optional<Playlist>>([playlist](PlaylistDAO& dao) { return storedNew(dao, playlist); },
                                   [this](const std::optional<Playlist>& stored) { selectNew(stored); });
}

void SidebarPlaylistCommands::requestSmartPlaylist() {
    if (!hooks_.presentSmartEditor) {
        return;
    }
    QPointer<SidebarPlaylistCommands> self(this);
    hooks_.presentSmartEditor(host_, [self](const QString& name, const SmartPlaylistCriteria& criteria) {
        if (self) {
            self->createSmartPlaylist(name, criteria);
        }
    });
}

void SidebarPlaylistCommands::createSmartPlaylist(const QString& name,
                                                  const SmartPlaylistCriteria& criteria) {
    Playlist playlist;
    playlist.name = name;
    playlist.dateCreated = QDateTime::currentDateTimeUtc();
    playlist.dateModified = playlist.dateCreated;
    playlist.isSmartPlaylist = true;
    playlist.smartCriteria = criteria.toJson();
    // The count and the insert share one queued step, so no other edit on that queue falls between
    // them. `mutable` is needed because the lambda sets the count on its own copy of the playlist,
    // which is then stored.
    write<std::optional<Playlist>>(
        [playlist, criteria](PlaylistDAO& dao) mutable {
            // Every match, whatever the criteria's limit.
            playlist.trackCount = dao.getSmartPlaylistTrackCount(criteria);
            return storedNew(dao, playlist);
        },
        [this](const std::optional<Playlist>& stored) { selectNew(stored); });
}

// Reads the row back after the insert, because the id is known only then and the selection needs a
// record that carries it. An id of zero or below counts as a failed insert and gives nothing.
std::optional<Playlist> SidebarPlaylistCommands::storedNew(PlaylistDAO& dao, const Playlist& playlist) {
    const std::int64_t id = dao.createPlaylist(playlist);
    return id > 0 ? dao.getPlaylist(id) : std::nullopt;
}

// The `done` step for both kinds of new playlist. After a failed insert the selection stays as it
// is, but the notification is posted in either case.
void SidebarPlaylistCommands::selectNew(const std::optional<Playlist>& stored) {
    if (stored && hooks_.select) {
        hooks_.select(SidebarItem::playlist(*stored));
    }
    postPlaylistsChanged();
}

void SidebarPlaylistCommands::importPlaylist() {
    const QString path = hooks_.choosePlaylistFile ? hooks_.choosePlaylistFile(host_) : QString();
    // An empty path stands for a cancelled choice or a missing chooser. Import has no direct
    // database route, so it also needs the service.
    if (path.isEmpty() || !playlists_) {
        return;
    }
    QPointer<SidebarPlaylistCommands> self(this);
    playlists_->importPlaylist(path, PlaylistManager::ImportReportCompletion(
                                         [self](const PlaylistManager::ImportReport& report) {
                                             if (self) {
                                                 self->showImportReport(report);
                                             }
                                         }));
}

// With unmatched entries a.mp3 and b.mp3 and unmatchedNotListed at 3, the text is the heading, the
// two names on lines of their own, then "… and 3 more". That count is looked at only when the list
// has entries.
QString SidebarPlaylistCommands::unmatchedDetails(const PlaylistManager::ImportReport& report) {
    if (report.unmatched.isEmpty()) {
        return {};
    }
    QString details = QStringLiteral("These entries match no track in the library:\n") +
                      report.unmatched.join(QLatin1Char('\n'));
    if (report.unmatchedNotListed > 0) {
        details += QStringLiteral("\n\u2026 and %1 more").arg(report.unmatchedNotListed);
    }
    return details;
}

void SidebarPlaylistCommands::showImportReport(const PlaylistManager::ImportReport& report) {
    auto* alert = new QMessageBox(QMessageBox::Information, QStringLiteral("Import Playlist"), report.message,
                                  QMessageBox::Ok, host_);
    PlainText::prepare(*alert); // the message carries the file's playlist name
    // An empty text leaves the box without its details button, so a full match shows the message
    // alone.
    alert->setDetailedText(unmatchedDetails(report));
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->setWindowModality(Qt::WindowModal);
    messageAlert_ = alert;
    alert->open();
}

void SidebarPlaylistCommands::requestRename(const Playlist& playlist) {
    playlistToRename_ = playlist;
    PlaylistNameAlert* alert =
        openNameAlert(QStringLiteral("Rename Playlist"), QStringLiteral("Enter a new name for the playlist"),
                      QStringLiteral("Rename"), playlist.name);
    // `finished` fires for Cancel too, so the pending playlist is cleared either way. The reset
    // must follow renamePlaylist, which receives a reference into that optional; its lambdas take
    // copies and may outlive it.
    connect(alert, &QDialog::finished, this, [this, alert](int result) {
        if (result == QDialog::Accepted && playlistToRename_) {
            renamePlaylist(*playlistToRename_, alert->nameField()->text());
        }
        playlistToRename_.reset();
    });
}

// Compares ids only, so a selected record with an older name or count still matches. A missing
// hook, no selection, or a selected item that isn't a playlist gives false.
bool SidebarPlaylistCommands::isSelected(const Playlist& playlist) const {
    const std::optional<SidebarItem> selection = hooks_.selection ? hooks_.selection() : std::nullopt;
    return selection && selection->playlistValue() && selection->playlistValue()->id == playlist.id;
}

void SidebarPlaylistCommands::renamePlaylist(const Playlist& playlist, const QString& text) {
    const QString trimmed = PlaylistNameAlert::trimmedName(text);
    if (trimmed.isEmpty()) {
        return;
    }
    write<std::optional<Playlist>>(
        [id = playlist.id, trimmed](PlaylistDAO& dao) {
            (void)dao.renamePlaylist(id, trimmed);
            return dao.getPlaylist(id);
        },
        [this, playlist, trimmed](const std::optional<Playlist>& stored) {
            // Asked only now, because the user may have selected something else while the write
            // waited in the queue; the selection is then left alone.
            if (isSelected(playlist) && hooks_.select) {
                // The stored record, so the page gets the current count with the new name.
                Playlist renamed = stored.value_or(playlist);
                renamed.name = trimmed;
                hooks_.select(SidebarItem::playlist(renamed));
            }
            postPlaylistsChanged();
        });
}

void SidebarPlaylistCommands::requestDelete(const Playlist& playlist) {
    playlistToDelete_ = playlist;
    auto* alert = new QMessageBox(QMessageBox::Warning, QStringLiteral("Delete Playlist"),
                                  deleteMessage(playlist.name), QMessageBox::NoButton, host_);
    PlainText::prepare(*alert);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->setWindowModality(Qt::WindowModal);
    alert->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    QPushButton* remove = alert->addButton(QStringLiteral("Delete"), QMessageBox::DestructiveRole);
    // Buttons added by role have no standard result code, so the clicked button is compared by
    // pointer. Cancel and Escape thus delete nothing and only clear the pending playlist.
    connect(alert, &QMessageBox::finished, this, [this, alert, remove] {
        if (alert->clickedButton() == remove && playlistToDelete_) {
            deletePlaylist(*playlistToDelete_);
        }
        playlistToDelete_.reset();
    });
    messageAlert_ = alert;
    alert->open();
}

void SidebarPlaylistCommands::deletePlaylist(const Playlist& playlist) {
    write<Status>([id = playlist.id](PlaylistDAO& dao) { return dao.deletePlaylist(id); },
                  [this, playlist](const Status&) {
                      // When the deleted playlist is the selected one, the window moves to the
                      // artists item before the change is announced, so it doesn't stay on a
                      // playlist that is gone.
                      if (isSelected(playlist) && hooks_.select) {
                          hooks_.select(SidebarItem(SidebarItem::Kind::artists));
                      }
                      postPlaylistsChanged();
                  });
}

void SidebarPlaylistCommands::dropTracks(const Playlist& playlist, const QString& text) {
    const std::optional<QList<std::int64_t>> ids = TrackDragPayload::decodeTrackIds(text);
    if (!ids || playlist.isSmartPlaylist) {
        return;
    }
    // One transaction for the whole drop; ids of outside files are skipped by the DAO. The tracks
    // already there are counted in the same queued step, so the note matches what was stored.
    using Dropped = std::pair<Status, qsizetype>;
    // The ids are copied into a QList<qint64> because std::int64_t and qint64 can be different
    // types, as on 64-bit Linux, and lists of them don't convert.
    write<Dropped>(
        [id = playlist.id, tracks = QList<qint64>(ids->begin(), ids->end())](PlaylistDAO& dao) {
            // Read before addTracks, or the tracks just added would count as already there.
            const QList<qint64> present = dao.getTrackIds(id);
            const QSet<qint64> there(present.begin(), present.end());
            qsizetype alreadyThere = 0;
            // Counts dropped ids, not distinct tracks: dropping 5, 5 and 8 on a playlist that
            // holds 5 gives 2.
            for (const qint64 track : tracks) {
                alreadyThere += there.contains(track) ? 1 : 0;
            }
            return Dropped(dao.addTracks(id, tracks), alreadyThere);
        },
        [this, id = playlist.id, given = libraryIdCount(*ids)](const Dropped& dropped) {
            NotificationCenter::defaultCenter().post(Notifications::playlistContentChanged, QVariant(),
                                                     {{QStringLiteral("playlistId"), qint64(id)}});
            if (const QString text = PlaylistMenuHelper::alreadyThereNote(dropped.second, given);
                !text.isEmpty()) {
                showNote(text);
            }
        });
}

// Only ids above zero stand for library tracks, so dropping 5, 7 and -2 gives 2, and the note's
// total leaves outside files out.
qsizetype SidebarPlaylistCommands::libraryIdCount(const QList<std::int64_t>& ids) {
    return std::count_if(ids.begin(), ids.end(), [](std::int64_t id) { return id > 0; });
}

void SidebarPlaylistCommands::showNote(const QString& text) {
    if (!note_) {
        note_ = new Toast(host_);
        note_->setObjectName(QStringLiteral("SidebarNote"));
    }
    note_->showText(text);
}

// Null before the first dialog and again once the last one has been deleted, as the QPointer
// clears itself.
PlaylistNameAlert* SidebarPlaylistCommands::nameAlert() const {
    return nameAlert_;
}

QMessageBox* SidebarPlaylistCommands::messageAlert() const {
    return messageAlert_;
}
