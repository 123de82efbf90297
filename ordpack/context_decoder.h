// ContextDecoder: reads back the stream that ContextEncoder writes.
//
// It runs the same order-1 model (order1_model.h) and the same narrowing
// (interval.h) as the encoder. A 16-bit code register holds the next 16 bits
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

struct ContextDecoder {
  ContextDecoder();

  CountTable counts;
  CountRow cumulative;
  std::int32_t context = 1;
  std::uint16_t low = 0x0000;
  std::uint16_t high = 0xFFFF;
  std::uint16_t code = 0;
  std::FILE* in = nullptr;
  std::FILE* out = nullptr;
};

// Decodes all of in into out, one byte written per decoded byte symbol.
// Output written before a failure stays in out; the caller discards it.
DecodeResult decode_stream(ContextDecoder& decoder);

// The symbol s with cumulative[s] <= target < cumulative[s + 1], for
// 0 <= target < cumulative[257].
int find_symbol(const CountRow& cumulative, std::int32_t target);

}  // namespace ordpack

#endif  // ORDPACK_CONTEXT_DECODER_H
