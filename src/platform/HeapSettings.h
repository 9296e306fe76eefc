#pragma once

// How the C library's allocator keeps freed memory, for a process that holds long lists for a long
// time: made once, before the first thread starts.
namespace HeapSettings {

// Threads share two heaps instead of one each (every worker queue that read a page of the library
// kept its own heap and the holes left in it), and blocks of 128 KiB and more (a page's rows, a list
// being grown, an image) are mapped on their own and given back whole when freed, instead of once the
// allocator has raised its threshold past them.
void keepFreedMemorySmall();

// Gives the pages of freed blocks in every heap back to the system: for after a burst of work on
// many threads (a scan) whose blocks were freed in heaps that the threads left to others.
void giveBackFreedMemory();

} // namespace HeapSettings
