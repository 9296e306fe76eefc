#include "audio/engine/AudioEventDispatcher.h"

#include "audio/engine/AudioPlayer.h"

#include <chrono>

namespace {
// A wake-up that a full queue or a lost race might not give is made up for by this.
constexpr auto kPollInterval = std::chrono::milliseconds(100);
} // namespace

// Never destroyed: players are let go on worker threads (the delayed clean-up of retired players)
// up to the process's very end, after static objects are gone, and each one unregisters here.
AudioEventDispatcher& AudioEventDispatcher::shared() {
    static auto* dispatcher = new AudioEventDispatcher;
    return *dispatcher;
}

AudioEventDispatcher::AudioEventDispatcher() : thread_([this] { run(); }) {}

AudioEventDispatcher::~AudioEventDispatcher() {
    stopping_.store(true);
    wake_.release();
    thread_.join();
}

bool AudioEventDispatcher::post(const AudioPlayerEvent& event) noexcept {
    if (!queue_.push(event)) {
        return false;
    }
    posted_.fetch_add(1, std::memory_order_release);
    wake_.release();
    return true;
}

void AudioEventDispatcher::registerPlayer(std::uint64_t key, std::weak_ptr<AudioPlayer> player) {
    std::lock_guard lock(playersMutex_);
    players_[key] = std::move(player);
}

void AudioEventDispatcher::unregisterPlayer(std::uint64_t key) {
    std::lock_guard lock(playersMutex_);
    players_.erase(key);
}

std::shared_ptr<AudioPlayer> AudioEventDispatcher::player(std::uint64_t key) const {
    std::lock_guard lock(playersMutex_);
    const auto it = players_.find(key);
    return it == players_.end() ? nullptr : it->second.lock();
}

void AudioEventDispatcher::drain() {
    const std::uint64_t target = posted_.load(std::memory_order_acquire);
    std::unique_lock lock(deliveredMutex_);
    deliveredChanged_.wait(lock, [&] { return delivered_ >= target || stopping_.load(); });
}

void AudioEventDispatcher::run() {
    while (!stopping_.load()) {
        AudioPlayerEvent event;
        bool any = false;
        while (queue_.pop(event)) {
            any = true;
            deliver(event);
            std::lock_guard lock(deliveredMutex_);
            ++delivered_;
            deliveredChanged_.notify_all();
        }
        if (!any) {
            (void)wake_.try_acquire_for(kPollInterval);
        }
    }
}

void AudioEventDispatcher::deliver(const AudioPlayerEvent& event) {
    // The last reference may go when the delegate drops the player: it then ends here, off the
    // output thread, as it should.
    if (std::shared_ptr<AudioPlayer> target = player(event.playerKey)) {
        target->deliverEvent(event, player(event.otherKey));
    }
}
