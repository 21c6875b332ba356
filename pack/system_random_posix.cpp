// FillRandom on Linux: getrandom(2) from the kernel's pool, repeated over short reads and
// interruptions.
#include "pack/system_random.h"

#include <sys/random.h>

#include <cerrno>

bool FillRandom(void* out, size_t size) {
  unsigned char* p = static_cast<unsigned char*>(out);
  while (size > 0) {
    ssize_t got = getrandom(p, size, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += got;
    size -= size_t(got);
  }
  return true;
}
