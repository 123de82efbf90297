// The encoder: interval narrowing, renormalisation, bit output, termination,
// and the portable variant of the block loop.
#include "context_encoder.h"

#include <cassert>

#include "dispatch.h"
#include "encode_loop.h"
#include "interval.h"
#include "variants_plain.h"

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
  OutgoingBits termination = take_termination(*this);
  send_bits(*this, termination);
  OutgoingBits fill = fill_bits(*this);
  send_bits(*this, fill);
}

void ContextEncoder::refresh_cumulative(CountRow& row, CountRow& cumulative_table) {
  rebuild_cumulative(row, cumulative_table);
}

void code_symbol(ContextEncoder& encoder, int symbol, SymbolCoding& what) {
  assert(symbol >= 0 && symbol <= END_OF_STREAM);
  // The registers live in locals until the end: the rebuild is a call the
  // compiler cannot see through, and members would go through memory around
  // it, on the chain from one symbol to the next.
  std::uint16_t l = encoder.low;
  std::uint16_t h = encoder.high;
  narrow_interval(l, h, encoder.cumulative, symbol);
  what.narrowed_low = l;
  what.narrowed_high = h;
  // The model update reads and writes only the counts, the cumulative table
  // and the context, and the renormalisation only the registers, so their
  // order does not show. The update goes first: its rebuild is long but
  // depends only on the symbol.
  what.halved = update_model(encoder.counts, encoder.cumulative, encoder.context, symbol);

  const int settled = settled_bits(l, h);
  what.settled = settled;
  what.owed_paid = settled > 0 ? encoder.pending_bits : 0;
  shift_settled(l, h, settled);
  const int straddles = straddle_run(l, h);
  what.straddles = straddles;
  expand_straddle(l, h, straddles);
  assert((l & encoder.half_mask) == 0 && (h & encoder.half_mask) != 0);
  assert((l & encoder.quarter_mask) == 0 || (h & encoder.quarter_mask) != 0);
  encoder.low = l;
  encoder.high = h;
  encoder.pending_bits += straddles - what.owed_paid;
}

OutgoingBits top_bits_with_owed(std::uint16_t value, int count, std::int32_t owed) {
  assert(count >= 1 && count <= 16 && owed >= 0);
  OutgoingBits bits;
  bits.has_first = true;
  bits.first = (value >> 15) & 1;
  bits.owed = owed;
  bits.rest = static_cast<std::uint16_t>(value << 1);
  bits.rest_count = count - 1;
  return bits;
}

OutgoingBits bits_of(const SymbolCoding& what) {
  if (what.settled == 0) return OutgoingBits{};
  return top_bits_with_owed(what.narrowed_low, what.settled, what.owed_paid);
}

OutgoingBits take_termination(ContextEncoder& encoder) {
  const OutgoingBits bits =
      top_bits_with_owed(encoder.low, encoder.code_bits, encoder.pending_bits);
  encoder.pending_bits = 0;
  return bits;
}

OutgoingBits fill_bits(const ContextEncoder& encoder) {
  // At least one zero bit, and as many more as complete the byte.
  OutgoingBits bits;
  bits.rest_count = 8 - encoder.bit_count;
  return bits;
}

namespace {

// Both ways of sending: room(), asked before each bit, says whether it may go.
template <typename Room>
bool send_while(ContextEncoder& encoder, OutgoingBits& bits, Room room) {
  if (bits.has_first) {
    if (!room()) return false;
    encoder.put_bit(bits.first);
    bits.has_first = false;
  }
  for (; bits.owed > 0; --bits.owed) {
    if (!room()) return false;
    encoder.put_bit(~bits.first);
  }
  for (; bits.rest_count > 0; --bits.rest_count) {
    if (!room()) return false;
    encoder.put_bit(bits.rest >> 15);
    bits.rest = static_cast<std::uint16_t>(bits.rest << 1);
  }
  return true;
}

}  // namespace

void send_bits(ContextEncoder& encoder, OutgoingBits& bits) {
  send_while(encoder, bits, [] { return true; });
}

bool send_bits_within(ContextEncoder& encoder, OutgoingBits& bits, const std::uint8_t* out_end) {
  // A bit that completes a byte needs room for it; the others stay in
  // bit_buffer.
  return send_while(encoder, bits,
                    [&] { return encoder.bit_count < 7 || encoder.next_out < out_end; });
}

void encode_reporting(ContextEncoder& encoder, int symbol, SymbolCoding& what) {
  code_symbol(encoder, symbol, what);
  OutgoingBits bits = bits_of(what);
  send_bits(encoder, bits);
}

void ContextEncoder::encode(int symbol) {
  SymbolCoding what;
  encode_reporting(*this, symbol, what);
}

// flatten keeps encode's steps and put_bit inlined into the byte loop, so
// that the encoder's addresses and the rebuild's entry stay in registers.
__attribute__((flatten)) void encode_block_plain(ContextEncoder& encoder, const std::uint8_t* data,
                                                 std::size_t size) {
  encode_block(encoder, data, size);
}

void encode_bytes(ContextEncoder& encoder, const std::uint8_t* data, std::size_t size) {
  // Chosen once; a block is usually thousands of bytes, so the lookup
  // costs nothing.
  static const BlockEncoder block_encoder = chosen_block_encoder().function;
  block_encoder(encoder, data, size);
}

}  // namespace ordpack
