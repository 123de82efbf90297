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
  // Construction rebuilds without the halving test; the fresh total of 257
  // would never trigger it anyway.
  cumulative[0] = 0;
  for (int k = 1; k < TABLE_SIZE; ++k) cumulative[k] = cumulative[k - 1] + counts[context][k];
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

std::int32_t ContextEncoder::put_bit(std::int32_t bit) {
  assert(out != nullptr);
  bit_buffer = (bit_buffer << 1) | (bit & 1);
  if (bit_count == 7) {
    std::putc(bit_buffer & 0xFF, out);
    bit_count = 0;
    bit_buffer = 0;
  } else {
    bit_count += 1;
  }
  return bit_count;
}

void ContextEncoder::refresh_cumulative(CountRow& row, CountRow& cumulative_table) {
  rebuild_cumulative(row, cumulative_table);
}

void ContextEncoder::encode(int symbol) {
  assert(symbol >= 0 && symbol <= END_OF_STREAM);
  narrow_interval(low, high, cumulative, symbol);
  for (;;) {
    if ((high & half_mask) == (low & half_mask)) {
      // The interval lies in one half: its top bit is settled.
      const std::int32_t bit = (high & half_mask) != 0 ? 1 : 0;
      put_bit(bit);
      high = static_cast<std::uint16_t>((high << 1) | 1);
      low = static_cast<std::uint16_t>(low << 1);
      for (; pending_bits > 0; --pending_bits) put_bit(~bit);
    }
    if ((high & quarter_mask) == 0 && (low & quarter_mask) != 0) {
      // The interval lies within the middle half: expand it about the middle
      // and owe the bit it will settle to.
      high = static_cast<std::uint16_t>(((high << 1) | 1) ^ half_mask);
      low = static_cast<std::uint16_t>((low << 1) ^ half_mask);
      pending_bits += 1;
    } else if ((high & half_mask) != (low & half_mask)) {
      break;
    }
  }
  update_model(counts, cumulative, context, symbol);
}

}  // namespace ordpack
