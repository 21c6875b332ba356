// Pacer: true on the first call, then not before its interval has passed since the last true
// answer, across the wrap of the 32-bit tick; Restart makes the next call true.
#include "platform/process.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct PacerCase {
  const char* what;
  uint32_t interval;
  std::vector<uint32_t> ticks;
  std::vector<bool> due;  // answer at each tick
};

class PacerTest : public testing::TestWithParam<PacerCase> {};

TEST_P(PacerTest, AnswersAtTheseTicks) {
  const PacerCase& c = GetParam();
  ASSERT_EQ(c.ticks.size(), c.due.size());
  Pacer pacer(c.interval);
  for (size_t i = 0; i < c.ticks.size(); ++i)
    EXPECT_EQ(pacer.Due(c.ticks[i]), c.due[i]) << c.what << ", call " << i << " at " << c.ticks[i];
}

INSTANTIATE_TEST_SUITE_P(
    Pacer, PacerTest,
    testing::Values(
        PacerCase{"interval measured from the last true answer", 100,
                  {1000, 1000, 1099, 1100, 1150, 1199, 1200, 1500},
                  {true, false, false, true, false, false, true, true}},
        PacerCase{"first call true at tick 0", 250, {0, 1, 249, 250}, {true, false, false, true}},
        PacerCase{"the tick wraps at 2^32", 100,
                  {0xFFFFFFC0u, 0xFFFFFFFFu, 0x10u, 0x23u, 0x24u},
                  {true, false, false, false, true}},
        PacerCase{"interval 0: every call", 0, {7, 7, 8}, {true, true, true}}));

TEST(Pacer, RestartMakesTheNextCallTrue) {
  Pacer pacer(100);
  EXPECT_TRUE(pacer.Due(500));
  EXPECT_FALSE(pacer.Due(510));
  pacer.Restart();
  EXPECT_TRUE(pacer.Due(520));
  EXPECT_FALSE(pacer.Due(619));
  EXPECT_TRUE(pacer.Due(620));
}

}  // namespace
