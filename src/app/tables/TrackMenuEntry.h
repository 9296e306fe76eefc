#pragma once

#include <QList>
#include <QString>

#include <optional>

// One item of the track table's context menu, as data: what it reads and what choosing it does, so
// the menu can be checked without opening it.
struct TrackMenuEntry {
    enum class Kind { action, separator, submenu };
    enum class Action {
        none,
        playNow,
        addToQueue,
        playNext,
        favorite,
        rate,
        createPlaylist,
        addToPlaylist,
        removeFromPlaylist,
        editInfo,
        showInFileManager,
    };

    Kind kind = Kind::action;
    // As shown in a menu: names from outside have their "&" doubled.
    QString title;
    Action action = Action::none;
    bool favorite = false;         // favorite: the flag to store
    std::optional<int> rating;     // rate: the rating to store, none to remove it
    qint64 playlistId = 0;         // addToPlaylist
    QList<TrackMenuEntry> children; // submenu

    static TrackMenuEntry separator() {
        TrackMenuEntry entry;
        entry.kind = Kind::separator;
        return entry;
    }
    static TrackMenuEntry item(QString title, Action action) {
        TrackMenuEntry entry;
        entry.title = std::move(title);
        entry.action = action;
        return entry;
    }
};
