#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

// A counter one thread can sleep on until another changes it: the Linux futex. A change that comes
// between reading the counter and going to sleep is never lost (the kernel compares the word), and
// waking takes one atomic add and one system call, no lock, so the output thread may do it.
class FutexWord {
public:
    std::uint32_t value() const noexcept { return word_.load(std::memory_order_acquire); }
    // Sleeps while the word still holds `seen`, at most `timeout` (it may also return early).
    void waitWhile(std::uint32_t seen, std::chrono::milliseconds timeout) noexcept;
    // Changes the word and wakes its sleeper.
    void bump() noexcept;

private:
    std::atomic<std::uint32_t> word_{0};
};
