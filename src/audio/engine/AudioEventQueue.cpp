#include "audio/engine/AudioEventQueue.h"

// Each cell's sequence number says whose turn it is: a producer may fill the cell when it equals the
// enqueue position, the consumer may take it when it equals that position + 1.
AudioEventQueue::AudioEventQueue() {
    for (std::size_t i = 0; i < kCapacity; ++i) {
        cells_[i].sequence.store(i, std::memory_order_relaxed);
    }
}

bool AudioEventQueue::push(const AudioPlayerEvent& event) noexcept {
    std::size_t position = enqueue_.load(std::memory_order_relaxed);
    for (;;) {
        Cell& cell = cells_[position % kCapacity];
        const std::size_t sequence = cell.sequence.load(std::memory_order_acquire);
        const auto difference = static_cast<std::ptrdiff_t>(sequence) - static_cast<std::ptrdiff_t>(position);
        if (difference == 0) {
            if (enqueue_.compare_exchange_weak(position, position + 1, std::memory_order_relaxed)) {
                cell.event = event;
                cell.sequence.store(position + 1, std::memory_order_release);
                return true;
            }
        } else if (difference < 0) {
            return false;
        } else {
            position = enqueue_.load(std::memory_order_relaxed);
        }
    }
}

bool AudioEventQueue::pop(AudioPlayerEvent& event) noexcept {
    const std::size_t position = dequeue_.load(std::memory_order_relaxed);
    Cell& cell = cells_[position % kCapacity];
    if (cell.sequence.load(std::memory_order_acquire) != position + 1) {
        return false;
    }
    dequeue_.store(position + 1, std::memory_order_relaxed);
    event = cell.event;
    cell.sequence.store(position + kCapacity, std::memory_order_release);
    return true;
}
