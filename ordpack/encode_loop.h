// The encoder's block loop, one body for both variants: each is compiled in
// a function of its own, for the baseline and with LZCNT.
#ifndef ORDPACK_ENCODE_LOOP_H
#define ORDPACK_ENCODE_LOOP_H

#include <cassert>
#include <cstddef>
#include <cstdint>

#include "context_encoder.h"
#include "interval.h"

namespace ordpack {

// How many owed bits a symbol's pattern in the block loop may carry: with
// fewer than 32 bits waiting and at most 16 settled bits, the pattern and
// the waiting bits then fit in 64 together. Longer runs are rare (a few per
// 100,000 symbols of random data) and take the way encode takes.
inline constexpr std::int32_t MAX_OWED_IN_PATTERN = 16;

// Hands the waiting bits, oldest first, to put_bit.
inline void send_waiting(ContextEncoder& encoder, std::uint64_t waiting, int count) {
  for (int i = count - 1; i >= 0; --i) encoder.put_bit(static_cast<std::int32_t>(waiting >> i));
}

// The same steps as encode, with one difference in when bits leave: each
// symbol's settled and owed bits are appended to a 64-bit pattern, and
// put_bit receives them 32 at a time. The loop that sends them then always
// runs 32 times and meets byte boundaries at the same place in every round,
// so its branches are predicted; a loop per symbol, whose length follows
// the data, mispredicts about once per symbol. The bits reach put_bit in
// the same order as from encode, and all of them before the call returns,
// so the stream, bit_buffer and bit_count are the same after it.
inline __attribute__((always_inline)) void encode_block(ContextEncoder& encoder,
                                                        const std::uint8_t* data,
                                                        std::size_t size) {
  std::uint16_t l = encoder.low;
  std::uint16_t h = encoder.high;
  std::int32_t owed = encoder.pending_bits;
  // The low `count` bits of `waiting` are bits not yet sent, the oldest
  // highest; count stays below 32 between symbols.
  std::uint64_t waiting = 0;
  int count = 0;
  for (std::size_t i = 0; i < size; ++i) {
    const int symbol = data[i];
    narrow_interval(l, h, encoder.cumulative, symbol);
    update_model(encoder.counts, encoder.cumulative, encoder.context, symbol);
    const int settled = settled_bits(l, h);
    if (owed <= MAX_OWED_IN_PATTERN) {
      // Without branches on the data. The pattern is the first settled bit,
      // the owed bits (each the opposite of it), then the other settled
      // bits; when nothing settles it is empty and the owed bits stay owed.
      const int any = settled != 0 ? 1 : 0;
      const int paid = any != 0 ? owed : 0;
      const int after_first = settled - any;
      const std::uint64_t top = std::uint64_t{l} >> (16 - settled);
      const std::uint64_t first = top >> after_first;
      const std::uint64_t run = ((std::uint64_t{1} << paid) - 1) & (first - 1);
      const std::uint64_t rest = top & ((std::uint64_t{1} << after_first) - 1);
      const int length = settled + paid;
      waiting = (waiting << length) | (first << (length - any)) | (run << after_first) | rest;
      count += length;
      owed -= paid;
      shift_settled(l, h, settled);
    } else {
      send_waiting(encoder, waiting, count);
      count = 0;
      if (settled > 0) {
        SymbolCoding what;
        what.narrowed_low = l;
        what.settled = settled;
        what.owed_paid = owed;
        OutgoingBits bits = bits_of(what);
        send_bits(encoder, bits);
        owed = 0;
        shift_settled(l, h, settled);
      }
    }
    const int straddles = straddle_run(l, h);
    expand_straddle(l, h, straddles);
    owed += straddles;
    if (count >= 32) {
      count -= 32;
      send_waiting(encoder, waiting >> count, 32);
    }
  }
  send_waiting(encoder, waiting, count);
  encoder.low = l;
  encoder.high = h;
  encoder.pending_bits = owed;
}

}  // namespace ordpack

#endif  // ORDPACK_ENCODE_LOOP_H
