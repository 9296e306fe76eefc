/*
 * Shows one track and starts or queues it. A left click, the activation keys, the hover button and
 * a press through accessibility all end in playOrQueue, which asks the player for its state at
 * that moment. The context menu goes round that choice and offers each action by name. Hover and
 * focus only change the look: their handlers request a repaint, and paintEvent derives the
 * background from the two.
 */
#include "playlists/views/SearchTrackRow.h"

#include "database/PlaylistDAO.h"
#include "playback/PlayerManager.h"
#include "playback/QueueManager.h"
#include "shared/Formatting.h"
#include "ui/AccessibleFactory.h"
#include "ui/ElidedLabel.h"
#include "ui/PlainText.h"
#include "ui/PressableAccessible.h"
#include "ui/Symbols.h"
#include "ui/Theme.h"
#include "views/browse/TrackActions.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The Ignored width policy keeps a long text from forcing the row wider than the page, which
// cannot scroll sideways; the label takes whatever width the layout gives it.
ElidedLabel* line(const QString& text, Theme::TextStyle style, bool secondary, const char* name,
                  QWidget* parent) {
    auto* label = new ElidedLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setFont(Theme::font(style));
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    if (secondary) {
        Theme::useSecondaryText(label);
    }
    return label;
}

} // namespace

SearchTrackRow::SearchTrackRow(const Track& track, const AppServices& services, QWidget* parent)
    : QWidget(parent), track_(track), services_(services) {
    setObjectName(QStringLiteral("searchTrackRow"));
    AccessibleFactory::add("SearchTrackRow", [](QWidget* widget) -> QAccessibleInterface* {
        // A press through accessibility runs the same method as a click, so both follow the
        // player's state alike.
        auto* row = static_cast<SearchTrackRow*>(widget);
        return new PressableAccessible(row, QAccessible::ListItem, [row] { row->playOrQueue(); });
    });
    const QString detail = detailLine(track_);
    // Screen readers get title and detail in one name, such as "Title, Artist • Album", or the
    // title alone when there is no detail, so no comma is left hanging.
    setAccessibleName(detail.isEmpty() ? track_.title : track_.title + QStringLiteral(", ") + detail);
    setAttribute(Qt::WA_Hover);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(12);

    auto* note = new QLabel(this);
    Symbols::apply(note, QStringLiteral("music.note"), Theme::pixelSize(Theme::TextStyle::caption) + 2,
                   Theme::secondary(palette()));
    note->setFixedWidth(24);
    note->setAlignment(Qt::AlignCenter);
    row->addWidget(note);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(line(track_.title, Theme::TextStyle::body, false, "title", this));
    texts->addWidget(line(detailLine(track_), Theme::TextStyle::caption, true, "detail", this));
    // The texts get all the spare width; with their Ignored policy they would not claim it
    // themselves.
    row->addLayout(texts, 1);

    ElidedLabel* duration =
        line(formatDuration(track_.duration), Theme::TextStyle::caption, true, "duration", this);
    // Replaces the Ignored policy that line() has set: the duration keeps its full width and the
    // texts beside it give way instead.
    duration->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    row->addWidget(duration);

    hoverButton_ = new QToolButton(this);
    hoverButton_->setObjectName(QStringLiteral("hoverButton"));
    hoverButton_->setAutoRaise(true);
    hoverButton_->setIconSize(QSize(18, 18));
    hoverButton_->setFixedSize(24, 24);
    // The button takes left clicks itself, so they do not reach the row's own mouse handlers and
    // need this connection.
    connect(hoverButton_, &QToolButton::clicked, this, &SearchTrackRow::playOrQueue);
    // The room stays taken while hidden, so the duration does not move under the pointer.
    QSizePolicy keep = hoverButton_->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    hoverButton_->setSizePolicy(keep);
    hoverButton_->hide();
    row->addWidget(hoverButton_);
}

// Only the values that are set are joined, so no separator appears beside a missing one: an unset
// artist with the album "Blue" gives "Blue", and neither gives an empty string.
QString SearchTrackRow::detailLine(const Track& track) {
    QStringList parts;
    if (track.artistName) {
        parts << *track.artistName;
    }
    if (track.albumTitle) {
        parts << *track.albumTitle;
    }
    return parts.join(QStringLiteral(" • "));
}

// Without a player the answer is false, the same as for a paused or stopped one.
bool SearchTrackRow::isPlaying() const {
    return services_.player && services_.player->playbackState() == PlaybackState::playing;
}

// While the player plays and there is no queue, nothing happens; the track does not replace the
// one being played. Without a player, nothing happens either.
void SearchTrackRow::playOrQueue() {
    if (isPlaying()) {
        if (services_.queue) {
            services_.queue->addToQueue({track_});
        }
    } else if (services_.player) {
        services_.player->playTrack(track_);
    }
}

// Uses the same test as playOrQueue, so icon and tooltip name the action that fits the player's
// state at the time of this call.
void SearchTrackRow::updateHoverButton() {
    const bool playing = isPlaying();
    Symbols::apply(hoverButton_,
                   playing ? QStringLiteral("plus.circle.fill") : QStringLiteral("play.circle.fill"),
                   Theme::accent(palette()));
    hoverButton_->setToolTip(playing ? QStringLiteral("Add to Queue") : QStringLiteral("Play Now"));
}

void SearchTrackRow::setHovered(bool hovered) {
    hovered_ = hovered;
    if (hovered) {
        // Done before the button is shown, so it does not appear with the icon of an earlier
        // hover.
        updateHoverButton(); // the player's state as it is now
    }
    hoverButton_->setVisible(hovered);
    update();
}

// Focus outweighs hover: a row with both gets the stronger 0.2 tint. With neither, nothing is
// painted and the card shows through.
void SearchTrackRow::paintEvent(QPaintEvent*) {
    if (hovered_ || hasFocus()) {
        QPainter painter(this);
        painter.fillRect(rect(), Theme::withOpacity(Theme::accent(palette()), hasFocus() ? 0.2 : 0.1));
    }
}

// The list's event filter has already taken the plain navigation keys. Whatever is not handled
// here goes to QWidget, which ignores it so that it can travel on to the parent.
void SearchTrackRow::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        playOrQueue();
        event->accept();
        return;
    case Qt::Key_Menu: {
        std::unique_ptr<QMenu> menu = makeContextMenu();
        // A key press has no pointer position, so the menu opens at the row's bottom left corner.
        // exec returns only once the menu has closed, and the local pointer then deletes it.
        menu->exec(mapToGlobal(QPoint(0, height())));
        event->accept();
        return;
    }
    default:
        QWidget::keyPressEvent(event);
    }
}

void SearchTrackRow::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    // The background depends on hasFocus, so gaining and losing the focus each need a repaint.
    update();
}

void SearchTrackRow::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    update();
}

void SearchTrackRow::enterEvent(QEnterEvent* event) {
    setHovered(true);
    QWidget::enterEvent(event);
}

void SearchTrackRow::leaveEvent(QEvent* event) {
    setHovered(false);
    QWidget::leaveEvent(event);
}

// Remembers whether the left button started the press; a press of another button clears the flag.
// QWidget sends the second press of a double click here as well, so a double click counts as two
// clicks.
void SearchTrackRow::mousePressEvent(QMouseEvent* event) {
    pressed_ = event->button() == Qt::LeftButton;
    event->accept();
}

// A click needs press and release of the left button with the release inside the row, so dragging
// off the row before letting go cancels it.
void SearchTrackRow::mouseReleaseEvent(QMouseEvent* event) {
    const bool click =
        pressed_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    // Cleared before the action runs, so one press cannot count twice.
    pressed_ = false;
    event->accept();
    if (click) {
        playOrQueue();
    }
}

// The caller owns the menu. The actions capture copies of the track and the service pointers. An
// item whose service is missing still appears but does nothing when chosen.
std::unique_ptr<QMenu> SearchTrackRow::makeContextMenu() {
    auto menu = std::make_unique<QMenu>(this);
    const Track track = track_;
    PlayerManager* player = services_.player;
    QueueManager* queue = services_.queue;
    QObject::connect(menu->addAction(QStringLiteral("Play Now")), &QAction::triggered, this, [player, track] {
        if (player) {
            TrackActions::applyPlayerAction(*player, track, &PlayerManager::playTrack);
        }
    });
    QObject::connect(menu->addAction(QStringLiteral("Add to Queue")), &QAction::triggered, this,
                     [queue, track] {
                         if (queue) {
                             TrackActions::applyQueueAction(*queue, track, &QueueManager::addToQueue);
                         }
                     });
    QObject::connect(menu->addAction(QStringLiteral("Play Next")), &QAction::triggered, this, [queue, track] {
        if (queue) {
            TrackActions::applyQueueAction(*queue, track, &QueueManager::playNext);
        }
    });
    menu->addSeparator();
    // The title is worked out from the row's copy of the track as the menu is made.
    QObject::connect(menu->addAction(TrackActions::favoriteItemTitle(track)), &QAction::triggered, this,
                     [player, track] {
                         if (player) {
                             TrackActions::applyPlayerAction(*player, track, &PlayerManager::toggleFavorite);
                         }
                     });
    QMenu* playlists = menu->addMenu(QStringLiteral("Add to Playlist"));
    // The playlists are fetched anew for each menu, so the submenu follows changes made since the
    // last one. Without a database the submenu stays empty.
    if (DatabaseManager* db = services_.database) {
        for (const Playlist& playlist : PlaylistDAO(*db).getAllPlaylists()) {
            // Each action holds its own copy of the playlist, since the list from the query is
            // gone once the loop ends.
            QObject::connect(playlists->addAction(PlainText::actionTitle(playlist.name)), &QAction::triggered,
                             this,
                             [db, playlist, track] { TrackActions::addToPlaylist(*db, playlist, track); });
        }
    }
    menu->addSeparator();
    // This action needs no service, so there is no pointer to check.
    QObject::connect(menu->addAction(QStringLiteral("Show in File Manager")), &QAction::triggered, this,
                     [track] { TrackActions::showInFileManager(track); });
    return menu;
}

void SearchTrackRow::contextMenuEvent(QContextMenuEvent* event) {
    std::unique_ptr<QMenu> menu = makeContextMenu();
    menu->exec(event->globalPos());
}
