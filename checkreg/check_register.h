// One clock of the three-stage feedback shift register that divides by the
// generator x^3 + x + 1 of the (7,4) cyclic code.
//
// Register layout: bit 0 is stage 0 (the constant coefficient), bit 1 stage 1
// (x), bit 2 stage 2 (x^2, the stage that feeds back). Fed a message
// high-order bit first, the stages hold the remainder of x^3 * m(x) modulo
// x^3 + x + 1, which are the code word's three check bits.
#ifndef CHECKREG_CHECK_REGISTER_H
#define CHECKREG_CHECK_REGISTER_H

#include <cstdint>

// Clocks bit (0 or 1) into check_register and returns the feedback bit,
// stage 2 XOR bit. The feedback enters stage 0 and, XORed with the old
// stage 0, stage 1; the old stage 1 moves to stage 2. The stored value is
// kept to the three stages, so any number of clocks is well defined.
int check_step(int bit, std::int32_t& check_register);

#endif  // CHECKREG_CHECK_REGISTER_H
