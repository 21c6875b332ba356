// WipeMemory: overwrites a buffer that held a secret (a password, a key, a hash state) with
// zeros in a way the optimiser cannot drop, even when the buffer is never read again.
#ifndef KEX_CRYPT_WIPE_H
#define KEX_CRYPT_WIPE_H

#include <cstddef>

void WipeMemory(void* data, size_t size);

#endif
