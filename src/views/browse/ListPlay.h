#pragma once

#include "models/Track.h"

#include <QList>

#include <functional>

struct AppServices;
class PlayerManager;
class QueueManager;

// The program's one way to play a row of a track list: the whole list, in the order it is shown,
// becomes the queue with that row current, then the row's track starts. Every track-list page hands
// `handler` to its table as the double-click and "Play Now" action.
namespace ListPlay {

using Handler = std::function<void(const Track& track, const QList<Track>& tracks)>;

// Nothing for an empty list or a track whose id is not in it; the first entry with the id otherwise.
void playTrack(QueueManager& queue, PlayerManager& player, const Track& track, const QList<Track>& tracks);

// The action over a page's queue and player; it does nothing when the page has neither.
Handler handler(const AppServices& services);

} // namespace ListPlay
