/*
 * Hands the clicks of a transport row to the player or the shared player commands, and works out
 * seek targets in seconds. The arithmetic touches no player: position and duration come in as
 * arguments, and the result is only returned.
 */
#include "views/player/PlaybackCommands.h"

#include "playback/PlayerManager.h"
#include "playback/QueueManager.h"
#include "remote/PlayerCommands.h"

#include <QAbstractButton>

#include <algorithm>
#include <cmath>

namespace PlaybackCommands {
namespace {

// NaN must go before std::clamp, whose comparisons with it are all false and would let it through.
// Infinity becomes 0 as well, not the far end.
double finiteOrZero(double value) {
    return std::isfinite(value) ? value : 0.0;
}

} // namespace

void togglePlayPause(PlayerManager& player) {
    PlayerCommands::togglePlayPause(player);
}

void toggleShuffle(QueueManager& queue) {
    PlayerCommands::toggleShuffle(queue);
}

void cycleRepeatMode(QueueManager& queue) {
    PlayerCommands::cycleRepeatMode(queue);
}

double backwardTarget(double currentTime, double step) {
    return std::max(0.0, finiteOrZero(currentTime) - step);
}

// At 175 s of 180, a step of 10 gives 185, so 180 is returned.
double forwardTarget(double currentTime, double duration, double step) {
    const double end = std::max(0.0, finiteOrZero(duration));
    const double target = std::max(0.0, finiteOrZero(currentTime)) + step;
    return target < end ? target : end;
}

double positionAt(double fraction, double duration) {
    const double end = std::max(0.0, finiteOrZero(duration));
    return std::clamp(finiteOrZero(fraction), 0.0, 1.0) * end;
}

} // namespace PlaybackCommands

void PlaybackCommands::connectTransport(PlayerManager* player, QAbstractButton* previous,
                                        QAbstractButton* playPause, QAbstractButton* next) {
    if (!player) {
        return;
    }
    // Each button is its connection's context, so the connection ends with it; the captured player
    // must outlive all three.
    QObject::connect(previous, &QAbstractButton::clicked, previous, [player] { player->previous(); });
    QObject::connect(playPause, &QAbstractButton::clicked, playPause, [player] { togglePlayPause(*player); });
    QObject::connect(next, &QAbstractButton::clicked, next, [player] { player->next(); });
}
