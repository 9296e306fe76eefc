#pragma once

// Qt hands events and pool tasks between threads under its own futex-based locks, which
// ThreadSanitizer cannot see in an uninstrumented Qt. Code that hands work through Qt marks the
// hand-over here, so the checker knows the order Qt guarantees. Outside a TSan build these are empty.

#if defined(__SANITIZE_THREAD__)
#define VELMORA_THREAD_CHECK 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define VELMORA_THREAD_CHECK 1
#endif
#endif

#if defined(VELMORA_THREAD_CHECK)
extern "C" void __tsan_acquire(void* address);
extern "C" void __tsan_release(void* address);
#endif

namespace ThreadCheck {

// Everything this thread did so far happens before what follows acquire() of the same address.
inline void release([[maybe_unused]] const void* address) {
#if defined(VELMORA_THREAD_CHECK)
    __tsan_release(const_cast<void*>(address));
#endif
}

inline void acquire([[maybe_unused]] const void* address) {
#if defined(VELMORA_THREAD_CHECK)
    __tsan_acquire(const_cast<void*>(address));
#endif
}

} // namespace ThreadCheck
