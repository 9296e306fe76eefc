/*
 * Puts a thread to sleep on the counter's own memory and wakes it through the futex system call,
 * whose result is ignored: a return from the wait does not prove a change, so the counter has to
 * be read again.
 */
#include "platform/FutexWord.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <ctime>

static_assert(sizeof(std::atomic<std::uint32_t>) == sizeof(std::uint32_t) &&
                  std::atomic<std::uint32_t>::is_always_lock_free,
              "the futex is the atomic's own word");

void FutexWord::waitWhile(std::uint32_t seen, std::chrono::milliseconds timeout) noexcept {
    // The kernel wants whole seconds plus a remainder below one second: 1500 ms becomes 1 s and
    // 500,000,000 ns.
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(timeout);
    const timespec relative{static_cast<time_t>(seconds.count()),
                            static_cast<long>(std::chrono::nanoseconds(timeout - seconds).count())};
    // Private: the word is never shared with another process.
    (void)syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&word_), FUTEX_WAIT_PRIVATE, seen, &relative,
                  nullptr, 0);
}

void FutexWord::bump() noexcept {
    // The add comes before the wake, or the woken thread could find the old value and sleep again.
    // Its release order pairs with the acquire in value(), so what was written before the bump is
    // visible to whoever reads the new count.
    word_.fetch_add(1, std::memory_order_release);
    (void)syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&word_), FUTEX_WAKE_PRIVATE, 1, nullptr,
                  nullptr, 0);
}
