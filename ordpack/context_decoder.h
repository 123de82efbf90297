// ContextDecoder: reads back the stream that ContextEncoder writes.
//
// It runs the same order-1 model (order1_model.h) and the same narrowing
// (interval.h) as the encoder. Instead of rebuilding the current context's
// running sums after every symbol, it keeps every context's running sums in
// 16-bit lanes and raises those above a coded symbol by one, which is the
// same table the rebuild would give; a row is rebuilt, through the shared
// rule, only when it must be halved. A 16-bit code register holds the next 16 bits
// of the stream as seen in the encoder's coordinates: every shift of low and
// high shifts it too, taking the next stream bit into bit 0, and a straddle
// expansion flips its top bit as it flips theirs. It therefore always lies in
// [low, high], which is what makes the symbol search below well defined for
// any input whatsoever.
//
// Checks. The format has no checksum, but a complete stream is exactly
// determined by the symbols it holds, so the decoder accepts a stream only
// if it is byte for byte what the encoder would write for them:
//   - no input runs out before END_OF_STREAM has been decoded and the
//     interval renormalised after it;
//   - the code register then equals low, the value the termination wrote;
//   - the rest of the current byte is zero, or, on a byte boundary, one
//     whole 0x00 byte follows; and nothing comes after that.
#ifndef ORDPACK_CONTEXT_DECODER_H
#define ORDPACK_CONTEXT_DECODER_H

#include <cstdint>
#include <cstdio>

#include "order1_model.h"

namespace ordpack {

enum class DecodeResult {
  ok,
  corrupt,      // cut short, extended, or not a stream the encoder writes
  read_error,   // in reported an error (errno tells which)
  write_error,  // out reported an error (errno tells which)
};

// Lanes of one context's running sums: columns 0..257, then padding to a
// whole number of 32-byte vectors. A padding lane holds PAD_SUM, above every
// target, and is never raised.
inline constexpr int SUMS_WIDTH = 272;
inline constexpr std::uint16_t PAD_SUM = 0x7FFF;
using RunningSums = std::uint16_t[SUMS_WIDTH];

struct ContextDecoder {
  ContextDecoder();

  CountTable counts;
  // sums[r][k] = counts[r][1] + ... + counts[r][k] for k = 0..257. Totals
  // stay at most RESCALE_LIMIT, so 16 bits hold them.
  alignas(32) RunningSums sums[TABLE_SIZE];
  // totals[r] = sums[r][257], kept apart as well: 516 bytes stay in the
  // first-level cache where the rows mostly do not, and the symbol target,
  // first thing on the path from one symbol to the next, needs only this.
  std::uint16_t totals[TABLE_SIZE];
  // Scratch for the rebuild of a row that is halved.
  CountRow cumulative;
  std::int32_t context = 1;
  std::uint16_t low = 0x0000;
  std::uint16_t high = 0xFFFF;
  std::uint16_t code = 0;
  std::FILE* in = nullptr;
  std::FILE* out = nullptr;
};

// How the symbol target is divided by the range: by the exact reciprocal
// table of interval.h, or by the processor's divider. Both give the same
// quotient; which is quicker depends on the processor (context_decoder.cpp).
enum class TargetDivision { table, divider };

// The division this process uses, chosen once.
TargetDivision chosen_target_division();
const char* target_division_name(TargetDivision division);

// Decodes all of in into out, one byte written per decoded byte symbol.
// Output written before a failure stays in out; the caller discards it.
DecodeResult decode_stream(ContextDecoder& decoder);
// The same with the division given rather than chosen, so that both forms
// can be checked on any processor.
DecodeResult decode_stream(ContextDecoder& decoder, TargetDivision division);

// The symbol s with cumulative[s] <= target < cumulative[s + 1], for
// 0 <= target < cumulative[257], on a 32-bit table such as the encoder's.
// It is the same binary search as the decoder's portable form below.
int find_symbol(const CountRow& cumulative, std::int32_t target);
// The forms of the decoder's work on a context's 16-bit running sums
// (padding lanes PAD_SUM): find, the symbol s with sums[s] <= target <
// sums[s + 1]; add, one more s counted (sums[k] += 1 for k = s+1..257).
struct RunningSumsVariant {
  const char* name;
  int (*find)(const RunningSums& sums, std::int32_t target);
  void (*add)(RunningSums& sums, int s);
};

// Every form this build has that the running processor can execute, the
// plain one first. The decoder uses the last one.
const RunningSumsVariant* running_sums_variants(int* count);

}  // namespace ordpack

#endif  // ORDPACK_CONTEXT_DECODER_H
