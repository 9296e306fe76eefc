/*
 * Builds the playlist items of the track menus and carries out what they start. A triggered item
 * leads either through the name prompt to createPlaylist or straight to addToPlaylist; both write
 * through a PlaylistDAO on the calling thread and then post notices. The items keep their own
 * copies of the ids but only a pointer to the DatabaseManager, which must outlive the menu.
 */
#include "playlists/views/PlaylistMenuHelper.h"

#include "database/PlaylistDAO.h"
#include "shared/NotificationCenter.h"
#include "shared/Notifications.h"
#include "shared/UnicodeText.h"
#include "ui/PlainText.h"

#include <QDateTime>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QSet>
#include <QVBoxLayout>

namespace {

Q_LOGGING_CATEGORY(lcPlaylistMenu, "velmora.playlistmenu")

void postContentChanged(std::int64_t playlistId) {
    // std::int64_t and qint64 can be different types (long and long long on 64-bit Linux), so the
    // variant's type is fixed explicitly.
    NotificationCenter::defaultCenter().post(
        Notifications::playlistContentChanged, {},
        {{QStringLiteral("playlistId"), QVariant::fromValue<qint64>(playlistId)}});
}

// An alert with a text field: the toolkit's message box takes no field of its own.
class NewPlaylistPrompt : public QDialog {
public:
    // The widgets are children of the dialog, which deletes them. `field` can still be read after
    // exec() returns, because closing hides the dialog without destroying it.
    explicit NewPlaylistPrompt(QWidget* parent) : QDialog(parent) {
        setObjectName(QStringLiteral("NewPlaylistPrompt"));
        setWindowTitle(QStringLiteral("New Playlist"));
        setWindowModality(Qt::ApplicationModal);
        auto* layout = new QVBoxLayout(this);
        auto* message = new QLabel(QStringLiteral("New Playlist"), this);
        // The label's own font is copied and changed, so family and size still follow the style.
        QFont bold = message->font();
        bold.setBold(true);
        message->setFont(bold);
        layout->addWidget(message);
        layout->addWidget(new QLabel(QStringLiteral("Enter a name for your new playlist"), this));
        field = new QLineEdit(this);
        field->setObjectName(QStringLiteral("PlaylistNameField"));
        field->setFixedSize(300, 24);
        field->setPlaceholderText(QStringLiteral("Playlist name"));
        layout->addWidget(field);
        auto* buttons = new QDialogButtonBox(this);
        QPushButton* create = buttons->addButton(QStringLiteral("Create"), QDialogButtonBox::AcceptRole);
        buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
        // Lets Return in the name field act as Create.
        create->setDefault(true);
        connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
        connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
        layout->addWidget(buttons);
    }
    QLineEdit* field = nullptr;
};

} // namespace

QString PlaylistMenuHelper::trimmedName(const QString& text) {
    return UnicodeText::trimBlanks(text);
}

void PlaylistMenuHelper::promptNewPlaylist(QWidget* parent, DatabaseManager& db,
                                           const QList<qint64>& trackIds) {
    NewPlaylistPrompt prompt(parent);
    if (prompt.exec() != QDialog::Accepted) {
        return;
    }
    const QString name = trimmedName(prompt.field->text());
    // A blank name ends the prompt without creating a playlist.
    if (name.isEmpty()) {
        return;
    }
    createPlaylist(db, name, trackIds);
}

std::int64_t PlaylistMenuHelper::createPlaylist(DatabaseManager& db, const QString& name,
                                                const QList<qint64>& trackIds) {
    Playlist playlist;
    playlist.name = name;
    playlist.dateCreated = QDateTime::currentDateTime();
    // Copied rather than read from the clock again, so both dates of a new playlist are equal.
    playlist.dateModified = playlist.dateCreated;
    PlaylistDAO dao(db);
    // The row and its tracks together: a kill in between leaves no empty playlist behind.
    const std::int64_t id = dao.createPlaylistWithTracks(playlist, trackIds);
    if (id <= 0) {
        // Announcing a playlist that is not there would send the sidebar looking for id 0.
        qCWarning(lcPlaylistMenu) << "The playlist could not be created:" << name;
        return 0;
    }
    // The change to the list is announced before the notice that names the new id.
    NotificationCenter::defaultCenter().post(Notifications::playlistsChanged);
    postContentChanged(id);
    return id;
}

qsizetype PlaylistMenuHelper::addToPlaylist(DatabaseManager& db, std::int64_t playlistId,
                                            const QList<qint64>& trackIds) {
    PlaylistDAO dao(db);
    // Read before the write: afterwards the newly added tracks would be counted as already there.
    const QList<qint64> present = dao.getTrackIds(playlistId);
    const QSet<qint64> there(present.begin(), present.end());
    qsizetype alreadyThere = 0;
    // Counts given ids, repeats included: with 5 and 7 in the playlist, the ids 5, 5 and 9 give 2.
    for (const qint64 id : trackIds) {
        alreadyThere += there.contains(id) ? 1 : 0;
    }
    if (Status added = dao.addTracks(playlistId, trackIds); !added) {
        qCWarning(lcPlaylistMenu) << "The tracks could not be added to the playlist:"
                                  << added.error().message;
    }
    postContentChanged(playlistId);
    return alreadyThere;
}

// With 3 tracks given, 0 already there gives an empty text, 2 gives "2 of 3 tracks were already in
// the playlist", and 3 gives the plain sentence.
QString PlaylistMenuHelper::alreadyThereNote(qsizetype alreadyThere, qsizetype given) {
    if (alreadyThere <= 0) {
        return {};
    }
    if (alreadyThere >= given) {
        return alreadyThereText;
    }
    return QStringLiteral("%1 of %2 tracks were already in the playlist").arg(alreadyThere).arg(given);
}

// Keeps the order the DAO returns, which becomes the order of the menu items.
QList<Playlist> PlaylistMenuHelper::manualPlaylists(DatabaseManager& db) {
    QList<Playlist> manual;
    for (const Playlist& playlist : PlaylistDAO(db).getAllPlaylists()) {
        if (!playlist.isSmartPlaylist) {
            manual.append(playlist);
        }
    }
    return manual;
}

void PlaylistMenuHelper::addManualPlaylistItems(QMenu* submenu, DatabaseManager& db,
                                                const QList<qint64>& trackIds) {
    if (!submenu) {
        return;
    }
    DatabaseManager* database = &db;
    // A prompt parented to a menu would close with it; the window the menu was opened over stays.
    QWidget* owner = submenu->parentWidget();
    // Menus can be nested, so the climb goes on until it meets a widget that is not a menu, or
    // null.
    while (qobject_cast<QMenu*>(owner)) {
        owner = owner->parentWidget();
    }
    // The window may be gone when the item is triggered; the QPointer is then null and the prompt
    // opens without a parent.
    QPointer<QWidget> parent = owner ? owner->window() : nullptr;
    // The submenu is also the connection's context, so deleting it disconnects the handler.
    QObject::connect(submenu->addAction(createItemTitle), &QAction::triggered, submenu,
                     [database, parent, trackIds] { promptNewPlaylist(parent, *database, trackIds); });
    const QList<Playlist> playlists = manualPlaylists(db);
    if (!playlists.isEmpty()) {
        submenu->addSeparator();
    }
    for (const Playlist& playlist : playlists) {
        // Copied, because the list of playlists is gone by the time the item is triggered.
        const std::int64_t id = playlist.id;
        QObject::connect(submenu->addAction(PlainText::actionTitle(playlist.name)), &QAction::triggered,
                         submenu, [database, id, trackIds] { addToPlaylist(*database, id, trackIds); });
    }
}
