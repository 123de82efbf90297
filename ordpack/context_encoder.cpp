// The encoder: interval narrowing, renormalisation, bit output, termination.
#include "context_encoder.h"

#include <cassert>

#include "cpu_features.h"
#include "interval.h"

namespace ordpack {

ContextEncoder::ContextEncoder()
    : pending_bits(0),
      low(0x0000),
      high(0xFFFF),
      half_mask(0x8000),
      quarter_mask(0x4000),
      code_bits(16),
      context(1) {
  init_counts(counts);
  init_cumulative(counts[context], cumulative);
}

ContextEncoder::~ContextEncoder() {
  if (out == nullptr) return;
  for (std::int32_t i = 0; i < code_bits; ++i) {
    const std::int32_t bit = (low & half_mask) != 0 ? 1 : 0;
    put_bit(bit);
    for (; pending_bits > 0; --pending_bits) put_bit(~bit);
    low = static_cast<std::uint16_t>(low << 1);
  }
  // At least one zero bit, and as many more as complete the byte.
  while (put_bit(0) != 0) {
  }
}

void ContextEncoder::refresh_cumulative(CountRow& row, CountRow& cumulative_table) {
  rebuild_cumulative(row, cumulative_table);
}

namespace {

// Sends the top `settled` bits of l (at least one) through put_bit, most
// significant first, with the owed bits, each the opposite of the first,
// right after the first; none are owed afterwards.
inline void send_settled(ContextEncoder& encoder, std::uint16_t l, int settled,
                         std::int32_t& owed) {
  const std::int32_t first = (l & encoder.half_mask) != 0 ? 1 : 0;
  encoder.put_bit(first);
  for (; owed > 0; --owed) encoder.put_bit(~first);
  for (int i = 1; i < settled; ++i) encoder.put_bit(l >> (15 - i));
}

}  // namespace

void encode_reporting(ContextEncoder& encoder, int symbol, SymbolCoding& what) {
  assert(symbol >= 0 && symbol <= END_OF_STREAM);
  // The registers and the owed-bit count live in locals until the end: the
  // rebuild and the byte output are calls the compiler cannot see through,
  // and members would go through memory around each of them, on the chain
  // from one symbol to the next.
  std::uint16_t l = encoder.low;
  std::uint16_t h = encoder.high;
  narrow_interval(l, h, encoder.cumulative, symbol);
  what.narrowed_low = l;
  what.narrowed_high = h;
  // The model update reads and writes only the counts, the cumulative table
  // and the context, and the renormalisation only the registers and the
  // output, so their order does not show once encode returns. The update
  // goes first: its rebuild is long but depends only on the symbol, and a
  // mispredicted branch of the bit output then discards none of it.
  what.halved = update_model(encoder.counts, encoder.cumulative, encoder.context, symbol);

  // The settled bits leave most significant first; the owed bits follow the
  // first of them.
  std::int32_t owed = encoder.pending_bits;
  const int settled = settled_bits(l, h);
  what.settled = settled;
  what.owed_paid = settled > 0 ? owed : 0;
  if (settled > 0) {
    send_settled(encoder, l, settled, owed);
    shift_settled(l, h, settled);
  }
  const int straddles = straddle_run(l, h);
  what.straddles = straddles;
  if (straddles > 0) {
    expand_straddle(l, h, straddles);
    owed += straddles;
  }
  assert((l & encoder.half_mask) == 0 && (h & encoder.half_mask) != 0);
  assert((l & encoder.quarter_mask) == 0 || (h & encoder.quarter_mask) != 0);
  encoder.low = l;
  encoder.high = h;
  encoder.pending_bits = owed;
}

void ContextEncoder::encode(int symbol) {
  SymbolCoding unused;
  encode_reporting(*this, symbol, unused);
}

namespace {

// How many owed bits a symbol's pattern in encode_bytes may carry: with
// fewer than 32 bits waiting and at most 16 settled bits, the pattern and
// the waiting bits then fit in 64 together. Longer runs are rare (a few per
// 100,000 symbols of random data) and take the way encode takes.
constexpr std::int32_t MAX_OWED_IN_PATTERN = 16;

// Hands the waiting bits, oldest first, to put_bit.
inline void send_waiting(ContextEncoder& encoder, std::uint64_t waiting, int count) {
  for (int i = count - 1; i >= 0; --i) encoder.put_bit(static_cast<std::int32_t>(waiting >> i));
}

// The body of encode_bytes, compiled once for the baseline and once with
// LZCNT below. The same steps as encode, with one difference in when bits
// leave: each symbol's settled and owed bits are appended to a 64-bit
// pattern, and put_bit receives them 32 at a time. The loop that sends them
// then always runs 32 times and meets byte boundaries at the same place in
// every round, so its branches are predicted; a loop per symbol, whose
// length follows the data, mispredicts about once per symbol. The bits
// reach put_bit in the same order as from encode, and all of them before
// encode_bytes returns, so the stream, bit_buffer and bit_count are the same
// after the call.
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
    assert(symbol <= 255);
    narrow_interval(l, h, encoder.cumulative, symbol);
    update_model(encoder.counts, encoder.cumulative, encoder.context, symbol);
    const int settled = settled_bits(l, h);
    if (owed <= MAX_OWED_IN_PATTERN) {
      // Without branches on the data. The pattern is the first settled bit,
      // the owed bits (each the opposite of it), then the other settled
      // bits; when nothing settles it is empty and the owed bits stay owed.
      // (Forming it as one sum, top + 2^(length-1) - 2^(n-1), is shorter to
      // write but measured 1% slower.)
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
        send_settled(encoder, l, settled, owed);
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

// flatten keeps encode's steps and put_bit inlined into the byte loop, so
// that the encoder's addresses and the rebuild's entry stay in registers.
__attribute__((flatten)) void encode_block_baseline(ContextEncoder& encoder,
                                                    const std::uint8_t* data, std::size_t size) {
  encode_block(encoder, data, size);
}

#if defined(__x86_64__) || defined(_M_X64)
// With LZCNT for the settled and straddling bits, where the baseline has
// BSR (4 cycles on Zen 3, against 1): 0.511 s against 0.526 s for the whole
// of ordpack there (interleaved runs, medians of 15).
__attribute__((flatten, target("lzcnt"))) void encode_block_lzcnt(ContextEncoder& encoder,
                                                                  const std::uint8_t* data,
                                                                  std::size_t size) {
  encode_block(encoder, data, size);
}
#endif

using EncodeBlock = void (*)(ContextEncoder&, const std::uint8_t*, std::size_t);

EncodeBlock chosen_encode_block() {
#if defined(__x86_64__) || defined(_M_X64)
  if (cpu_has_lzcnt()) return encode_block_lzcnt;
#endif
  return encode_block_baseline;
}

}  // namespace

void encode_bytes(ContextEncoder& encoder, const std::uint8_t* data, std::size_t size) {
  // Chosen on the first call; a block is 64 KiB, so the guard costs nothing.
  static const EncodeBlock encode_block_chosen = chosen_encode_block();
  encode_block_chosen(encoder, data, size);
}

const char* encode_bytes_form() {
  return chosen_encode_block() == encode_block_baseline ? "baseline" : "lzcnt";
}

}  // namespace ordpack
