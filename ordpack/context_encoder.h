// ContextEncoder: an adaptive order-1 model driving a 16-bit arithmetic coder.
//
// The stream it writes is described bit for bit in docs/format.md: the
// arithmetic code of every input byte in the context of the one before it,
// then END_OF_STREAM, 16 termination bits and 1 to 8 zero fill bits.
//
// The registers. low and high are inclusive ends of the coding interval in a
// 16-bit code space. Between calls of encode the interval is renormalised:
// the top bits of low and high differ (the interval crosses the middle) and it
// does not straddle it within the middle half (low < 0x4000 or high >= 0xC000).
// Hence high - low + 1 >= 16386 and every narrowing gives a non-empty
// interval, even to a count of 1 in a total of 16383.
//
// Why 32 bits suffice. range <= 2^16 and a row's total is kept below 2^14 by
// halving, so range * cumulative[k] < 2^30 fits a signed 32-bit product.
//
// Owed bits. When the interval straddles the middle its next settled bit is
// not known yet. It is expanded about the middle and pending_bits counts the
// expansions; each is paid as one bit opposite to the next settled bit, right
// after it. The termination pays them after the first of its 16 bits.
//
// Bit output. bit_buffer and bit_count belong to each encoder, so that any
// number of encoders can code at once in one process; after a complete
// stream both are back at 0. Each completed byte goes to out when it is
// set, and otherwise to next_out, a cursor into memory whose room the
// caller has made sure of beforehand (the C interface in ordpack.h does).
//
// Bits per symbol. After a narrowing the interval is at least 1 wide, and
// every shift of the renormalisation doubles it until it spans more than a
// half (at most 65536), so one symbol shifts at most 16 times. Every shift
// becomes exactly one stream bit, settled at once or owed and paid later,
// which bounds what any stretch of coding writes: at most 16 bits per
// symbol plus the owed bits it started with.
#ifndef ORDPACK_CONTEXT_ENCODER_H
#define ORDPACK_CONTEXT_ENCODER_H

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "order1_model.h"

namespace ordpack {

class ContextEncoder {
 public:
  ContextEncoder();
  // The termination: writes the 16 bits of low (owed bits after the first)
  // and zero-fills the last byte. It writes nothing if out was never set,
  // which is the case on every path that ends before coding began, and for
  // an encoder that writes to memory, which sends its termination itself
  // (take_termination and fill_bits below).
  ~ContextEncoder();
  ContextEncoder(const ContextEncoder&) = delete;
  ContextEncoder& operator=(const ContextEncoder&) = delete;

  // Codes one symbol: a byte value 0..255, or END_OF_STREAM once at the end.
  void encode(int symbol);
  // Appends bit 0 of bit to the stream; returns bit_count after the call
  // (0 right after a byte was written to out).
  std::int32_t put_bit(std::int32_t bit) {
    bit_buffer = (bit_buffer << 1) | (bit & 1);
    if (bit_count == 7) {
      // bit_buffer holds exactly the eight bits of the byte, oldest at bit 7.
      write_byte(bit_buffer & 0xFF);
      bit_count = 0;
      bit_buffer = 0;
    } else {
      bit_count += 1;
    }
    return bit_count;
  }
  // Rebuilds cumulative from row and halves row while its total is too large.
  void refresh_cumulative(CountRow& row, CountRow& cumulative);

  // counts[r][k]: count of symbol k - 1 in context r (previous symbol r - 1).
  CountTable counts;
  // Running sums of counts[context]; symbol s owns [cumulative[s], cumulative[s+1]).
  CountRow cumulative;
  // The owed bits: how many opposite bits go out right after the next settled bit.
  std::int32_t pending_bits;
  std::uint16_t low;
  std::uint16_t high;
  std::uint16_t half_mask;
  std::uint16_t quarter_mask;
  std::int32_t code_bits;
  std::int32_t context;
  std::FILE* in = nullptr;
  std::FILE* out = nullptr;
  // The bits of the byte being gathered, newest in bit 0.
  std::int32_t bit_buffer = 0;
  // How many bits bit_buffer holds: 0 to 7 between calls of put_bit.
  std::int32_t bit_count = 0;
  // Where completed bytes go while out is not set.
  std::uint8_t* next_out = nullptr;

 private:
  void write_byte(std::int32_t byte) {
    if (out != nullptr) {
      putc_unlocked(byte, out);
    } else {
      assert(next_out != nullptr);
      *next_out++ = static_cast<std::uint8_t>(byte);
    }
  }
};

// What one call of encode did, for those who watch the coder.
struct SymbolCoding {
  // The symbol's share of the interval, before renormalisation.
  std::uint16_t narrowed_low = 0;
  std::uint16_t narrowed_high = 0;
  // The bits sent: the top `settled` bits of narrowed_low, with `owed_paid`
  // bits, each the opposite of the first, right after the first of them.
  int settled = 0;
  std::int32_t owed_paid = 0;
  // Expansions about the middle, each owing one bit from now on.
  int straddles = 0;
  // Whether the new context's row was halved in the model update.
  bool halved = false;
};

// encode(symbol), reporting what it did; encode is exactly this.
void encode_reporting(ContextEncoder& encoder, int symbol, SymbolCoding& what);

// The steps of encode before any bit is sent: the narrowing, the model
// update and the renormalisation of the registers, with what must be sent
// in what. Sending that (send_bits of bits_of(what)) completes encode.
void code_symbol(ContextEncoder& encoder, int symbol, SymbolCoding& what);

// Bits waiting to be sent, in the order they go: `first` when has_first,
// then `owed` bits that are its opposite, then the top rest_count bits of
// rest. Every group of bits the encoder writes has this shape.
struct OutgoingBits {
  bool has_first = false;
  std::int32_t first = 0;
  std::int32_t owed = 0;
  std::uint16_t rest = 0;
  int rest_count = 0;
  bool empty() const { return !has_first && owed == 0 && rest_count == 0; }
};

// The top count bits of value, with owed bits (each the opposite of the
// first) right after the first of them: the shape of both a symbol's bits
// and the termination.
OutgoingBits top_bits_with_owed(std::uint16_t value, int count, std::int32_t owed);
// The bits one coded symbol sends.
OutgoingBits bits_of(const SymbolCoding& what);
// Takes the termination out of the encoder: returns the code_bits bits of
// low with the owed bits after the first, and clears the owed count, as
// they will have been paid once these are sent. Every way of ending a
// stream goes through this (the destructor, the C interface, the trace).
OutgoingBits take_termination(ContextEncoder& encoder);
// The fill after the termination: 1 to 8 zero bits that end the stream on
// a byte boundary.
OutgoingBits fill_bits(const ContextEncoder& encoder);
// Sends all of bits through put_bit, oldest first.
void send_bits(ContextEncoder& encoder, OutgoingBits& bits);
// The same into the memory that next_out writes, up to out_end: it stops
// before a bit that would complete a byte with no room, leaving the rest in
// bits. Returns whether all were sent.
bool send_bits_within(ContextEncoder& encoder, OutgoingBits& bits, const std::uint8_t* out_end);

// Codes the bytes data[0..size) in order, with the result of encode for
// each: the same stream, members, bit_buffer and bit_count once it returns.
// Within the call the bits reach put_bit in groups of 32 rather than per
// symbol, which keeps the output's branches predictable. Runs the block
// loop variant that dispatch.h chose.
void encode_bytes(ContextEncoder& encoder, const std::uint8_t* data, std::size_t size);

}  // namespace ordpack

#endif  // ORDPACK_CONTEXT_ENCODER_H
