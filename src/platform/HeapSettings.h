#pragma once

// How the C library's allocator keeps freed memory, for a process that holds long lists for a long
// time: made once, before the first thread starts.
namespace HeapSettings {

// One heap per processor, at most eight (as many as a scan has readers): each reader makes a file's
// tags, thousands of small blocks, in a heap of its own instead of queueing on a shared heap's lock.
// With two heaps for eight readers a full scan took 1.6-1.9 times what its writer alone needs, with
// eight 0.8-0.9 times. The allocator fixes the count the first time a thread needs a heap of its own,
// so it cannot be raised for a scan alone. The extra heaps keep their unused tops and part-filled
// pages resident, about a megabyte beside a large library's rows, which sit densely in the heap of
// the thread that read them; what a scan or a closed page freed goes back with giveBackFreedMemory.
// Blocks of 128 KiB and more (a page's rows, a list being grown, an image) are mapped on their own
// and given back whole when freed, instead of once the allocator has raised its threshold past them.
void keepFreedMemorySmall();

// Gives the pages of freed blocks in every heap back to the system: for after a burst of work on
// many threads (a scan, a page of many rows) whose blocks were freed in heaps that no thread fills
// again soon.
void giveBackFreedMemory();

} // namespace HeapSettings
