/*
 * Lays out the rows and makes them act as one list for the keyboard. The list is installed as
 * event filter on each row, so it sees a row's events before the row does: a gained focus moves
 * the Tab stop, and the navigation keys move the focus. Everything else passes on to the row,
 * which handles activation itself. rows_ is filled once, in the constructor, in the same order as
 * the layout, so an index in it is a position on screen.
 */
#include "playlists/views/SearchTrackList.h"

#include "playlists/views/SearchTrackRow.h"
#include "ui/AccessibleFactory.h"
#include "ui/Divider.h"

#include <QAccessibleWidget>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QVBoxLayout>

SearchTrackList::SearchTrackList(const QList<Track>& tracks, const AppServices& services, QWidget* parent)
    : CardFrame(parent) {
    setObjectName(QStringLiteral("trackList"));
    // The List role is the counterpart of the ListItem role that the rows report to screen
    // readers.
    AccessibleFactory::add("SearchTrackList", [](QWidget* widget) -> QAccessibleInterface* {
        return new QAccessibleWidget(widget, QAccessible::List);
    });
    setAccessibleName(QStringLiteral("Tracks"));
    setContentsMargins(0, 0, 0, 0); // the rows, and their hover colour, reach the edges
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The 0 for an empty list is never compared, since the loop below does not run then.
    const std::int64_t lastId = tracks.isEmpty() ? 0 : tracks.constLast().id;
    for (const Track& track : tracks) {
        auto* row = new SearchTrackRow(track, services, this);
        row->setFocusPolicy(Qt::ClickFocus);
        row->installEventFilter(this);
        rows_.append(row);
        column->addWidget(row);
        // No divider under the row of the last track's id.
        if (track.id != lastId) {
            auto* indent = new QHBoxLayout;
            // The row's left margin of 12 and its 24 wide icon end at 36, so the line starts just
            // past the icon.
            indent->setContentsMargins(40, 0, 0, 0);
            indent->addWidget(new Divider(Qt::Horizontal, this));
            column->addLayout(indent);
        }
    }
    if (!rows_.isEmpty()) {
        makeTabStop(rows_.first());
    }
}

void SearchTrackList::makeTabStop(SearchTrackRow* row) {
    // Only one row is in the Tab chain, so Tab crosses the whole list in one step.
    for (SearchTrackRow* other : rows_) {
        other->setFocusPolicy(other == row ? Qt::StrongFocus : Qt::ClickFocus);
    }
}

// Returns true for the four navigation keys even if the focus stays put, so at the ends of the
// list they do not travel on to the scroll area. With 5 rows, Down on index 4 gives min(5, 4) = 4:
// no move, but the key is used up.
bool SearchTrackList::moveFocus(SearchTrackRow* from, int key) {
    const qsizetype at = rows_.indexOf(from);
    qsizetype to = at;
    switch (key) {
    case Qt::Key_Down:
        to = qMin(at + 1, rows_.size() - 1);
        break;
    case Qt::Key_Up:
        to = qMax<qsizetype>(at - 1, 0);
        break;
    case Qt::Key_Home:
        to = 0;
        break;
    case Qt::Key_End:
        to = rows_.size() - 1;
        break;
    default:
        return false;
    }
    if (to != at && to >= 0) {
        // The Tab stop is not moved here; the FocusIn event this causes comes back through
        // eventFilter, which does it.
        rows_[to]->setFocus(Qt::OtherFocusReason);
    }
    return true;
}

bool SearchTrackList::eventFilter(QObject* watched, QEvent* event) {
    auto* row = qobject_cast<SearchTrackRow*>(watched);
    if (!row || !rows_.contains(row)) {
        return CardFrame::eventFilter(watched, event);
    }
    if (event->type() == QEvent::FocusIn) {
        makeTabStop(row);
    } else if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Arrow keys from the keypad carry KeypadModifier and count as plain ones. Combinations
        // such as Shift+Down are left to the row and its parents.
        if (key->modifiers() == Qt::NoModifier || key->modifiers() == Qt::KeypadModifier) {
            return moveFocus(row, key->key());
        }
    }
    return CardFrame::eventFilter(watched, event);
}
