// AvailableCores: the processors this process may run on (its affinity mask, so that a run
// pinned with taskset or start /affinity counts only its own), at least 1. The packer's default
// thread count.
#ifndef KEX_PACK_CORES_H
#define KEX_PACK_CORES_H

int AvailableCores();

#endif
