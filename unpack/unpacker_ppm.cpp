// PPM blocks inside the packed stream: the block header that hands over to the PPM model and
// the PPM decoding run. Until the PPM model is linked in, a PPM block cannot be decoded: its
// header fails like a corrupt table set, and the entry's decoding ends with a final flush.
#include "unpack/unpacker.h"

bool Unpacker::StartPpmBlock() {
  return false;
}

Unpacker::RunResult Unpacker::DecodePpmRun() {
  blockMode = BlockMode::kLz;
  return RunResult::kEnd;
}
