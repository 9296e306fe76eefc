/*
 * Stops a player at once and puts off the removal of its effects. The waiting list and the delayed
 * task both hold the player, so it outlives the delay. The task reaches the shared state through a
 * weak pointer and checks a flag under the life lock, so it does nothing once the owner is gone.
 */
#include "playback/RetiredPlayers.h"

#include "effects/EffectChainManager.h"
#include "audio/engine/AudioPlayer.h"
#include "shared/DispatchQueue.h"

#include <algorithm>
#include <mutex>

struct RetiredPlayers::State {
    explicit State(EffectChainManager& chain) : effects(chain) {}

    EffectChainManager& effects;
    // Held while a clean-up runs, so the destructor waits for one already under way.
    std::mutex lifeMutex;
    bool alive = true;
    // Taken after the player's state lock and the queue lock; never while an effect lock is held.
    mutable std::mutex cleanupLock;
    std::vector<std::shared_ptr<AudioPlayer>> playersBeingCleaned;

    void detachEffects(const std::shared_ptr<AudioPlayer>& player) {
        std::lock_guard life(lifeMutex);
        // The task may have locked its weak pointer just before the destructor ran; the effect
        // manager may then no longer exist.
        if (!alive) {
            return;
        }
        effects.removeEngine(player->engine());
        effects.detachEffects(player->engine());
        // The player leaves the list only after its effects are detached, so waiting() still
        // reports it until then.
        std::lock_guard guard(cleanupLock);
        std::erase(playersBeingCleaned, player);
    }
};

RetiredPlayers::RetiredPlayers(EffectChainManager& effects, double cleanupDelaySeconds)
    : state_(std::make_shared<State>(effects)), cleanupDelay_(cleanupDelaySeconds) {}

RetiredPlayers::~RetiredPlayers() {
    std::lock_guard life(state_->lifeMutex);
    state_->alive = false;
}

void RetiredPlayers::retire(std::shared_ptr<AudioPlayer> player) {
    if (!player) {
        return;
    }
    // Cleared before the stop, so the stop itself is not reported to the old delegate.
    player->setDelegate(nullptr);
    player->stop();
    {
        std::lock_guard guard(state_->cleanupLock);
        state_->playersBeingCleaned.push_back(player);
    }
    DispatchQueue::global().asyncAfter(cleanupDelay_, [weak = std::weak_ptr<State>(state_), player] {
        if (const std::shared_ptr<State> state = weak.lock()) {
            state->detachEffects(player);
        }
    });
}

std::vector<std::shared_ptr<AudioPlayer>> RetiredPlayers::waiting() const {
    std::lock_guard guard(state_->cleanupLock);
    return state_->playersBeingCleaned;
}
