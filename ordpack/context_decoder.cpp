// The decoder: its phases from the first code bits to the fill, and the
// portable variant of its symbol loop.
#include "context_decoder.h"

#include <cassert>

#include "decode_loop.h"
#include "variants_plain.h"

namespace ordpack {

ContextDecoder::ContextDecoder() {
  for (int r = 0; r < TABLE_SIZE; ++r) {
    init_row(row, r);
    init_cumulative(row, cumulative);
    store_row(*this, r);
  }
}

void halve_row(ContextDecoder& d, int r) {
  d.row[0] = 0;
  for (int k = 1; k < TABLE_SIZE; ++k) d.row[k] = d.sums[r][k] - d.sums[r][k - 1];
  rebuild_cumulative(d.row, d.cumulative);
  store_row(d, r);
}

namespace {

template <typename Quotient>
__attribute__((flatten)) LoopStop loop_plain(ContextDecoder& d, BitReader& reader,
                                             std::uint8_t*& out, std::uint8_t* out_end) {
  return decode_symbols<PlainSums, Quotient>(d, reader, out, out_end);
}

// Hands back to the caller the whole unread bytes that this call took
// (those before `first` belong to earlier calls and are still needed).
void give_back(BitReader& reader, const std::uint8_t* first) {
  std::ptrdiff_t whole = reader.count / 8;
  if (whole > reader.next - first) whole = reader.next - first;
  reader.next -= whole;
  reader.count -= static_cast<int>(whole) * 8;
}

}  // namespace

const RunningSumsForms plain_sums = {
    PlainSums::find, PlainSums::add, {loop_plain<TableQuotient>, loop_plain<DividerQuotient>}};

int find_symbol(const CountRow& cumulative, std::int32_t target) {
  assert(target >= 0 && target < cumulative[TABLE_SIZE - 1]);
  return binary_search_symbol(cumulative, target);
}

DecodeStatus decode_some(ContextDecoder& d, const std::uint8_t*& in, const std::uint8_t* in_end,
                         std::uint8_t*& out, std::uint8_t* out_end) {
  static const DecodeLoop chosen = chosen_decode_loop();
  return decode_some(d, in, in_end, out, out_end, chosen);
}

DecodeStatus decode_some(ContextDecoder& d, const std::uint8_t*& in, const std::uint8_t* in_end,
                         std::uint8_t*& out, std::uint8_t* out_end, DecodeLoop loop) {
  if (d.phase == DecoderPhase::done) return DecodeStatus::done;
  if (d.phase == DecoderPhase::corrupt) return DecodeStatus::corrupt;
  BitReader reader{d.window, d.window_bits, in, in_end};
  const std::uint8_t* const first = in;
  DecodeStatus status = DecodeStatus::need_input;
  unsigned bits = 0;
  for (;;) {
    if (d.phase == DecoderPhase::start) {
      if (!reader.take(16, bits)) break;
      d.code = static_cast<std::uint16_t>(bits);
      d.phase = DecoderPhase::symbols;
    }
    if (d.phase == DecoderPhase::symbols) {
      const LoopStop stop = loop(d, reader, out, out_end);
      if (stop == LoopStop::need_input) break;
      if (stop == LoopStop::need_output) {
        status = DecodeStatus::need_output;
        break;
      }
      // The termination wrote low's 16 bits, with the owed bits where the
      // code register's expansions expect them, so the two must agree.
      if (d.code != d.low) {
        d.phase = DecoderPhase::corrupt;
        status = DecodeStatus::corrupt;
        break;
      }
      d.phase = DecoderPhase::fill;
    }
    // Then only the fill: the rest of the current byte, or on a byte
    // boundary one whole byte, all zero bits.
    const int fill = reader.count % 8 != 0 ? reader.count % 8 : 8;
    if (!reader.take(fill, bits)) break;
    if (bits != 0) {
      d.phase = DecoderPhase::corrupt;
      status = DecodeStatus::corrupt;
      break;
    }
    d.phase = DecoderPhase::done;
    status = DecodeStatus::done;
    break;
  }
  // Short of input, every bit taken is one the stream must still hold; in
  // every other case the bytes read ahead go back. When the stream is
  // refused, that leaves the input just past the byte whose bits showed the
  // damage, where a caller feeding one byte at a time would stand.
  if (status != DecodeStatus::need_input) give_back(reader, first);
  assert(status != DecodeStatus::done || reader.count == 0);
  // A refill may have left bits of later bytes below the count; the next
  // call may be given other memory, so they go.
  d.window = reader.count == 0 ? 0 : reader.window & (~std::uint64_t{0} << (64 - reader.count));
  d.window_bits = reader.count;
  in = reader.next;
  return status;
}

}  // namespace ordpack
