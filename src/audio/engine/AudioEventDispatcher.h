#pragma once

#include "audio/engine/AudioEventQueue.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <semaphore>
#include <thread>

class AudioPlayer;

// Carries player events off the output thread: the output posts into a lock-free queue, and one
// ordinary thread drains it and hands each event to its player, which calls its delegate there.
class AudioEventDispatcher {
public:
    static AudioEventDispatcher& shared();

    AudioEventDispatcher();
    ~AudioEventDispatcher();

    // Output thread: never blocks or allocates. False when the queue overflowed.
    bool post(const AudioPlayerEvent& event) noexcept;

    void registerPlayer(std::uint64_t key, std::weak_ptr<AudioPlayer> player);
    void unregisterPlayer(std::uint64_t key);
    std::shared_ptr<AudioPlayer> player(std::uint64_t key) const;

    // Blocks until every event posted before the call has been delivered (tests, shutdown).
    void drain();

private:
    void run();
    void deliver(const AudioPlayerEvent& event);

    AudioEventQueue queue_;
    // Released by a post (an atomic and, when the thread sleeps, one futex wake: no lock).
    std::counting_semaphore<> wake_{0};
    std::atomic<std::uint64_t> posted_{0};
    std::atomic<bool> stopping_{false};

    mutable std::mutex playersMutex_; // taken alone, never while calling a delegate
    std::map<std::uint64_t, std::weak_ptr<AudioPlayer>> players_;

    std::mutex deliveredMutex_;
    std::condition_variable deliveredChanged_;
    std::uint64_t delivered_ = 0;
    std::thread thread_;
};
