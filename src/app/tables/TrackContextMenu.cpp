/*
 * Describes the row menu of a track selection as plain entries and turns such entries into a real
 * QMenu. build() picks the library tracks out of the selection and adds the favourite, rating and
 * playlist entries only when there is at least one. fill() then walks the entries, calling itself
 * for submenus, and connects the action items to one callback. What a choice means travels inside
 * the entry (flag, rating or playlist id), so the callback needs nothing from the menu itself.
 */
#include "app/tables/TrackContextMenu.h"

#include "playlists/views/PlaylistMenuHelper.h"
#include "ui/PlainText.h"
#include "ui/StarRating.h"

#include <QMenu>

#include <algorithm>

namespace TrackContextMenu {

namespace {

using Action = TrackMenuEntry::Action;

// Ids of 0 and below count as files outside the library.
bool isLibraryTrack(const Track& track) {
    return track.id > 0;
}

// Expects at least one track: std::all_of is true for an empty list, which would offer "Remove".
// build() calls it only with a non-empty list.
TrackMenuEntry favoriteItem(const QList<Track>& libraryTracks) {
    // Several tracks are all made favourites rather than each flipped; "Remove" only when every one
    // already is.
    const bool allFavorites = std::all_of(libraryTracks.cbegin(), libraryTracks.cend(),
                                          [](const Track& track) { return track.isFavorite; });
    TrackMenuEntry entry = TrackMenuEntry::item(allFavorites ? QStringLiteral("Remove from Favorites")
                                                             : QStringLiteral("Add to Favorites"),
                                                Action::favorite);
    // The entry carries the state to store, not a toggle. With two favourites and one other track
    // the title is "Add to Favorites" and the flag is true for the whole selection.
    entry.favorite = !allFavorites;
    return entry;
}

TrackMenuEntry rateMenu() {
    TrackMenuEntry menu = TrackMenuEntry::item(QStringLiteral("Rate"), Action::none);
    // fill() reads only the title and children of a submenu, so its action stays none.
    menu.kind = TrackMenuEntry::Kind::submenu;
    for (int stars = 1; stars <= StarRating::kStars; ++stars) {
        TrackMenuEntry item = TrackMenuEntry::item(ratingTitle(stars), Action::rate);
        item.rating = stars;
        menu.children.append(item);
    }
    menu.children.append(TrackMenuEntry::separator());
    // The rating is left unset here, which is what tells removal apart from the star items that
    // share Action::rate.
    menu.children.append(TrackMenuEntry::item(QStringLiteral("Remove Rating"), Action::rate));
    return menu;
}

TrackMenuEntry playlistMenu(const QList<Playlist>& manualPlaylists) {
    TrackMenuEntry menu = TrackMenuEntry::item(QStringLiteral("Add to Playlist"), Action::none);
    menu.kind = TrackMenuEntry::Kind::submenu;
    menu.children.append(TrackMenuEntry::item(PlaylistMenuHelper::createItemTitle, Action::createPlaylist));
    // Without playlists the separator would be the last thing in the submenu.
    if (!manualPlaylists.isEmpty()) {
        menu.children.append(TrackMenuEntry::separator());
    }
    for (const Playlist& playlist : manualPlaylists) {
        TrackMenuEntry item =
            TrackMenuEntry::item(PlainText::actionTitle(playlist.name), Action::addToPlaylist);
        // The id identifies the playlist, so two playlists with the same name stay distinct.
        item.playlistId = playlist.id;
        menu.children.append(item);
    }
    return menu;
}

} // namespace

QString ratingTitle(int stars) {
    // A rating of 3 out of 5 gives three filled stars followed by two outlined ones.
    return QString(stars, QChar(0x2605)) + QString(StarRating::kStars - stars, QChar(0x2606));
}

QList<TrackMenuEntry> build(const QList<Track>& tracks, const TrackTableConfig& config,
                            const QList<Playlist>& manualPlaylists) {
    if (tracks.isEmpty()) {
        return {};
    }
    QList<Track> libraryTracks;
    std::copy_if(tracks.cbegin(), tracks.cend(), std::back_inserter(libraryTracks), isLibraryTrack);
    // Outside files have no library row: with only those, nothing here could be stored.
    const bool anyLibrary = !libraryTracks.isEmpty();

    QList<TrackMenuEntry> entries{
        TrackMenuEntry::item(QStringLiteral("Play Now"), Action::playNow),
        TrackMenuEntry::item(QStringLiteral("Add to Queue"), Action::addToQueue),
        TrackMenuEntry::item(QStringLiteral("Play Next"), Action::playNext),
        TrackMenuEntry::separator(),
    };
    // The favourite state comes from the library tracks alone: two favourites selected with one
    // outside file still read "Remove from Favorites".
    if (anyLibrary) {
        entries.append(favoriteItem(libraryTracks));
        entries.append(rateMenu());
        entries.append(playlistMenu(manualPlaylists));
    }
    // Depends on the page's options only, so it can appear for a selection of outside files too.
    if (config.showRemoveFromPlaylist) {
        entries.append(TrackMenuEntry::item(config.removeFromPlaylistLabel, Action::removeFromPlaylist));
    }
    entries.append(TrackMenuEntry::separator());
    // The editor writes an outside file's tags into the file alone, so it is offered for every track.
    entries.append(TrackMenuEntry::item(tracks.size() == 1
                                            ? QStringLiteral("Edit Info")
                                            : QStringLiteral("Edit %1 Tracks...").arg(tracks.size()),
                                        Action::editInfo));
    entries.append(TrackMenuEntry::item(QStringLiteral("Show in File Manager"), Action::showInFileManager));
    return entries;
}

void fill(QMenu& menu, const QList<TrackMenuEntry>& entries,
          const std::function<void(const TrackMenuEntry&)>& chosen) {
    for (const TrackMenuEntry& entry : entries) {
        switch (entry.kind) {
        case TrackMenuEntry::Kind::separator:
            menu.addSeparator();
            break;
        case TrackMenuEntry::Kind::submenu:
            // The new submenu is owned by its parent menu, and the same callback serves the
            // entries at each depth.
            fill(*menu.addMenu(entry.title), entry.children, chosen);
            break;
        case TrackMenuEntry::Kind::action:
            // The callback and the entry are captured by value because the list and the function
            // passed in may be gone by the time an item is triggered. With the menu as context
            // object, the connection ends when the menu is destroyed.
            QObject::connect(menu.addAction(entry.title), &QAction::triggered, &menu,
                             [chosen, entry] { chosen(entry); });
            break;
        }
    }
}

} // namespace TrackContextMenu
