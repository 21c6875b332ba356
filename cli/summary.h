// The one-line summary of kex a, kex t and kex x: files, folders, bytes and the time taken,
// printed on standard output only when it is a terminal, so that pipes get nothing extra.
#ifndef KEX_CLI_SUMMARY_H
#define KEX_CLI_SUMMARY_H

#include <chrono>
#include <cstdint>

class Summary {
 public:
  Summary() : start(std::chrono::steady_clock::now()) {}
  // "NAME: 3 files, 1 folder, 2048 bytes VERB in 0.4 s".
  void Print(const char* name, unsigned files, unsigned folders, uint64_t bytes, const char* verb) const;

 private:
  std::chrono::steady_clock::time_point start;  // when the command began
};

#endif
