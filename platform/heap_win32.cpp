// Win32 heap: the process heap, no flags.
#include <windows.h>

#include "platform/heap.h"

void* HeapAllocate(size_t size) { return HeapAlloc(GetProcessHeap(), 0, size); }

void HeapRelease(void* p) {
  if (p != nullptr) HeapFree(GetProcessHeap(), 0, p);
}

void* HeapResize(void* p, size_t size) {
  if (p == nullptr) return HeapAllocate(size);
  return HeapReAlloc(GetProcessHeap(), 0, p, size);
}

// Large pages need a privilege an installer does not have: nothing to do.
void HeapAdviseRandomAccess(void*, size_t) {}

void* HeapAllocateRandomAccess(size_t size) { return HeapAllocate(size); }
