// Blocks of memory in mappings of their own, for the few large blocks of a
// run (the program's state, the output files' buffers).
//
// A heap keeps the pages it has touched: a block freed in the middle stays
// with the process to its end, and one carved from the top is handed to the
// next request, so a large block's pages outlive it.  A mapping of its own
// goes back to the system the moment the block is freed, and comes zeroed
// from it.  Each costs two system calls, which a run makes a handful of
// times, never per sub-problem.
#pragma once

#include <sys/mman.h>

#include <cstddef>
#include <new>

namespace rt {

// A block of `size` bytes, all zero; throws std::bad_alloc if the system
// has no room for it.
inline void* map_block(std::size_t size) {
    void* p = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
    return p;
}

// Gives back a block of map_block(size); null is ignored.
inline void unmap_block(void* p, std::size_t size) noexcept {
    if (p) ::munmap(p, size);
}

// A base for the one large object of a run: `new` maps it, `delete` gives
// it back.
struct InMappingOfItsOwn {
    static void* operator new(std::size_t size) { return map_block(size); }
    static void operator delete(void* p, std::size_t size) noexcept { unmap_block(p, size); }
};

}  // namespace rt
