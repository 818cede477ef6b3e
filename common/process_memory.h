// How a program's own process holds its larger blocks of memory.
#pragma once

#include <malloc.h>

namespace rt {

// Blocks of 64 KiB and more (the input and output files' buffers, the
// program's state) are taken from mappings of their own and given back to
// the system when they are freed.  From the heap, their pages would stay
// with the process to its end: the heap keeps every page it has touched
// below its last block in use.  Setting the threshold also keeps glibc from
// raising it after the first such block is freed, which would put the next
// ones back on the heap.  A run takes a handful of these blocks, none per
// sub-problem, so the mappings cost a few system calls a run.
//
// For the programs' main alone: a library run inside another program leaves
// that program's allocator as it is.
inline void map_large_blocks() { ::mallopt(M_MMAP_THRESHOLD, 64 * 1024); }

}  // namespace rt
