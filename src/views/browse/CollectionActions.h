#pragma once

#include "models/Track.h"

#include <QList>

struct AppServices;

// The header buttons of the album and artist pages, over the tracks the page read for them. Each
// does nothing for an empty list or a page without a queue and player, and tells whether it acted.
namespace CollectionActions {

// The list from its first track.
bool play(const AppServices& services, const QList<Track>& tracks);
// The list in a uniformly random order from the first of it, with the queue's shuffle mode left on.
bool shuffle(const AppServices& services, const QList<Track>& tracks);
bool addToQueue(const AppServices& services, const QList<Track>& tracks);
bool playNext(const AppServices& services, const QList<Track>& tracks);

} // namespace CollectionActions
