// FillRandom: bytes from the operating system's random source (getrandom on Linux,
// BCryptGenRandom on Windows), for salts. No fallback to a weaker source: false on failure.
#ifndef KEX_PACK_SYSTEM_RANDOM_H
#define KEX_PACK_SYSTEM_RANDOM_H

#include <cstddef>

bool FillRandom(void* out, size_t size);

#endif
