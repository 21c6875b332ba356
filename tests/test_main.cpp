// Entry point of every test executable: GoogleTest with a front end that records what the core
// reports (tests/support/recording_front_end.h installs its own where a suite needs answers).
#include <gtest/gtest.h>

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  testing::GTEST_FLAG(death_test_style) = "threadsafe";
  return RUN_ALL_TESTS();
}
