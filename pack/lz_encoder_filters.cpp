// Filter analysis for the encoder: which filter suits a piece of an entry, and the forward
// transforms and program bytes (not yet wired).
#include "pack/lz_encoder_internal.h"

namespace lzenc {

bool ChooseFilter(const uint8_t* data, uint32_t size, int level, FilterKind* kind, uint32_t* channels) {
  return false;
}

void ApplyFilterForward(FilterKind kind, uint32_t channels, uint8_t* data, uint32_t size, uint32_t entryOffset) {}

void FilterProgramCode(FilterKind kind, const uint8_t** code, uint32_t* size) {
  *code = nullptr;
  *size = 0;
}

}  // namespace lzenc
