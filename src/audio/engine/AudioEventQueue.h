#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

// What the output thread reports about a player; delivered to the player's delegate later.
struct AudioPlayerEvent {
    enum class Kind { RenderingComplete, Error, HandOver, Reconfigure };
    Kind kind = Kind::RenderingComplete;
    std::uint64_t playerKey = 0;
    std::uint64_t otherKey = 0; // HandOver: the successor that took over
};

// A bounded multi-producer queue without locks or allocation, so the output thread (and an offline
// renderer at the same time) can post events. One consumer drains it.
class AudioEventQueue {
public:
    static constexpr std::size_t kCapacity = 1024;

    AudioEventQueue();

    // False when the queue is full; the event is then dropped.
    bool push(const AudioPlayerEvent& event) noexcept;
    bool pop(AudioPlayerEvent& event) noexcept;

private:
    struct Cell {
        std::atomic<std::size_t> sequence;
        AudioPlayerEvent event;
    };
    std::array<Cell, kCapacity> cells_;
    alignas(64) std::atomic<std::size_t> enqueue_{0};
    alignas(64) std::atomic<std::size_t> dequeue_{0};
};
