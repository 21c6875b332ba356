// The LZ side of PpmEntryEncoder, apart from the archive builder's declarations.
#include <vector>

#include "pack/lz_encoder.h"

bool LzPackBuffer(const uint8_t* data, size_t size, int level, std::vector<uint8_t>* packed) {
  LzEncoderOptions options;
  options.level = level;
  options.filters = true;
  return LzCompressBuffer(data, size, options, packed);
}
