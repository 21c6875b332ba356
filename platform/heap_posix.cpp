// Native heap: the C allocator.
#include <cstdint>
#include <cstdlib>
#if defined(__linux__)
#include <sys/mman.h>
#endif

#include "platform/heap.h"

void* HeapAllocate(size_t size) { return std::malloc(size == 0 ? 1 : size); }
void HeapRelease(void* p) { std::free(p); }
void* HeapResize(void* p, size_t size) { return std::realloc(p, size == 0 ? 1 : size); }

void HeapAdviseRandomAccess(void* p, size_t size) {
#if defined(__linux__)
  // Whole 2 MB pages inside the block only: madvise works on page boundaries.
  const uintptr_t from = (reinterpret_cast<uintptr_t>(p) + 0x1FFFFF) & ~uintptr_t(0x1FFFFF);
  const uintptr_t to = (reinterpret_cast<uintptr_t>(p) + size) & ~uintptr_t(0x1FFFFF);
  if (to > from) madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
#else
  (void)p;
  (void)size;
#endif
}
