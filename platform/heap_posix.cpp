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

void* HeapAllocateRandomAccess(size_t size) {
#if defined(__linux__)
  constexpr size_t kHugePage = 0x200000;
  if (size >= kHugePage) {
    void* p = nullptr;
    // Whole huge pages: the block's end shares no page with another allocation.
    const size_t rounded = (size + kHugePage - 1) & ~(kHugePage - 1);
    if (posix_memalign(&p, kHugePage, rounded) != 0) return nullptr;
    madvise(p, rounded, MADV_HUGEPAGE);
    return p;
  }
#endif
  return HeapAllocate(size);
}
