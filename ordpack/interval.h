// The narrowing step of the 16-bit interval coder, shared by the encoder and
// the decoder so that both compute the same sub-interval to the bit.
#ifndef ORDPACK_INTERVAL_H
#define ORDPACK_INTERVAL_H

#include <cassert>
#include <cstdint>

#include "order1_model.h"

namespace ordpack {

// Narrows [low, high] (inclusive) to symbol s's share of it. range is at most
// 2^16 and every cumulative count at most 0x3FFF, so each product stays below
// 2^30 and the signed 32-bit arithmetic never overflows. Every count is at
// least 1 and the range is at least 16386 between calls, so the new interval
// is never empty.
inline void narrow_interval(std::uint16_t& low, std::uint16_t& high, const CountRow& cumulative,
                            int s) {
  assert(s >= 0 && s <= END_OF_STREAM);
  const std::int32_t range = std::int32_t{high} - std::int32_t{low} + 1;
  const std::int32_t total = cumulative[TABLE_SIZE - 1];
  assert(total > 0 && total < RESCALE_LIMIT);
  const std::int32_t old_low = low;
  high = static_cast<std::uint16_t>(old_low + (range * cumulative[s + 1]) / total - 1);
  low = static_cast<std::uint16_t>(old_low + (range * cumulative[s]) / total);
}

// Leading zero bits of a 16-bit value (16 for zero).
inline int leading_zeros16(unsigned v) {
#if defined(__GNUC__) || defined(__clang__)
  // Bit 15 of the extended value stops the count at 16 for v == 0.
  return __builtin_clz(((v & 0xFFFFu) << 16) | 0x8000u);
#else
  int n = 0;
  for (unsigned mask = 0x8000; mask != 0 && (v & mask) == 0; mask >>= 1) ++n;
  return n;
#endif
}

// Renormalisation in two runs. While the top bits of low and high agree,
// each shift settles one bit; shifting 0s into low and 1s into high makes the
// new bottom bits differ, so exactly the bits the two share at the top
// settle. After that the top bits differ (low < 0x8000 <= high), which holds
// through every straddle expansion too, so no settled bit can follow one:
// the whole loop is `settled` shifts, then `straddles` expansions.
inline int settled_bits(std::uint16_t low, std::uint16_t high) {
  return leading_zeros16(unsigned{low} ^ high);
}

inline void shift_settled(std::uint16_t& low, std::uint16_t& high, int n) {
  low = static_cast<std::uint16_t>(unsigned{low} << n);
  high = static_cast<std::uint16_t>((unsigned{high} << n) | ((1u << n) - 1));
}

// With low < 0x8000 <= high, the interval straddles the middle while bit 14
// of low is 1 and bit 14 of high is 0; each expansion moves the next bit
// into place, so the run is the leading 1s of (low & ~high) below bit 15.
// It is at most 15 long, since high - low >= 1.
inline int straddle_run(std::uint16_t low, std::uint16_t high) {
  const unsigned straddling = (static_cast<unsigned>(low) & ~static_cast<unsigned>(high)) << 1;
  return leading_zeros16(~straddling);
}

// m expansions about the middle: each doubles and flips bit 15, and every
// flip but the last is shifted out again.
inline void expand_straddle(std::uint16_t& low, std::uint16_t& high, int m) {
  low = static_cast<std::uint16_t>((unsigned{low} << m) ^ 0x8000u);
  high = static_cast<std::uint16_t>(((unsigned{high} << m) | ((1u << m) - 1)) ^ 0x8000u);
}

}  // namespace ordpack

#endif  // ORDPACK_INTERVAL_H
