#include "platform/HeapSettings.h"

#include "shared/WorkerPool.h"

#include <malloc.h>

namespace HeapSettings {

// Under a sanitizer the heap is the sanitizer's: the C library's allocator is never set up, and a
// trim called on it from two threads at once sets it up twice and crashes.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kLibraryHeap = false;
#else
constexpr bool kLibraryHeap = true;
#endif

void keepFreedMemorySmall() {
    if constexpr (kLibraryHeap) {
        (void)mallopt(M_ARENA_MAX, static_cast<int>(WorkerPool::defaultThreads()));
        (void)mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    }
}

void giveBackFreedMemory() {
    if constexpr (kLibraryHeap) {
        (void)malloc_trim(0);
    }
}

} // namespace HeapSettings
