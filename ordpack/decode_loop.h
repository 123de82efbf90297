// The decoder's symbol loop, one body for every variant: each instance is
// compiled in a function for its instruction set and flattened there, so
// that the search and the update, compiled for that set, are inlined into
// the loop (the template alone, compiled for the baseline, could not take
// them in).
#ifndef ORDPACK_DECODE_LOOP_H
#define ORDPACK_DECODE_LOOP_H

#include <cassert>
#include <cstdint>

#include "context_decoder.h"
#include "interval.h"

namespace ordpack {

// The two ways to the symbol target's quotient. n < 2^30 and the range is
// MIN_RANGE..65536, so an unsigned 32-bit division is exact as it stands.
struct TableQuotient {
  static std::int32_t divide(std::int32_t n, std::int32_t range) {
    return divide_by_range(n, range);
  }
};
struct DividerQuotient {
  static std::int32_t divide(std::int32_t n, std::int32_t range) {
    assert(n >= 0 && range >= MIN_RANGE && range <= 65536);
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(n) /
                                     static_cast<std::uint32_t>(range));
  }
};

// Copies the rebuilt running sums of row r (in d.cumulative) into its
// 16-bit lanes and its total.
inline void store_row(ContextDecoder& d, int r) {
  for (int k = 0; k < TABLE_SIZE; ++k) d.sums[r][k] = static_cast<std::uint16_t>(d.cumulative[k]);
  for (int k = TABLE_SIZE; k < SUMS_WIDTH; ++k) d.sums[r][k] = PAD_SUM;
  d.totals[r] = static_cast<std::uint16_t>(d.cumulative[TABLE_SIZE - 1]);
}

// Rebuilds row r, which the halving rule asks to halve, by the shared rule
// from its counts, which its running sums give (context_decoder.cpp: out of
// the symbol loops, which it would only lengthen).
void halve_row(ContextDecoder& d, int r);

// Decodes symbols until END_OF_STREAM (decoded and counted, not written),
// until the input runs short of the bits a symbol shifts in, or until a
// byte has no room. A symbol that cannot finish changes nothing: the next
// call decodes it again from the same state: the new ends of the interval
// are formed in temporaries and stored only once the symbol's bits are at
// hand. The registers, the bit reader and the output cursor are copied into
// locals and stored back when the loop stops: where they are kept, any
// store to the running sums could change them as far as the compiler knows,
// and every symbol would read them back from memory.
template <typename Sums, typename Quotient>
inline LoopStop decode_symbols(ContextDecoder& d, BitReader& input, std::uint8_t*& out_at,
                               std::uint8_t* out_end) {
  BitReader reader = input;
  std::uint8_t* out = out_at;
  std::uint16_t low = d.low;
  std::uint16_t high = d.high;
  std::uint16_t code = d.code;
  std::int32_t context = d.context;
  LoopStop stop;
  // The range and code - low, which the next target needs, follow from the
  // narrowed interval by the shifts alone: every settled shift and every
  // expansion doubles both (interval.h), and shifts the next stream bit
  // into code - low. So the target waits only for the number of shifts and
  // their bits, not for the renormalised registers, which are formed beside
  // it.
  std::int32_t range = std::int32_t{high} - std::int32_t{low} + 1;
  std::int32_t above_low = std::int32_t{code} - low;
  for (;;) {
    assert(low <= code && code <= high);
    assert(range == std::int32_t{high} - std::int32_t{low} + 1);
    assert(above_low == std::int32_t{code} - low);
    const RunningSums& sums = d.sums[context];
    const std::int32_t total = d.totals[context];
    // code - low + 1 <= range <= 2^16 and total < 2^14: the product is below
    // 2^30, and the quotient is below total because code <= high.
    const std::int32_t target = Quotient::divide((above_low + 1) * total - 1, range);
    assert(target >= 0 && target < total);
    // The reciprocal by the separate total, which is in the first-level
    // cache, not by the row's last lane: the row often comes from the
    // second-level cache, and the reciprocal would wait for it.
    const std::uint64_t m = total_reciprocals[total];
    const int s = Sums::find(sums, target);
    if (s != END_OF_STREAM && out == out_end) {
      stop = LoopStop::need_output;
      break;
    }
    std::uint16_t l = low;
    std::uint16_t h = high;
    narrow_by_reciprocal(l, h, m, sums[s], sums[s + 1]);
    const std::int32_t narrowed_range = std::int32_t{h} - std::int32_t{l} + 1;
    const std::int32_t narrowed_above_low = std::int32_t{code} - l;

    // The code register moves with low and high: shifted by the settled
    // bits, then expanded with them about the middle (interval.h). Both
    // runs may be empty; taking their bits at once keeps the number of
    // branches per symbol fixed.
    const int settled = settled_bits(l, h);
    const int straddles = straddle_run_before_shifts(l, h, settled);
    shift_settled(l, h, settled);
    assert(straddles == straddle_run(l, h));
    expand_straddle(l, h, straddles);
    const int shifts = settled + straddles;
    unsigned bits = 0;
    if (!reader.take(shifts, bits)) {
      stop = LoopStop::need_input;
      break;
    }
    const unsigned flip = straddles != 0 ? 0x8000u : 0u;
    code = static_cast<std::uint16_t>(((unsigned{code} << shifts) | bits) ^ flip);
    low = l;
    high = h;
    range = narrowed_range << shifts;
    above_low = (narrowed_above_low << shifts) + static_cast<std::int32_t>(bits);

    // The model update: the count in the running sums of the context s was
    // coded in, and the new context; the new context's row is rebuilt (and
    // halved) from its counts only when the halving rule asks for it.
    Sums::add(d.sums[context], s);
    d.totals[context] += 1;
    context = context_after(s);
    if (needs_halving(d.totals[context])) halve_row(d, context);
    if (s == END_OF_STREAM) {
      stop = LoopStop::end_of_stream;
      break;
    }
    *out++ = static_cast<std::uint8_t>(s);
  }
  input = reader;
  out_at = out;
  d.low = low;
  d.high = high;
  d.code = code;
  d.context = context;
  return stop;
}

}  // namespace ordpack

#endif  // ORDPACK_DECODE_LOOP_H
