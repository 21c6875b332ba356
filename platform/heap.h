// Process heap: every object and buffer of the core comes from here. A failed request yields
// null; callers that cannot go on call ErrorState::OutOfMemory.
#ifndef KEX_PLATFORM_HEAP_H
#define KEX_PLATFORM_HEAP_H

#include <cstddef>

void* HeapAllocate(size_t size);
void HeapRelease(void* p);
// Resizes keeping the contents; null `p` allocates. On failure `p` stays valid and null is
// returned.
void* HeapResize(void* p, size_t size);
// A hint that a large block is read at random (the PPM model's area): the native heap backs it
// with huge pages where the system offers them; elsewhere nothing happens.
void HeapAdviseRandomAccess(void* p, size_t size);
// A block for `size` bytes read at random from far apart (the LZ window): the native heap
// places it on 2 MB boundaries and backs it with huge pages where the system offers them, so
// that far reads miss the TLB less; elsewhere it is HeapAllocate's. HeapRelease frees it.
void* HeapAllocateRandomAccess(size_t size);

#endif
