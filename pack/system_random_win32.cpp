// FillRandom on Windows: BCryptGenRandom with the system-preferred generator.
#include "pack/system_random.h"

#include <windows.h>
#include <bcrypt.h>

// Fills the buffer in pieces of at most 256 MB, since the system call takes a 32-bit length; size
// 0 succeeds without a call.
bool FillRandom(void* out, size_t size) {
  unsigned char* p = static_cast<unsigned char*>(out);
  while (size > 0) {
    ULONG chunk = size > 0x10000000 ? 0x10000000 : ULONG(size);
    if (!BCRYPT_SUCCESS(BCryptGenRandom(nullptr, p, chunk, BCRYPT_USE_SYSTEM_PREFERRED_RNG)))
      return false;
    p += chunk;
    size -= chunk;
  }
  return true;
}
