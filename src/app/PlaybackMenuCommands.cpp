#include "app/PlaybackMenuCommands.h"

#include "playback/PlayerManager.h"
#include "playback/PlayerVolume.h"
#include "shared/DispatchQueue.h"
#include "shared/NotificationCenter.h"
#include "shared/Notifications.h"
#include "views/player/PlaybackCommands.h"

#include <QPointer>

PlaybackMenuCommands::PlaybackMenuCommands(PlayerManager* player, QObject* parent)
    : QObject(parent), player_(player) {}

void PlaybackMenuCommands::togglePlayPause() {
    if (player_) {
        PlaybackCommands::togglePlayPause(*player_);
    }
}

void PlaybackMenuCommands::next() {
    if (player_) {
        player_->next();
    }
}

void PlaybackMenuCommands::previous() {
    if (player_) {
        player_->previous();
    }
}

void PlaybackMenuCommands::changeVolume(float step) {
    if (!player_) {
        return;
    }
    const float asked = pendingVolume_.value_or(player_->volume()) + step;
    player_->setVolume(asked);
    // What the player will hold once the request has run: it clamps, nothing else.
    pendingVolume_ = PlayerVolume::clampRequested(asked);
    ++volumeChangesInFlight_;
    // The player queue runs in order: this marker runs after the request above has landed.
    QPointer<PlaybackMenuCommands> self(this);
    player_->playerQueue().async([self] {
        DispatchQueue::main().async([self] {
            if (self && --self->volumeChangesInFlight_ == 0) {
                self->pendingVolume_.reset();
            }
        });
    });
}

void PlaybackMenuCommands::toggleQueue() {
    NotificationCenter::defaultCenter().post(Notifications::toggleQueue);
}
