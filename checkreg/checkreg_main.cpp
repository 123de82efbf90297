// checkreg: clocks the message 1001 through the x^3 + x + 1 register and
// prints each clock: clock number, message bit, stages 2-1-0 as one hex
// digit, feedback bit.
#include <cstdint>
#include <cstdio>

#include "check_register.h"

int main() {
  std::int32_t check_register = 0;
  const int message = 9;  // 1001, fed most significant bit first
  int mask = 8;
  for (int i = 1; i <= 4; ++i) {
    const int bit = (message & mask) != 0 ? 1 : 0;
    mask >>= 1;
    const int feedback = check_step(bit, check_register);
    std::printf("%d, %d, %x, %d\n", i, bit, static_cast<unsigned>(check_register & 7), feedback);
  }
  return 0;
}
