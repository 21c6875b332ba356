// The process-wide front-end record and the bounded copy used by the front end's buffers.
#include "sfx/sfx_state.h"

#include <cstring>

SfxState sfxState;

void ResetSfxState() { std::memset(&sfxState, 0, sizeof(sfxState)); }

void CopyBounded(char* out, const char* text, int size) {
  if (size <= 0) return;
  int i = 0;
  for (; i < size - 1 && text[i]; ++i) out[i] = text[i];
  out[i] = 0;
}
