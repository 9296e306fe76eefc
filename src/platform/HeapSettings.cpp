#include "platform/HeapSettings.h"

#include "shared/WorkerPool.h"

#include <malloc.h>

namespace HeapSettings {

void keepFreedMemorySmall() {
    (void)mallopt(M_ARENA_MAX, static_cast<int>(WorkerPool::defaultThreads()));
    (void)mallopt(M_MMAP_THRESHOLD, 128 * 1024);
}

void giveBackFreedMemory() {
    (void)malloc_trim(0);
}

} // namespace HeapSettings
