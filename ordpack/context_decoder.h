// ContextDecoder: reads back the stream that ContextEncoder writes, from
// buffers of any size, resuming where the previous call stopped.
//
// It runs the same order-1 model (order1_model.h) and the same narrowing
// (interval.h) as the encoder, with every context's running sums kept in
// 16-bit lanes (running_sums.h); a row is rebuilt, through the shared rule,
// only when it must be halved. A 16-bit code register holds the next 16
// bits of the stream as seen in the encoder's coordinates: every shift of
// low and high shifts it too, taking the next stream bit into bit 0, and a
// straddle expansion flips its top bit as it flips theirs. It therefore
// always lies in [low, high], which is what makes the symbol search well
// defined for any input whatsoever.
//
// Checks. The format has no checksum, but a complete stream is exactly
// determined by the symbols it holds, so the decoder accepts a stream only
// if it is byte for byte what the encoder would write for them: after
// END_OF_STREAM and the renormalisation after it, the code register equals
// low (the value the termination wrote), and the rest of the current byte
// is zero, or, on a byte boundary, one whole 0x00 byte follows. What comes
// after that is not read: it is the caller's to judge.
//
// Position. The decoder takes whole bytes into a 64-bit window ahead of
// need, and counts the bits of it not yet read, so it knows exactly where
// in the stream it stands. When a call stops for any reason but a lack of
// input, the whole unread bytes it took in that call go back to the caller;
// the bytes it keeps are then ones the stream must contain (at most a
// partial byte and the bits a symbol still waits for). So the input
// position ends just past the stream's last byte, whatever the split.
//
// Output. A call decodes a symbol only when its byte has room, and never
// writes past the room it is given. Every symbol narrows the interval to at
// most (16383 - 256) / 16383 of its width plus one value, since each of the
// other 256 symbols keeps a count of at least 1 in a total below 16384, and
// every stream bit read doubles it; the width stays between 16386 and 65536
// between symbols. So at most about 44.3 symbols follow each bit read, plus
// 89 before the first: no more than 355 bytes are written per byte read, plus
// 89. (A stream of zero bytes comes close, at about 255.)
#ifndef ORDPACK_CONTEXT_DECODER_H
#define ORDPACK_CONTEXT_DECODER_H

#include <cstddef>
#include <cstdint>

#include "dispatch.h"
#include "order1_model.h"
#include "running_sums.h"

namespace ordpack {

// Where a decoder stands in its stream.
enum class DecoderPhase {
  start,    // the first 16 bits of the code register are still to come
  symbols,  // decoding symbols up to END_OF_STREAM
  fill,     // the fill after the termination is still to come
  done,     // the whole stream was read and accepted
  corrupt,  // the stream was refused; it stays refused
};

struct ContextDecoder {
  ContextDecoder();

  // sums[r][k] = counts[r][1] + ... + counts[r][k] for k = 0..257, where
  // counts is the model's table (order1_model.h), which the decoder does
  // not keep: a count is sums[r][k] - sums[r][k - 1], and only a halving
  // needs them. That spares a store per symbol, to a line of its own, and
  // keeps the state at about 140 KB. Totals stay at most HALVING_LIMIT, so
  // 16 bits hold them.
  alignas(32) RunningSums sums[TABLE_SIZE];
  // totals[r] = sums[r][257], kept apart as well: 516 bytes stay in the
  // first-level cache where the rows mostly do not, and the symbol target,
  // first thing on the path from one symbol to the next, needs only this.
  std::uint16_t totals[TABLE_SIZE];
  // Scratch for the rebuild of a row that is halved: its counts and their
  // running sums.
  CountRow row;
  CountRow cumulative;
  std::int32_t context = 1;
  std::uint16_t low = 0x0000;
  std::uint16_t high = 0xFFFF;
  std::uint16_t code = 0;
  // Bits taken from the input and not yet read, next one at bit 63; the
  // bits below the count are zero.
  std::uint64_t window = 0;
  int window_bits = 0;
  DecoderPhase phase = DecoderPhase::start;
};

// Reads the stream most significant bit of a byte first, from one call's
// input [next, end), over the window a decoder carries between calls.
struct BitReader {
  std::uint64_t window;  // unread bits, next one at bit 63
  int count;             // how many bits of window are unread
  const std::uint8_t* next;
  const std::uint8_t* end;

  // Tops the window up to at least 57 bits, or as far as the input goes.
  // With eight bytes at hand it loads them at once: the bits it ORs in
  // below the count are the stream's own, in their places, so the next
  // refill ORs the same values there.
  void refill() {
    if (end - next >= 8) {
      std::uint64_t v = 0;
      for (int i = 0; i < 8; ++i) v = (v << 8) | next[i];
      window |= v >> count;
      next += (63 - count) >> 3;
      count |= 56;
      return;
    }
    while (count <= 56 && next < end) {
      window |= static_cast<std::uint64_t>(*next++) << (56 - count);
      count += 8;
    }
  }

  // The next n bits (0 to 16) as a number, first bit highest; false, with
  // nothing read, when the input ends first.
  bool take(int n, unsigned& bits) {
    if (count < n) {
      refill();
      if (count < n) return false;
    }
    // Two shifts, since a shift by 64 (n = 0) is not defined.
    bits = static_cast<unsigned>((window >> 1) >> (63 - n));
    window <<= n;
    count -= n;
    return true;
  }
};

enum class DecodeStatus { done, need_input, need_output, corrupt };

// Decodes from [in, in_end) into [out, out_end), advancing both, as far as
// the input and the room go. done: the stream ended and was accepted (and
// every later call says so again, reading nothing); need_input or
// need_output: call again with more of either; corrupt: refused, for good.
DecodeStatus decode_some(ContextDecoder& decoder, const std::uint8_t*& in,
                         const std::uint8_t* in_end, std::uint8_t*& out, std::uint8_t* out_end);
// The same with the symbol loop given rather than chosen, so that every
// variant of the running sums and the division can be checked on any
// processor that runs it.
DecodeStatus decode_some(ContextDecoder& decoder, const std::uint8_t*& in,
                         const std::uint8_t* in_end, std::uint8_t*& out, std::uint8_t* out_end,
                         DecodeLoop loop);

// The symbol s with cumulative[s] <= target < cumulative[s + 1], for
// 0 <= target < cumulative[257], on a 32-bit table such as the encoder's.
// It is the same binary search as the plain running sums'.
int find_symbol(const CountRow& cumulative, std::int32_t target);

}  // namespace ordpack

#endif  // ORDPACK_CONTEXT_DECODER_H
