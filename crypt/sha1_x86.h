// The SHA-1 block transform on the processor's SHA instructions, for 64-bit x86 native builds
// only (the i686 module keeps the portable code alone, to stay small). Elsewhere the check
// says no and the transform is never called.
#ifndef KEX_CRYPT_SHA1_X86_H
#define KEX_CRYPT_SHA1_X86_H

#include <cstddef>
#include <cstdint>

// True when this build has the path and the processor has SHA, SSSE3 and SSE4.1.
bool Sha1ShaNiAvailable();
// Standard SHA-1 compression of `blocks` 64-byte blocks; `data` is only read.
void Sha1CompressShaNi(uint32_t state[5], const uint8_t* data, size_t blocks);

#endif
