#include "platform/HeapSettings.h"

#include <malloc.h>

namespace HeapSettings {

void keepFreedMemorySmall() {
    (void)mallopt(M_ARENA_MAX, 2);
    (void)mallopt(M_MMAP_THRESHOLD, 128 * 1024);
}

void giveBackFreedMemory() {
    (void)malloc_trim(0);
}

} // namespace HeapSettings
