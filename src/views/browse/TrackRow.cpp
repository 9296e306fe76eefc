/*
 * Builds one track's row and its context menu, and routes both to TrackActions. The play button, a
 * double click and the menu's "Play Now" all end in playNow(). The row works on its own copies of
 * the track and the services, and checks the player, queue or database pointer before using it, so
 * an action without its service does nothing. Editing tags sets tracksToEdit_ and emits a signal,
 * which the constructor connects to the editor.
 */
#include "views/browse/TrackRow.h"

#include "metadata/views/TrackEditorView.h"
#include "playback/PlayerManager.h"
#include "playback/QueueManager.h"
#include "playlists/views/PlaylistMenuHelper.h"
#include "shared/Formatting.h"
#include "ui/PlainText.h"
#include "ui/Symbols.h"
#include "ui/Theme.h"
#include "views/browse/TrackActions.h"

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

QLabel* secondaryLabel(const QString& text, Theme::TextStyle style, QWidget* parent) {
    QLabel* label = PlainText::label(text, parent);
    label->setFont(Theme::font(style));
    Theme::useSecondaryText(label);
    return label;
}

} // namespace

TrackRow::TrackRow(const AppServices& services, const Track& track, int index, QWidget* parent)
    : QWidget(parent), services_(services), track_(track), index_(index) {
    setObjectName(QStringLiteral("TrackRow"));
    // Runs on opening and on closing alike: the editor gets the list when one is set and an empty
    // optional after closeEditor().
    connect(this, &TrackRow::tracksToEditChanged, this, [this] {
        TrackEditorView::presentFor(this, tracksToEdit_, services_.database, [this] { closeEditor(); });
    });
    auto* row = new QHBoxLayout(this);
    // The left margin, number width and spacing add up to textInset: 12 + 30 + 12 = 54. Change any
    // of them and that constant has to follow, or dividers no longer line up with the text.
    row->setContentsMargins(12, 6, 12, 6);
    row->setSpacing(12);

    QLabel* number = secondaryLabel(QString::number(index), Theme::TextStyle::caption, this);
    number->setObjectName(QStringLiteral("number"));
    number->setFixedWidth(numberWidth);
    number->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    row->addWidget(number);

    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    QLabel* title = PlainText::label(track.title, this);
    title->setObjectName(QStringLiteral("title"));
    title->setFont(Theme::font(Theme::TextStyle::body));
    titles->addWidget(title);
    // A track without an album title gets no second label, so its row has the title alone.
    if (track.albumTitle) {
        QLabel* album = secondaryLabel(*track.albumTitle, Theme::TextStyle::caption, this);
        album->setObjectName(QStringLiteral("album"));
        titles->addWidget(album);
    }
    row->addLayout(titles);
    // Pushes the duration and the play button to the trailing edge, whatever the length of the
    // title.
    row->addStretch(1);

    QLabel* duration = secondaryLabel(formatDuration(track.duration), Theme::TextStyle::caption, this);
    duration->setObjectName(QStringLiteral("duration"));
    row->addWidget(duration);

    play_ = new QToolButton(this);
    play_->setObjectName(QStringLiteral("play"));
    play_->setAutoRaise(true);
    play_->setToolTip(QStringLiteral("Play track"));
    play_->setIconSize(
        QSize(Theme::pixelSize(Theme::TextStyle::caption), Theme::pixelSize(Theme::TextStyle::caption)));
    play_->setCursor(Qt::PointingHandCursor);
    Symbols::apply(play_, QStringLiteral("play.fill"), Theme::accent(palette()));
    connect(play_, &QToolButton::clicked, this, &TrackRow::playNow);
    row->addWidget(play_);
}

// Hands over only this track and sets no queue itself, unlike ListPlay, which first makes the
// whole list the queue.
void TrackRow::playNow() {
    if (services_.player) {
        TrackActions::applyPlayerAction(*services_.player, track_, &PlayerManager::playTrack);
    }
}

// Only a left double click plays; other buttons get the default handling of QWidget.
void TrackRow::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        playNow();
        return;
    }
    QWidget::mouseDoubleClickEvent(event);
}

void TrackRow::contextMenuEvent(QContextMenuEvent* event) {
    QMenu* menu = buildMenu(this);
    // popup() returns at once, so the menu can't be deleted here. It deletes itself on closing;
    // otherwise each right click would leave another menu behind as a child of the row.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

// Built anew for each opening, so the playlist submenu is filled at that moment. The item handlers
// have the row as their context object, so they are disconnected if the row is destroyed before
// the menu.
QMenu* TrackRow::buildMenu(QWidget* parent) {
    auto* menu = new QMenu(parent);
    menu->addAction(QStringLiteral("Play Now"), this, &TrackRow::playNow);
    menu->addAction(QStringLiteral("Add to Queue"), this, [this] {
        if (services_.queue) {
            TrackActions::applyQueueAction(*services_.queue, track_, &QueueManager::addToQueue);
        }
    });
    menu->addAction(QStringLiteral("Play Next"), this, [this] {
        if (services_.queue) {
            TrackActions::applyQueueAction(*services_.queue, track_, &QueueManager::playNext);
        }
    });
    menu->addSeparator();
    const TrackActions::PlayerAction favorite = TrackActions::favoriteItemAction(track_);
    // The title follows the favourite flag in the row's copy of the track, which the row doesn't
    // update after construction.
    menu->addAction(TrackActions::favoriteItemTitle(track_), this, [this, favorite] {
        if (services_.player) {
            TrackActions::applyPlayerAction(*services_.player, track_, favorite);
        }
    });
    QMenu* playlists = menu->addMenu(QStringLiteral("Add to Playlist"));
    addPlaylistItems(playlists);
    menu->addSeparator();
    menu->addAction(QStringLiteral("Edit Info..."), this, [this] {
        // Set before the signal, because the connected handler reads tracksToEdit_ straight away.
        tracksToEdit_ = QList<Track>{track_};
        Q_EMIT tracksToEditChanged();
    });
    menu->addAction(QStringLiteral("Show in File Manager"), this,
                    [this] { TrackActions::showInFileManager(track_); });
    return menu;
}

// Without a database the submenu stays in the menu but is empty.
void TrackRow::addPlaylistItems(QMenu* submenu) {
    if (services_.database) {
        PlaylistMenuHelper::addManualPlaylistItems(submenu, *services_.database, {track_.id});
    }
}

void TrackRow::closeEditor() {
    // Cleared first, so the handler called by the signal sees that no track is being edited.
    tracksToEdit_.reset();
    Q_EMIT tracksToEditChanged();
}
