// The plain encoder and decoder.
#include "plain_coder.h"

namespace ordpack_test {

namespace {

// Codes bytes arithmetically in a 16-bit interval, with adaptive counts kept per previous symbol.
// For each symbol both sides narrow the interval, shift out settled bits and then update the
// model; the decoder repeats these steps in the same order, because it has to rebuild the
// encoder's model from its own output. Symbols run from 0 to 256, the last ending the stream, and
// cumulative belongs to the current context's row between symbols.
constexpr int kSize = 258;

void initial_model(PlainState& s) {
  s.counts.assign(kSize, std::vector<std::int32_t>(kSize, 1));
  // Symbol v is counted in slot v + 1, so its share runs from cumulative[v] to cumulative[v + 1].
  // The other slots start at 1, which gives every symbol a share.
  for (auto& row : s.counts) row[0] = 0;
  s.cumulative.assign(kSize, 0);
  for (int k = 1; k < kSize; ++k) s.cumulative[k] = s.cumulative[k - 1] + s.counts[1][k];
}

void narrow(PlainState& s, int symbol) {
  const std::int32_t range = std::int32_t{s.high} - s.low + 1;
  const std::int32_t total = s.cumulative[257];
  const std::int32_t low = s.low;
  // The old low serves both bounds. With the full interval and a total of 257, symbol 1 gets
  // 255..509. The product fits 32 bits: at most 65536 * 16383.
  s.high = static_cast<std::uint16_t>(low + range * s.cumulative[symbol + 1] / total - 1);
  s.low = static_cast<std::uint16_t>(low + range * s.cumulative[symbol] / total);
}

void update(PlainState& s, int symbol) {
  // The count goes into the old row before the context moves on, so a row is halved only when it
  // next becomes the context.
  s.counts[s.context][symbol + 1] += 1;
  s.context = symbol + 1;
  plain_rebuild(s.counts[s.context], s.cumulative);
}

}  // namespace

void plain_rebuild(std::vector<std::int32_t>& row, std::vector<std::int32_t>& cumulative) {
  for (;;) {
    cumulative[0] = 0;
    for (int k = 1; k < kSize; ++k) cumulative[k] = cumulative[k - 1] + row[k];
    // Shifting leaves a range above 16384, so a total below that gives each count of 1 a non-empty
    // share.
    if (cumulative[257] < 16384) return;
    // Rounding up keeps a count of 1 at 1, so no symbol loses its share.
    for (int k = 0; k <= 256; ++k) row[k] = (row[k] + 1) / 2;
  }
}

PlainEncoder::PlainEncoder() {
  initial_model(s_);
}

void PlainEncoder::put_bit(int bit) {
  buffer_ = (buffer_ << 1) | (bit & 1);
  if (++count_ == 8) {
    out_.push_back(static_cast<std::uint8_t>(buffer_));
    buffer_ = 0;
    count_ = 0;
  }
}

void PlainEncoder::encode(int symbol) {
  narrow(s_, symbol);
  for (;;) {
    const bool top_equal = (s_.high & 0x8000) == (s_.low & 0x8000);
    const bool straddle = (s_.high & 0x4000) == 0 && (s_.low & 0x4000) != 0;
    if (!top_equal && !straddle) break;
    if (top_equal) {
      const int bit = (s_.high & 0x8000) ? 1 : 0;
      put_bit(bit);
      s_.high = static_cast<std::uint16_t>((s_.high << 1) | 1);
      s_.low = static_cast<std::uint16_t>(s_.low << 1);
      // Owed bits are the opposite of the settled one: a 1 with two owed goes out as 1, 0, 0.
      for (; s_.pending_bits > 0; --s_.pending_bits) put_bit(!bit);
    }
    if ((s_.high & 0x4000) == 0 && (s_.low & 0x4000) != 0) {
      // Drops the second-highest bit and doubles the interval: 0x4000..0xBFFF becomes 0..0xFFFF.
      s_.high = static_cast<std::uint16_t>(((s_.high << 1) | 1) ^ 0x8000);
      s_.low = static_cast<std::uint16_t>((s_.low << 1) ^ 0x8000);
      s_.pending_bits += 1;
    }
  }
  update(s_, symbol);
}

std::vector<std::uint8_t> PlainEncoder::finish() {
  for (int i = 0; i < 16; ++i) {
    const int bit = (s_.low & 0x8000) ? 1 : 0;
    put_bit(bit);
    for (; s_.pending_bits > 0; --s_.pending_bits) put_bit(!bit);
    s_.low = static_cast<std::uint16_t>(s_.low << 1);
  }
  // At least one zero is sent, so a full byte follows on a boundary: 8 zeros when count_ is 0, 5
  // when it is 3.
  do {
    put_bit(0);
  } while (count_ != 0);
  return out_;
}

PlainDecoded plain_decode(const std::vector<std::uint8_t>& stream) {
  PlainState s;
  initial_model(s);
  std::size_t position = 0;  // in bits
  bool ran_out = false;
  auto next_bit = [&]() -> unsigned {
    if (position >= stream.size() * 8) {
      ran_out = true;
      return 0;
    }
    const unsigned bit = (stream[position / 8] >> (7 - position % 8)) & 1;
    ++position;
    return bit;
  };
  unsigned code = 0;
  for (int i = 0; i < 16; ++i) code = (code << 1) | next_bit();
  PlainDecoded decoded;
  for (;;) {
    if (ran_out) return decoded;
    const std::int32_t range = std::int32_t{s.high} - s.low + 1;
    // Inverts narrow: with the full interval and a total of 257, code 254 gives target 0 and code
    // 255 gives 1, where symbol 1 begins.
    const std::int32_t target =
        ((static_cast<std::int32_t>(code) - s.low + 1) * s.cumulative[257] - 1) / range;
    int symbol = 0;
    while (s.cumulative[symbol + 1] <= target) ++symbol;
    narrow(s, symbol);
    for (;;) {
      if ((s.high & 0x8000) == (s.low & 0x8000)) {
        s.high = static_cast<std::uint16_t>((s.high << 1) | 1);
        s.low = static_cast<std::uint16_t>(s.low << 1);
        code = ((code << 1) | next_bit()) & 0xFFFF;
      } else if ((s.high & 0x4000) == 0 && (s.low & 0x4000) != 0) {
        s.high = static_cast<std::uint16_t>(((s.high << 1) | 1) ^ 0x8000);
        s.low = static_cast<std::uint16_t>((s.low << 1) ^ 0x8000);
        code = (((code << 1) | next_bit()) ^ 0x8000) & 0xFFFF;
      } else {
        break;
      }
    }
    // A symbol whose shifts needed bits beyond the end is not appended.
    if (ran_out) return decoded;
    update(s, symbol);
    if (symbol == 256) break;
    decoded.bytes.push_back(static_cast<std::uint8_t>(symbol));
  }
  // finish sends the 16 bits of low, so code must equal it here.
  if (code != s.low) return decoded;
  // The fill: the rest of this byte, or a whole byte on a boundary, all
  // zero; then nothing.
  const std::size_t fill = position % 8 != 0 ? 8 - position % 8 : 8;
  for (std::size_t i = 0; i < fill; ++i) {
    if (next_bit() != 0) return decoded;
  }
  // ran_out matters because the zeros next_bit supplies past the end would pass as fill.
  decoded.ok = !ran_out && position == stream.size() * 8;
  return decoded;
}

}  // namespace ordpack_test
