// The x^3 + x + 1 register: its step, its remainders for every message, and
// the checkreg program's output.
#include <gtest/gtest.h>

#include "check_register.h"
#include "test_support.h"

namespace {

struct StepCase {
  int before;  // stages 2-1-0
  int bit;
  int feedback;
  int after;
};

TEST(CheckStep, FollowsTheStepTable) {
  const StepCase cases[] = {
      {0b000, 0, 0, 0b000}, {0b000, 1, 1, 0b011}, {0b011, 0, 0, 0b110}, {0b110, 0, 1, 0b111},
      {0b111, 1, 0, 0b110}, {0b100, 0, 1, 0b011}, {0b100, 1, 0, 0b000},
  };
  for (const StepCase& c : cases) {
    std::int32_t reg = c.before;
    EXPECT_EQ(check_step(c.bit, reg), c.feedback) << c.before << "/" << c.bit;
    EXPECT_EQ(reg & 7, c.after) << c.before << "/" << c.bit;
  }
}

// Remainder of a polynomial over GF(2) (bit i = coefficient of x^i) by
// x^3 + x + 1, by long division: cancel the top term until the degree is < 3.
int gf2_remainder(int poly) {
  const int generator = 0b1011;
  for (int degree = 30; degree >= 3; --degree) {
    if (poly & (1 << degree)) poly ^= generator << (degree - 3);
  }
  return poly;
}

TEST(CheckStep, LeavesTheCheckBitsOfEveryMessage) {
  for (int message = 0; message < 16; ++message) {
    std::int32_t reg = 0;
    for (int mask = 8; mask != 0; mask >>= 1) check_step((message & mask) != 0 ? 1 : 0, reg);
    const int check = reg & 7;
    EXPECT_EQ(check, gf2_remainder(message << 3)) << message;
    // A systematic code word is a multiple of the generator.
    EXPECT_EQ(gf2_remainder((message << 3) | check), 0) << message;
  }
}

TEST(CheckregProgram, PrintsTheFourClocks) {
  const ordpack_test::RunResult r = ordpack_test::run_program(CHECKREG_BIN, {});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "1, 1, 3, 1\n2, 0, 6, 0\n3, 0, 7, 1\n4, 1, 6, 0\n");
  EXPECT_EQ(r.err, "");
}

}  // namespace
