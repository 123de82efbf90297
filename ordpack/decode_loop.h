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

// The two ways to the symbol target's quotient, n / range (interval.h).
// Each forms what it needs when the narrowing gives the new width, and
// then estimates the quotient, or one less, from it and the shifts since.
struct DividerQuotient {
  // The width's reciprocal, by a division that runs beside the
  // renormalisation.
  static std::uint32_t prepare(std::uint32_t width) { return width_reciprocal(width); }
  static std::uint32_t estimate(std::uint32_t n, std::uint32_t reciprocal, int shifts,
                                std::uint32_t /*range*/) {
    return estimate_quotient(n, reciprocal, shifts);
  }
};
struct TableQuotient {
  // Nothing to form: the exact quotient by the reciprocal table, which
  // waits for the range.
  static std::uint32_t prepare(std::uint32_t /*width*/) { return 0; }
  static std::uint32_t estimate(std::uint32_t n, std::uint32_t /*reciprocal*/, int /*shifts*/,
                                std::uint32_t range) {
    return static_cast<std::uint32_t>(
        divide_by_range(static_cast<std::int32_t>(n), static_cast<std::int32_t>(range)));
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

// A condition that is seldom true, for the compiler to test by a branch
// (which is then predicted) rather than by computing both ways.
inline bool rarely(bool condition) {
#if defined(__GNUC__) || defined(__clang__)
  return __builtin_expect(condition, 0) != 0;
#else
  return condition;
#endif
}

// Decodes symbols until END_OF_STREAM (decoded and counted, not written),
// until the input runs short of the bits a symbol shifts in, or until a
// byte has no room. A symbol that cannot finish changes nothing: the next
// call decodes it again from the same state, since the state is stored
// only once the symbol's bits are at hand.
//
// The loop keeps low, the range and code - low in locals, which is all it
// needs (high and code are formed from them when it stops), and the bit
// reader and the output cursor too: where they are kept, any store to the
// running sums could change them as far as the compiler knows, and every
// symbol would read them back from memory. Each symbol's work is short on
// both counts that bound it here, the chain from one symbol to the next
// and the number of instructions:
// - The target is estimated from the reciprocal of the narrowed width,
//   formed while the renormalisation runs (interval.h), and the search
//   runs on the estimate; the symbol is corrected after it. So no division
//   waits for the renormalisation.
// - The range and code - low follow from the narrowed interval by the shift
//   count alone: every settled shift and every expansion doubles both, and
//   shifts the next stream bit into code - low. The count comes from low
//   and high before any shift (renormalisation_shifts), and low after it
//   is the narrowed low shifted (renormalised_low): no straddle flip and no
//   register is formed twice.
template <typename Sums, typename Quotient>
inline LoopStop decode_symbols(ContextDecoder& d, BitReader& input, std::uint8_t*& out_at,
                               std::uint8_t* out_end) {
  BitReader reader = input;
  std::uint8_t* out = out_at;
  std::int32_t context = d.context;
  std::uint32_t low = d.low;
  std::uint32_t range = std::uint32_t{d.high} - low + 1;
  std::uint32_t above_low = std::uint32_t{d.code} - low;
  // The target's reciprocal and the shifts since the width it was formed
  // from: where a call starts, the range itself.
  std::uint32_t reciprocal = Quotient::prepare(range);
  int shifts = 0;
  LoopStop stop;
  for (;;) {
    assert(low < 0x10000 && above_low < range && low + range <= 0x10000);
    RunningSums& sums = d.sums[context];
    const std::uint32_t total = d.totals[context];
    // code - low + 1 <= range <= 2^16 and total < 2^14: the numerator is
    // below 2^30, and the quotient below total because code <= high.
    const std::uint32_t n = above_low * total + (total - 1);
    const std::uint32_t estimate = Quotient::estimate(n, reciprocal, shifts, range);
    const std::uint32_t target = estimate + ((estimate + 1) * range <= n ? 1 : 0);
    assert(target == n / range && target < total);
    // The reciprocal by the separate total, which is in the first-level
    // cache, not by the row's last lane: the row often comes from the
    // second-level cache, and the reciprocal would wait for it.
    const std::uint64_t m = total_reciprocals[total];
    // The symbol of the estimate, or the next one when the target is one
    // more and that symbol's span starts there. (Rare, and predicted: the
    // estimate is short by one only when n / range is less than 1/4 + 2^-16
    // above a whole number, and the symbol moves only when that whole
    // number is where a span starts.)
    unsigned s = static_cast<unsigned>(Sums::find(sums, static_cast<std::int32_t>(estimate)));
    std::uint32_t below = sums[s];
    std::uint32_t through = sums[s + 1];
    if (rarely(through <= target)) {
      below = through;
      through = sums[s + 2];
      s += 1;
    }
    if (s != END_OF_STREAM && out == out_end) {
      stop = LoopStop::need_output;
      break;
    }
    // The narrowing of interval.h, as offsets from low: the new low is low
    // + from, the new high low + to - 1, the new width to - from.
    const std::uint32_t from = static_cast<std::uint32_t>(
        scale_by_reciprocal(static_cast<std::int32_t>(range), below * m));
    const std::uint32_t to = static_cast<std::uint32_t>(
        scale_by_reciprocal(static_cast<std::int32_t>(range), through * m));
    const std::uint32_t width = to - from;
    const std::uint32_t narrowed_low = low + from;
    const std::uint32_t next_reciprocal = Quotient::prepare(width);
    const int next_shifts = renormalisation_shifts(narrowed_low, low + to - 1);
    unsigned bits = 0;
    if (!reader.take(next_shifts, bits)) {
      stop = LoopStop::need_input;
      break;
    }
#ifndef NDEBUG
    std::uint16_t l = static_cast<std::uint16_t>(low);
    std::uint16_t h = static_cast<std::uint16_t>(low + range - 1);
    narrow_by_reciprocal(l, h, m, static_cast<std::int32_t>(below),
                         static_cast<std::int32_t>(through));
    assert(below == sums[s] && through == sums[s + 1]);
    assert(l == narrowed_low && h == low + to - 1);
    const int settled = settled_bits(l, h);
    shift_settled(l, h, settled);
    const int straddles = straddle_run(l, h);
    expand_straddle(l, h, straddles);
    assert(settled + straddles == next_shifts);
    assert(l == renormalised_low(narrowed_low, next_shifts));
    assert(h == renormalised_low(narrowed_low, next_shifts) + (width << next_shifts) - 1);
#endif
    low = renormalised_low(narrowed_low, next_shifts);
    range = width << next_shifts;
    above_low = ((above_low - from) << next_shifts) + bits;
    reciprocal = next_reciprocal;
    shifts = next_shifts;

    // The model update: the count in the running sums of the context s was
    // coded in, and the new context; the new context's row is rebuilt (and
    // halved) from its counts only when the halving rule asks for it.
    Sums::add(sums, static_cast<int>(s));
    d.totals[context] += 1;
    context = context_after(static_cast<int>(s));
    if (needs_halving(d.totals[context])) halve_row(d, context);
    if (s == END_OF_STREAM) {
      stop = LoopStop::end_of_stream;
      break;
    }
    *out++ = static_cast<std::uint8_t>(s);
  }
  input = reader;
  out_at = out;
  d.low = static_cast<std::uint16_t>(low);
  d.high = static_cast<std::uint16_t>(low + range - 1);
  d.code = static_cast<std::uint16_t>(low + above_low);
  d.context = context;
  return stop;
}

}  // namespace ordpack

#endif  // ORDPACK_DECODE_LOOP_H
