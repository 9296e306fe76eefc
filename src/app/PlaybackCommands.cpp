/*
 * Passes play, skip and volume commands to the player, doing nothing without one, and posts the
 * queue toggle as a notification. The volume steps build on pendingVolume_ until every request has
 * landed.
 */
#include "app/PlaybackCommands.h"

#include "playback/PlayerManager.h"
#include "playback/PlayerVolume.h"
#include "shared/DispatchQueue.h"
#include "shared/NotificationCenter.h"
#include "shared/Notifications.h"

#include <QPointer>

PlaybackCommands::PlaybackCommands(PlayerManager* player, QObject* parent) : QObject(parent), player_(player) {}

void PlaybackCommands::togglePlayPause() {
    if (player_) {
        togglePlayPause(*player_);
    }
}

void PlaybackCommands::togglePlayPause(PlayerManager& player) {
    if (player.playbackState() == PlaybackState::playing) {
        player.pause();
    } else {
        player.play();
    }
}

void PlaybackCommands::next() {
    if (player_) {
        player_->next();
    }
}

void PlaybackCommands::previous() {
    if (player_) {
        player_->previous();
    }
}

void PlaybackCommands::changeVolume(float step) {
    if (!player_) {
        return;
    }
    // Two quick steps of 0.1 from 0.5 ask for 0.6 and then 0.7, though volume() may still say 0.5.
    const float asked = pendingVolume_.value_or(player_->volume()) + step;
    player_->setVolume(asked);
    // What the player will hold once the request has run: it clamps, nothing else.
    pendingVolume_ = PlayerVolume::clampRequested(asked);
    ++volumeChangesInFlight_;
    // The player queue runs in order: this marker runs after the request above has landed.
    QPointer<PlaybackCommands> self(this);
    player_->playerQueue().async([self] {
        DispatchQueue::main().async([self] {
            // With two changes in flight the first marker only lowers the count to 1; the second
            // drops the pending value, and the next step reads volume() again. `self` is null if
            // this object has gone meanwhile.
            if (self && --self->volumeChangesInFlight_ == 0) {
                self->pendingVolume_.reset();
            }
        });
    });
}

void PlaybackCommands::toggleQueue() {
    NotificationCenter::defaultCenter().post(Notifications::toggleQueue);
}
