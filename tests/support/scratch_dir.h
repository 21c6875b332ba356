// A scratch folder per test below the working directory, named after the test and the ANSI code
// page (the Wine runs for 936 and 1252 share a working directory). It is made again empty at the
// start and removed at the end. Death-test children re-run the test body and get the same path.
#ifndef KEX_TESTS_SUPPORT_SCRATCH_DIR_H
#define KEX_TESTS_SUPPORT_SCRATCH_DIR_H

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "platform/charset.h"

class ScratchDir {
 public:
  ScratchDir() {
    const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
    std::string leaf = std::string(info->test_suite_name()) + "." + info->name();
    for (char& c : leaf) {
      if (c == '/') c = '_';
    }
    root = std::filesystem::current_path() /
            ("kex_scratch_cp" + std::to_string(AnsiCodePage())) / leaf;
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
    std::filesystem::create_directories(root);
  }
  ~ScratchDir() {
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
  }
  // The full narrow name of `leaf` inside the folder.
  std::string Path(const std::string& leaf) const { return (root / leaf).string(); }
  std::string Root() const { return root.string(); }
  // Writes `bytes` to `leaf` and returns its name.
  std::string Write(const std::string& leaf, const std::string& bytes) const {
    std::ofstream out(root / leaf, std::ios::binary);
    out << bytes;
    return Path(leaf);
  }
  std::string Read(const std::string& leaf) const {
    std::ifstream in(root / leaf, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  bool Exists(const std::string& leaf) const { return std::filesystem::exists(root / leaf); }

 private:
  std::filesystem::path root;
};

#endif
