// Native heap: the C allocator.
#include <cstdlib>

#include "platform/heap.h"

void* HeapAllocate(size_t size) { return std::malloc(size == 0 ? 1 : size); }
void HeapRelease(void* p) { std::free(p); }
void* HeapResize(void* p, size_t size) { return std::realloc(p, size == 0 ? 1 : size); }
