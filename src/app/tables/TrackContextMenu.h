#pragma once

#include "app/tables/TrackMenuEntry.h"
#include "app/tables/TrackTableConfig.h"
#include "models/Playlist.h"
#include "models/Track.h"

#include <QList>

#include <functional>

class QMenu;

// The track table's row menu: built afresh at each opening from the tracks it acts on, the page's
// options and the manual playlists; turned into a QMenu only when it is shown.
namespace TrackContextMenu {

QList<TrackMenuEntry> build(const QList<Track>& tracks, const TrackTableConfig& config,
                            const QList<Playlist>& manualPlaylists);
// Fills a menu with the entries; `chosen` receives the entry whose item was triggered.
void fill(QMenu& menu, const QList<TrackMenuEntry>& entries,
          const std::function<void(const TrackMenuEntry&)>& chosen);
// The rating items' titles: n filled stars and 5 - n empty ones.
QString ratingTitle(int stars);

} // namespace TrackContextMenu
