// The narrowing step of the 16-bit interval coder, shared by the encoder and
// the decoder so that both compute the same sub-interval to the bit, the
// exact reciprocal divisions it and the decoder's symbol target use, the
// estimate of that target, and the renormalisation.
#ifndef ORDPACK_INTERVAL_H
#define ORDPACK_INTERVAL_H

#include <array>
#include <cassert>
#include <cstdint>

#include "order1_model.h"

namespace ordpack {

// Division by a row's total, by multiplying with a reciprocal.
//
// With m = ceil(2^44 / total), floor(n * m / 2^44) == floor(n / total) for
// every n = range * c that narrowing forms (range <= 2^16, c <= total <=
// 0x3FFF). Proof: let e = m * total - 2^44, so 0 <= e <= total - 1, and write
// n = q * total + r with 0 <= r <= total - 1. Then
//   n * m / 2^44 = n / total + n * e / (total * 2^44)
//                = q + (r + n * e / 2^44) / total.
// n * e <= 65536 * 16383 * 16382 < 2^44, so r + n * e / 2^44 < total and the
// floor is q. m < 2^37 and c * m <= 2^44 + c * e < 2^45, so range * (c * m)
// < 2^61 fits 64 bits. The factor c * m depends only on the table, so it is
// formed while the previous symbol's renormalisation is still running; only
// one multiply and one shift stay on the chain from one symbol to the next.
inline constexpr int TOTAL_SHIFT = 44;
// total_reciprocals[t] = ceil(2^44 / t) for t = 1..HALVING_LIMIT - 1 (entry
// 0 unused).
extern const std::array<std::uint64_t, HALVING_LIMIT> total_reciprocals;

inline std::int32_t scale_by_reciprocal(std::int32_t range, std::uint64_t c_times_m) {
  return static_cast<std::int32_t>((static_cast<std::uint64_t>(range) * c_times_m) >> TOTAL_SHIFT);
}

// Narrows [low, high] (inclusive) to symbol s's share of it: the new ends
// are low + range * cumulative[s + 1] / total - 1 and low + range *
// cumulative[s] / total, the divisions exact as shown above. Every count is
// at least 1 and the range is at least 16386 between calls, so the new
// interval is never empty. Cumulative is any table of running sums indexed
// like a CountRow (the encoder's 32-bit one, the decoder's 16-bit ones).
//
// The step itself takes the symbol's two running sums and the total's
// reciprocal m, so that a caller that holds the total apart from the table
// (the decoder) can look m up before the symbol is known.
inline void narrow_by_reciprocal(std::uint16_t& low, std::uint16_t& high, std::uint64_t m,
                                 std::int32_t below, std::int32_t through) {
  assert(0 <= below && below < through);
  const std::int32_t range = std::int32_t{high} - std::int32_t{low} + 1;
  const std::uint64_t upper = static_cast<std::uint64_t>(through) * m;
  const std::uint64_t lower = static_cast<std::uint64_t>(below) * m;
  const std::int32_t old_low = low;
  high = static_cast<std::uint16_t>(old_low + scale_by_reciprocal(range, upper) - 1);
  low = static_cast<std::uint16_t>(old_low + scale_by_reciprocal(range, lower));
}

template <typename RunningSums>
inline void narrow_interval(std::uint16_t& low, std::uint16_t& high, const RunningSums& cumulative,
                            int s) {
  assert(s >= 0 && s <= END_OF_STREAM);
  const std::int32_t total = cumulative[TABLE_SIZE - 1];
  assert(total > 0 && total < HALVING_LIMIT);
  narrow_by_reciprocal(low, high, total_reciprocals[total], cumulative[s], cumulative[s + 1]);
}

// The decoder's division by the range, by the same method. Between symbols
// the range is MIN_RANGE..65536. With m = ceil(2^46 / range) (below 2^32,
// since range > 2^14) and e = m * range - 2^46 <= range - 1 < 2^16, every
// numerator n < 2^30 gives n * e < 2^46, so by the argument above
// floor(n * m / 2^46) == floor(n / range); n * m < 2^62.
inline constexpr std::int32_t MIN_RANGE = 16386;
inline constexpr int RANGE_SHIFT = 46;
// range_reciprocals[r - MIN_RANGE] = ceil(2^46 / r) for r = MIN_RANGE..65536.
extern const std::array<std::uint32_t, 65536 - MIN_RANGE + 1> range_reciprocals;

// n / range for 0 <= n < 2^30 and MIN_RANGE <= range <= 65536.
inline std::int32_t divide_by_range(std::int32_t n, std::int32_t range) {
  assert(n >= 0 && n < (1 << 30) && range >= MIN_RANGE && range <= 65536);
  const std::uint64_t m = range_reciprocals[range - MIN_RANGE];
  return static_cast<std::int32_t>((static_cast<std::uint64_t>(n) * m) >> RANGE_SHIFT);
}

// The same quotient without a division on the path from one symbol to the
// next, where the divider is quick. The range there is the narrowed width
// w (1..65535) shifted left by the renormalisation's k bits, and w is known
// as soon as the narrowing is: so the decoder divides to form r =
// floor((2^32 - 1) / w) while the renormalisation runs, and afterwards
// estimates the quotient as floor(n * r / 2^(32 + k)), which is the
// quotient or one less. Proof, with R = w * 2^k and q = floor(n / R):
// r <= (2^32 - 1) / w gives n * r / 2^(32 + k) < n / R, so the estimate is
// at most q; r > (2^32 - 1) / w - 1 gives n * r / 2^(32 + k) > n / R -
// n / (R * 2^32) - n / 2^(32 + k) > n / R - 2^-16 - 1/4 > q - 1, so it is
// at least q - 1. n * r < 2^62 fits 64 bits. Where a call starts, w is the
// range itself (up to 65536) and k is 0.
inline std::uint32_t width_reciprocal(std::uint32_t width) {
  assert(width >= 1 && width <= 65536);
  return 0xFFFFFFFFu / width;
}

// floor(n / (w * 2^shifts)) or one less, from r = width_reciprocal(w).
inline std::uint32_t estimate_quotient(std::uint32_t n, std::uint32_t reciprocal, int shifts) {
  assert(n < (1u << 30) && shifts >= 0 && shifts <= 16);
  return static_cast<std::uint32_t>((std::uint64_t{n} * reciprocal) >> (32 + shifts));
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

// The whole renormalisation's length, settled shifts and expansions
// together, from low and high before either, for a caller that needs only
// the count. Let p be the highest bit where low and high differ (low has 0
// there, high 1). The expansions are the run of straddling bits (low 1,
// high 0) from p - 1 down, m long. Take the differing bits and clear each
// one that has a straddling bit just below it: bits p to p - m + 1 go, bit
// p - m stays (it differs, being p or a straddling bit, and has no
// straddling bit below it, the run having ended), and no higher bit
// differs. So the highest bit left is p - m, 15 - p + m = settled + m
// positions from the top. With low == high nothing is left, and all 16 bits
// settle, as settled_bits says. Low and high are taken as 16-bit values in
// wider integers, so that a caller keeping them so need not narrow them.
inline int renormalisation_shifts(unsigned low, unsigned high) {
  assert(low <= high && high <= 0xFFFF);
  const unsigned differ = low ^ high;
  const unsigned straddling = low & ~high;
  return leading_zeros16(differ & ~(straddling << 1));
}

// Low after the whole renormalisation of `shifts` bits: low shifted, its
// top bit clear. Every flip of an expansion is at the top, so the bits
// below it are low's, shifted. And the top bit ends 0: the settled shifts
// leave low < 0x8000 <= high, and each expansion doubles a low whose bit
// 14 is 1 and flips the 1 that comes to the top. (High is then low +
// (high - low + 1) * 2^shifts - 1.)
inline unsigned renormalised_low(unsigned low, int shifts) {
  assert(low <= 0xFFFF && shifts >= 0 && shifts <= 16);
  return (low << shifts) & 0x7FFFu;
}

// m expansions about the middle: each doubles and flips bit 15, and every
// flip but the last is shifted out again. m = 0 leaves both unchanged.
inline void expand_straddle(std::uint16_t& low, std::uint16_t& high, int m) {
  const unsigned flip = m != 0 ? 0x8000u : 0u;
  low = static_cast<std::uint16_t>((unsigned{low} << m) ^ flip);
  high = static_cast<std::uint16_t>(((unsigned{high} << m) | ((1u << m) - 1)) ^ flip);
}

}  // namespace ordpack

#endif  // ORDPACK_INTERVAL_H
