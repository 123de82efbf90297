// How a difference is explained for a person: the step's inputs, and for
// each column its formula worked out with our values.
#include "explanations.h"

#include <string>

#include "coder_trace.h"
#include "interval.h"

namespace ordpack {

// The order follows the direction of work. The decoder's line puts code and target before the
// symbol found from them; the encoder's starts from the symbol and ends with the bits still owed,
// which the decoder does not have.
std::string inputs_line(const StepValues& v) {
  std::string s = format("ctx %s, ", symbol_name(v.context).c_str());
  if (v.decoder) {
    s += format("low %s, high %s, code %s, range %d, total %d, target %d, sym %s, ",
                hex4(v.low).c_str(), hex4(v.high).c_str(), hex4(v.code).c_str(), v.range, v.total,
                v.target, symbol_name(v.symbol).c_str());
    return s + format("cum_low %d, cum_high %d", v.cum_low, v.cum_high);
  }
  s += format("sym %s, count %d, cum_low %d, cum_high %d, total %d, range %d, low %s, high %s",
              symbol_name(v.symbol).c_str(), v.count, v.cum_low, v.cum_high, v.total, v.range,
              hex4(v.low).c_str(), hex4(v.high).c_str());
  return s + format(", owed before %d", v.owed_before);
}

namespace {

// The renormalisation of the share, worked out step by step.
std::string renormalisation(const StepValues& v) {
  // Works on 16-bit copies, because the shared helpers change their arguments and the text still
  // quotes the original share from v.
  std::uint16_t l = static_cast<std::uint16_t>(v.nlow), h = static_cast<std::uint16_t>(v.nhigh);
  // For 6000..6FFF the top 4 bits agree: low becomes 6000 << 4 = 0000 and high (6FFF << 4) | F =
  // FFFF, in 16 bits.
  const int settled = settled_bits(l, h);
  shift_settled(l, h, settled);
  std::string s =
      settled == 0
          ? format("nlow %s and nhigh %s differ in their top bit, so nothing settles",
                   hex4(v.nlow).c_str(), hex4(v.nhigh).c_str())
          : format(
                "nlow %s and nhigh %s share their top %d bit%s, which settle and shift out: "
                "low = nlow << %d = %s, high = (nhigh << %d) | %X (a 1 shifted in with each "
                "shift) = %s",
                hex4(v.nlow).c_str(), hex4(v.nhigh).c_str(), settled, settled == 1 ? "" : "s",
                settled, hex4(l).c_str(), settled, (1u << settled) - 1, hex4(h).c_str());
  // Tested after the settled bits are gone, the order the coder uses. 5000..9FFF straddles once
  // and becomes 2000..BFFF, whose low has left the second quarter. The text gives the interval
  // after the last expansion, not those between.
  const int straddles = straddle_run(l, h);
  expand_straddle(l, h, straddles);
  if (straddles == 0) return s + "; no straddle follows";
  return s + format(
                 "; then %d straddle expansion%s (low in the second quarter, high in the "
                 "third), each low = (low << 1) ^ 8000, high = ((high << 1) | 1) ^ 8000: %s, %s",
                 straddles, straddles == 1 ? "" : "s", hex4(l).c_str(), hex4(h).c_str());
}

}  // namespace

std::string formula_pos(const StepValues& v) {
  return format(
      "pos = the symbol's place: the byte's offset, or the input's length for "
      "END_OF_STREAM = %llu",
      static_cast<unsigned long long>(v.position));
}

std::string formula_ctx(const StepValues& v) {
  return "ctx = the symbol before, 0x00 before the first = " + symbol_name(v.context);
}

std::string formula_sym(const StepValues& v) {
  const std::string sym = symbol_name(v.symbol);
  // The two directions get the symbol differently: the decoder searches the row for the target,
  // the encoder reads it from the input or, on the last step, adds END_OF_STREAM.
  if (v.decoder) {
    return format(
        "sym = the s of the row of ctx with cum_low <= target < cum_high: %d <= %d < %d "
        "for %s",
        v.cum_low, v.target, v.cum_high, sym.c_str());
  }
  return v.last ? "sym = END_OF_STREAM, coded once after the last byte"
                : format("sym = byte %llu of the input = %s",
                         static_cast<unsigned long long>(v.position), sym.c_str());
}

std::string formula_count(const StepValues& v) {
  return format("count = the count of sym in the row of ctx = cum_high - cum_low = %d - %d = %d",
                v.cum_high, v.cum_low, v.count);
}

std::string formula_total(const StepValues& v) {
  return format(
      "total = cumulative[257] of the row of ctx = %d (257 at the start, one more for "
      "each symbol coded in the context, halved when a rebuilt row reaches 16384)",
      v.total);
}

std::string formula_cost(const StepValues& v) {
  // The cost is taken from v, not computed here; a count of 1 in a total of 257 costs 8.006 bits.
  return format("cost = log2(total / count) = log2(%d / %d) = %.3f", v.total, v.count, v.cost);
}

std::string formula_cum_low(const StepValues& v) {
  const std::string sym = symbol_name(v.symbol);
  return format(
      "cum_low = cumulative[sym] = the sum of the counts of the symbols below %s in "
      "the row of ctx = %d",
      sym.c_str(), v.cum_low);
}

std::string formula_cum_high(const StepValues& v) {
  return format("cum_high = cumulative[sym + 1] = cum_low + count = %d + %d = %d", v.cum_low,
                v.count, v.cum_high);
}

std::string formula_range(const StepValues& v) {
  return format("range = high - low + 1 = 0x%s - 0x%s + 1 = %u - %u + 1 = %d", hex4(v.high).c_str(),
                hex4(v.low).c_str(), v.high, v.low, v.range);
}

std::string formula_low(const StepValues& v) {
  return "low = the low_after of the step before (0000 at the start) = " + hex4(v.low);
}

std::string formula_high(const StepValues& v) {
  return "high = the high_after of the step before (FFFF at the start) = " + hex4(v.high);
}

std::string formula_nlow(const StepValues& v) {
  // Multiplies before dividing, so that the fraction is dropped once, at the end. The product
  // stays below 2^30, as range is at most 2^16 and the total is below 2^14. With low 0, range
  // 65536, cum_low 65 and total 257 the part is 16575, so nlow is 40BF.
  const std::int32_t part = v.range * v.cum_low / v.total;
  return format(
      "nlow = low + range * cum_low / total = 0x%s + %d * %d / %d = %u + %d = %u = "
      "0x%s",
      hex4(v.low).c_str(), v.range, v.cum_low, v.total, v.low, part, v.low + part,
      hex4(v.nlow).c_str());
}

std::string formula_nhigh(const StepValues& v) {
  // The - 1 in the text ends the share just below the next symbol's. Continuing the example of
  // nlow with cum_high 66: the part is 16830 and nhigh 16829 = 41BD, while the next symbol starts
  // at 16830.
  const std::int32_t part = v.range * v.cum_high / v.total;
  return format(
      "nhigh = low + range * cum_high / total - 1 = 0x%s + %d * %d / %d - 1 = %u + "
      "%d - 1 = %u = 0x%s",
      hex4(v.low).c_str(), v.range, v.cum_high, v.total, v.low, part, v.low + part - 1,
      hex4(v.nhigh).c_str());
}

// One text serves both ends of the interval, since the same shifts produce them together.
std::string formula_low_after(const StepValues& v) {
  return "low_after, high_after = " + hex4(v.low_after) + ", " + hex4(v.high_after) + ": " +
         renormalisation(v);
}

std::string formula_owed(const StepValues& v) {
  // The number of straddles is solved from the three owed values: 2 owed before, 2 paid and 1 owed
  // now mean 1 straddle.
  const std::int32_t straddles = v.owed - v.owed_before + v.paid;
  return format("owed = owed before - paid + straddles = %d - %d + %d = %d", v.owed_before, v.paid,
                straddles, v.owed);
}

std::string formula_paid(const StepValues& v) {
  // Owed bits can be sent only once a settled bit fixes their value, so an empty bits string means
  // that nothing was paid and the debt carries over.
  return v.bits.empty()
             ? format("paid = 0: no bit settled, so the %d owed bit%s stay%s owed", v.owed_before,
                      v.owed_before == 1 ? "" : "s", v.owed_before == 1 ? "s" : "")
             : format(
                   "paid = the owed bits before, all sent after the first settled "
                   "bit = %d",
                   v.paid);
}

std::string formula_halved(const StepValues& v) {
  const std::string sym = symbol_name(v.symbol);
  // The row meant is the one sym selects for the next step, not the row it was coded in. Halving
  // rounds up, 5 to 3 and 1 to 1, so no symbol's count drops to 0.
  return v.halved ? "halved: the row of the new context (sym) reached 16384 when it was rebuilt, "
                    "and its counts became (count + 1) / 2"
                  : "not halved: the rebuilt row of the new context (sym) stays below 16384";
}

std::string formula_bits(const StepValues& v) {
  if (v.bits.empty()) return "bits = none: no bit settled";
  // Needs the early return above: for an empty string the unsigned subtraction would wrap. With
  // bits 10011 and 2 paid, the first bit is 1, the owed ones are 00, and 5 - 1 - 2 = 2 others
  // follow.
  const std::size_t others = v.bits.size() - 1 - static_cast<std::size_t>(v.paid);
  return format(
      "bits = the first settled bit %c, then %d owed bit%s as its opposite, then the "
      "other %zu settled bit%s = %s",
      v.bits[0], v.paid, v.paid == 1 ? "" : "s", others, others == 1 ? "" : "s", v.bits.c_str());
}

std::string formula_code(const StepValues& v) {
  return "code = the code_after of the step before (the first 16 stream bits at the start) = " +
         hex4(v.code);
}

std::string formula_target(const StepValues& v) {
  return format(
      "target = ((code - low + 1) * total - 1) / range = ((0x%s - 0x%s + 1) * %d - "
      "1) / %d = (%u * %d - 1) / %d = %d",
      hex4(v.code).c_str(), hex4(v.low).c_str(), v.total, v.range, v.code - v.low + 1, v.total,
      v.range, v.target);
}

std::string formula_read(const StepValues& v) {
  return format("read = the next %zu stream bit%s, one per shift of the renormalisation = %s",
                v.read.size(), v.read.size() == 1 ? "" : "s", v.read.c_str());
}

// Rebuilds the register from the old code and the bits read. The shifts of the share are redone
// just to split n into settled and straddling ones.
std::string formula_code_after(const StepValues& v) {
  std::uint16_t l = static_cast<std::uint16_t>(v.nlow), h = static_cast<std::uint16_t>(v.nhigh);
  const int settled = settled_bits(l, h);
  shift_settled(l, h, settled);
  const int straddles = straddle_run(l, h);
  const std::size_t n = v.read.size();
  // std::stoul throws on an empty string, so a step without shifts takes the code as it is.
  // Otherwise code 6ABC with read 1010 gives 6ABC0 | A, cut to 16 bits: ABCA.
  const unsigned shifted =
      n == 0 ? v.code
             : ((v.code << n) | static_cast<unsigned>(std::stoul(v.read, nullptr, 2))) & 0xFFFF;
  std::string s = format(
      "code_after = (code << n) | read, in 16 bits, n = %d settled + %d "
      "straddling shift(s): (0x%s << %zu) | 0b%s = 0x%s",
      settled, straddles, hex4(v.code).c_str(), n, n == 0 ? "0" : v.read.c_str(),
      hex4(shifted).c_str());
  // One flip stands for the whole run: each expansion flips bit 15, but the next shift pushes that
  // bit out, so only the last flip remains. Code 7123 with two straddles reading 01 goes 6246,
  // 448D; shifting first gives C48D, and one flip gives the same 448D.
  if (straddles != 0) {
    s += format("; the straddles flip bit 15, as they flip low's and high's: 0x%s",
                hex4(shifted ^ 0x8000).c_str());
  }
  return s;
}

}  // namespace ordpack
