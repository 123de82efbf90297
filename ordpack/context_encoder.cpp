// The encoder: interval narrowing, renormalisation, bit output, termination.
#include "context_encoder.h"

#include <cassert>

#include "interval.h"

namespace ordpack {

std::int32_t bit_buffer = 0;
std::int32_t bit_count = 0;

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

void ContextEncoder::encode(int symbol) {
  assert(symbol >= 0 && symbol <= END_OF_STREAM);
  // The registers and the owed-bit count live in locals until the end: the
  // rebuild and the byte output are calls the compiler cannot see through,
  // and members would go through memory around each of them, on the chain
  // from one symbol to the next.
  std::uint16_t l = low;
  std::uint16_t h = high;
  narrow_interval(l, h, cumulative, symbol);
  // The model update reads and writes only the counts, the cumulative table
  // and the context, and the renormalisation only the registers and the
  // output, so their order does not show once encode returns. The update
  // goes first: its rebuild is long but depends only on the symbol, and a
  // mispredicted branch of the bit output then discards none of it.
  update_model(counts, cumulative, context, symbol);

  // The settled bits leave most significant first; the owed bits follow the
  // first of them.
  std::int32_t owed = pending_bits;
  const int settled = settled_bits(l, h);
  if (settled > 0) {
    const std::int32_t first = (l & half_mask) != 0 ? 1 : 0;
    put_bit(first);
    for (; owed > 0; --owed) put_bit(~first);
    for (int i = 1; i < settled; ++i) put_bit(l >> (15 - i));
    shift_settled(l, h, settled);
  }
  const int straddles = straddle_run(l, h);
  if (straddles > 0) {
    expand_straddle(l, h, straddles);
    owed += straddles;
  }
  assert((l & half_mask) == 0 && (h & half_mask) != 0);
  assert((l & quarter_mask) == 0 || (h & quarter_mask) != 0);
  low = l;
  high = h;
  pending_bits = owed;
}

__attribute__((flatten)) void encode_bytes(ContextEncoder& encoder, const std::uint8_t* data,
                                           std::size_t size) {
  for (std::size_t i = 0; i < size; ++i) encoder.encode(data[i]);
}

}  // namespace ordpack
