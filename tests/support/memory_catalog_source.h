// A catalog source over bytes in memory, for the catalog tests.
#ifndef KEX_TESTS_SUPPORT_MEMORY_CATALOG_SOURCE_H
#define KEX_TESTS_SUPPORT_MEMORY_CATALOG_SOURCE_H

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

#include "texts/message_catalog.h"

class MemoryCatalogSource : public CatalogSource {
 public:
  explicit MemoryCatalogSource(std::string data) : data(std::move(data)) {}
  bool Seek(int64_t to) override {
    if (to < 0 || to > int64_t(data.size())) return false;
    position = size_t(to);
    return true;
  }
  int Read(void* buffer, int count) override {
    size_t n = std::min(size_t(count), data.size() - position);
    std::memcpy(buffer, data.data() + position, n);
    position += n;
    return int(n);
  }

 private:
  std::string data;
  size_t position = 0;
};

#endif
