// WipeMemory: byte stores through a volatile pointer, then a compiler barrier, so the stores
// count as observable and are kept whether or not the memory is used afterwards.
#include "crypt/wipe.h"

void WipeMemory(void* data, size_t size) {
  volatile unsigned char* p = static_cast<volatile unsigned char*>(data);
  for (size_t i = 0; i < size; ++i) p[i] = 0;
#if defined(__GNUC__) || defined(__clang__)
  __asm__ __volatile__("" : : "r"(data) : "memory");
#endif
}
