// Small archives made by BlockWriter that together hold every block and field of the format:
// the seeds of the archive fuzzer and the writer's own read-back test.
#ifndef KEX_TESTS_SUPPORT_SAMPLE_ARCHIVES_H
#define KEX_TESTS_SUPPORT_SAMPLE_ARCHIVES_H

#include <string>
#include <vector>

#include "pack/block_writer.h"

struct SampleArchive {
  std::string name;  // what it shows, usable as a file name
  Bytes bytes;
  bool damaged;      // made with deliberate damage (its reading reports problems)
};

std::vector<SampleArchive> SampleArchives();

#endif
