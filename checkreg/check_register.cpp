// The register step of the x^3 + x + 1 divider.
#include "check_register.h"

#include <cassert>

int check_step(int bit, std::int32_t& check_register) {
  assert(bit == 0 || bit == 1);
  const int feedback = ((check_register & 4) != 0 ? 1 : 0) ^ bit;
  // XOR before the shift puts the feedback tap on stage 1; OR after it puts
  // the feedback into stage 0. The old stage 2 has left through the feedback.
  check_register = (((check_register ^ feedback) << 1) | feedback) & 7;
  return feedback;
}
