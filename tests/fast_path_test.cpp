// The optimised paths held against plain versions on many inputs: every
// rebuild variant the CPU runs, the encoder's run-at-once renormalisation
// and the decoder's windowed bit input.
#include <gtest/gtest.h>

#include <memory>
#include <random>

#include "context_encoder.h"
#include "plain_coder.h"
#include "prefix_sum.h"
#include "test_support.h"

namespace ordpack_test {
namespace {

// Inputs of many shapes: lengths from 0 up, alphabets from one symbol to
// all 256, skewed and flat, and long runs that reach the halving.
std::vector<Bytes> varied_inputs() {
  std::vector<Bytes> inputs = {
      {}, {0x00}, {0xFF}, bytes_of("abc"), repeat(0, 20000), repeat(0x7F, 40000)};
  std::mt19937 rng(99);
  for (int i = 0; i < 40; ++i) {
    const std::size_t length = std::uniform_int_distribution<std::size_t>(1, 12000)(rng);
    // The shift runs from 0 to 8, giving sizes 1, 2, 4 up to 256. As 9 is odd, a size meets both
    // even and odd i: size 8 comes at i = 3 straight from rng and at i = 12 skewed.
    const int alphabet = 1 << (i % 9);
    std::geometric_distribution<int> skew(0.2);
    Bytes input(length);
    for (auto& b : input) {
      b = static_cast<std::uint8_t>((i % 2 == 0 ? skew(rng) : static_cast<int>(rng())) % alphabet);
    }
    inputs.push_back(std::move(input));
  }
  return inputs;
}

TEST(FastPath, EveryRebuildVariantMatchesThePlainRule) {
  int count = 0;
  const ordpack::RebuildVariant* variants = ordpack::rebuild_variants(&count);
  // An empty list of variants would let the loops below pass without comparing anything.
  ASSERT_GE(count, 1);
  std::mt19937 rng(5);
  for (int trial = 0; trial < 3000; ++trial) {
    // Totals below, at and above the halving limit.
    const int max_count = 1 + static_cast<int>(rng() % (trial % 3 == 0 ? 130 : 60));
    std::vector<std::int32_t> row(ordpack::TABLE_SIZE);
    for (int k = 1; k < ordpack::TABLE_SIZE; ++k) {
      row[k] = 1 + static_cast<std::int32_t>(rng() % static_cast<unsigned>(max_count));
    }
    if (trial % 5 == 0) row[1 + rng() % 256] += 16384 - 257;  // one dominant symbol
    // A rebuild may rewrite the counts as well as fill the cumulative table, so the plain rule
    // works on a copy and both arrays are compared below.
    std::vector<std::int32_t> expected_row = row;
    std::vector<std::int32_t> expected(ordpack::TABLE_SIZE);
    plain_rebuild(expected_row, expected);

    for (int v = 0; v < count; ++v) {
      ordpack::CountRow got_row;
      ordpack::CountRow got;
      // Copied afresh for each variant; otherwise the second could start from counts the first had
      // already changed.
      for (int k = 0; k < ordpack::TABLE_SIZE; ++k) got_row[k] = row[k];
      variants[v].function(got_row, got);
      for (int k = 0; k < ordpack::TABLE_SIZE; ++k) {
        ASSERT_EQ(got[k], expected[k]) << variants[v].name << " trial " << trial << " k " << k;
        ASSERT_EQ(got_row[k], expected_row[k]) << variants[v].name << " trial " << trial;
      }
    }
  }
}

TEST(FastPath, EncoderMatchesThePlainEncoderSymbolBySymbol) {
  for (const Bytes& input : varied_inputs()) {
    // Outlives the encoder, which writes to its stream; the bytes are compared only once the inner
    // block has destroyed the encoder.
    MemoryOutput sink;
    PlainEncoder plain;
    {
      auto encoder = std::make_unique<ordpack::ContextEncoder>();
      encoder->out = sink.stream();
      // One round more than the input has bytes codes END_OF_STREAM, so the empty input still
      // compares one symbol.
      for (std::size_t i = 0; i <= input.size(); ++i) {
        const int symbol = i < input.size() ? input[i] : ordpack::END_OF_STREAM;
        encoder->encode(symbol);
        plain.encode(symbol);
        const PlainState& p = plain.state();
        // State is compared after each symbol, so a failure names the first symbol where the two
        // part.
        ASSERT_EQ(encoder->low, p.low) << "symbol " << i << " of " << input.size();
        ASSERT_EQ(encoder->high, p.high) << "symbol " << i;
        ASSERT_EQ(encoder->pending_bits, p.pending_bits) << "symbol " << i;
        ASSERT_EQ(encoder->context, p.context) << "symbol " << i;
        for (int k = 0; k < ordpack::TABLE_SIZE; ++k) {
          ASSERT_EQ(encoder->cumulative[k], p.cumulative[k]) << "symbol " << i << " k " << k;
        }
      }
    }
    ASSERT_EQ(sink.bytes(), plain.finish()) << input.size() << " bytes";
  }
}

TEST(FastPath, DecoderAgreesWithThePlainDecoderOnGoodAndBadStreams) {
  std::mt19937 rng(17);
  for (const Bytes& input : varied_inputs()) {
    const Bytes stream = encode_bytes(input);
    std::vector<Bytes> streams = {stream};
    for (int i = 0; i < 4; ++i) {
      Bytes flipped = stream;
      // Flips one bit. The modulo needs a non-empty stream, which holds because even an empty
      // input codes END_OF_STREAM.
      flipped[rng() % flipped.size()] ^= static_cast<std::uint8_t>(1u << (rng() % 8));
      streams.push_back(std::move(flipped));
    }
    // Keeps 0 to size - 1 bytes, so the cut stream is always shorter and may be empty.
    streams.emplace_back(stream.begin(),
                         stream.begin() + static_cast<std::ptrdiff_t>(rng() % stream.size()));
    Bytes longer = stream;
    longer.push_back(static_cast<std::uint8_t>(rng()));
    streams.push_back(std::move(longer));
    // Arbitrary bytes too, most of which are no stream at all.
    Bytes noise(1 + rng() % 64);
    for (auto& b : noise) b = static_cast<std::uint8_t>(rng());
    streams.push_back(std::move(noise));

    for (const Bytes& s : streams) {
      const Decoded fast = decode_bytes(s);
      const PlainDecoded plain = plain_decode(s);
      // Only success against failure is compared, not which error. A damaged stream may still
      // decode, and then both must give the same bytes.
      ASSERT_EQ(fast.result == ordpack::DecodeResult::ok, plain.ok) << hex(s).substr(0, 60);
      if (plain.ok) {
        ASSERT_EQ(fast.bytes, plain.bytes);
      }
    }
    // Agreement alone would let both decoders be wrong in the same way, so the undamaged stream
    // must also give back the input.
    EXPECT_EQ(decode_bytes(stream).bytes, input);
  }
}

}  // namespace
}  // namespace ordpack_test
