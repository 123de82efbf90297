// The decoder: round trips over many inputs, and damaged streams refused.
#include <gtest/gtest.h>

#include <random>

#include "context_decoder.h"
#include "test_support.h"

namespace ordpack_test {
namespace {

// A fatal ASSERT leaves only this helper, not the test that called it, so the caller's loop goes
// on with its next input after a failure.
void expect_round_trip(const Bytes& input, const std::string& label) {
  const Bytes stream = pack(input);
  EXPECT_EQ(pack(input), stream) << label << ": the encoder is not deterministic";
  const Decoded decoded = unpack(stream);
  ASSERT_EQ(decoded.result, DecodeResult::ok) << label;
  ASSERT_EQ(decoded.bytes, input) << label;
}

Bytes all_byte_values() {
  Bytes b;
  for (int v = 0; v < 256; ++v) b.push_back(static_cast<std::uint8_t>(v));
  return b;
}

TEST(DecoderRoundTrip, FixedCases) {
  // Row 1 starts with a total of 257, so 16126 zeros bring it to 16383, and one more reaches 16384
  // and halves the row; the two neighbouring lengths end the input on either side of that step.
  const std::pair<const char*, Bytes> cases[] = {
      {"empty", {}},
      {"0x00", {0x00}},
      {"0x61", {0x61}},
      {"0xFF", {0xFF}},
      {"abc", bytes_of("abc")},
      {"eight a", repeat('a', 8)},
      {"all byte values", all_byte_values()},
      {"all byte values reversed",
       [] {
         Bytes b = all_byte_values();
         return Bytes(b.rbegin(), b.rend());
       }()},
      {"16126 zeros", repeat(0, 16126)},
      {"16127 zeros", repeat(0, 16127)},
      {"20000 zeros", repeat(0, 20000)},
      {"70000 0xFF", repeat(0xFF, 70000)},
      {"text", sentence_text(50000)},
      {"pseudo text", pseudo_text(50000, 5)},
  };
  for (const auto& [label, input] : cases) expect_round_trip(input, label);
}

TEST(DecoderRoundTrip, GoldenStreamsDecodeToTheirInputs) {
  // The streams are written out rather than packed here, so a mistake that encoder and decoder
  // share, and that cancels out in a round trip, still shows.
  const std::pair<Bytes, Bytes> cases[] = {
      {{0xFF, 0x00, 0x00, 0x00}, {}},
      {{0x61, 0x9D, 0x00, 0x00, 0x00}, bytes_of("a")},
      {{0x61, 0x00, 0x9E, 0xD3, 0x04, 0x00, 0x00}, bytes_of("abc")},
      {{0x60, 0xFF, 0x9E, 0x3C, 0xF6, 0xCC, 0xF3, 0x7E, 0xC0, 0x00}, repeat('a', 8)},
      {{0x00, 0xFE, 0x02, 0x00, 0x00}, {0x00}},
      {{0xFE, 0xFF, 0x01, 0x00, 0x00}, {0xFF}},
  };
  for (const auto& [stream, input] : cases) {
    const Decoded decoded = unpack(stream);
    EXPECT_EQ(decoded.result, DecodeResult::ok) << hex(stream);
    EXPECT_EQ(decoded.bytes, input) << hex(stream);
  }
}

TEST(DecoderRoundTrip, SeededRandomInputs) {
  std::mt19937 rng(20261218);
  for (int i = 0; i < 60; ++i) {
    const std::size_t length = std::uniform_int_distribution<std::size_t>(0, 30000)(rng);
    // Alphabets from one symbol to all 256, skewed or flat, so that both
    // long runs and incompressible stretches occur.
    const int alphabet = 1 << std::uniform_int_distribution<int>(0, 8)(rng);
    const bool skewed = (i % 2) == 0;
    std::geometric_distribution<int> skew(0.3);
    std::uniform_int_distribution<int> flat(0, alphabet - 1);
    const int base = std::uniform_int_distribution<int>(0, 255)(rng);
    Bytes input(length);
    for (auto& b : input) {
      // The remainder folds the geometric tail back below alphabet; with an alphabet of 1 both
      // branches give 0 and the input is one long run.
      const int v = skewed ? skew(rng) % alphabet : flat(rng);
      // The sum can pass 255 and wraps in the cast: base 250 and v 10 give 4. As v stays below
      // 256, different values still give different bytes.
      b = static_cast<std::uint8_t>(base + v);
    }
    expect_round_trip(input, "random case " + std::to_string(i));
  }
}

// Damage that must always be found.
TEST(DecoderChecks, RefusesCutAndExtendedStreams) {
  const Bytes input = sentence_text(3000);
  const Bytes stream = pack(input);
  // Cuts to 0 and 1 bytes cannot fill the 16-bit code register, and 2 bytes fill it with nothing
  // to follow; the last three lengths take away parts of the stream's end.
  for (std::size_t keep : {std::size_t{0}, std::size_t{1}, std::size_t{2}, stream.size() / 2,
                           stream.size() - 3, stream.size() - 2, stream.size() - 1}) {
    const Bytes cut(stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(keep));
    EXPECT_EQ(unpack(cut).result, DecodeResult::corrupt) << "cut to " << keep;
  }
  // An added 0x00 looks just like more fill, so refusing it takes a check that the input ends
  // where the stream does.
  for (std::uint8_t extra : {0x00, 0x01, 0x80, 0xFF}) {
    Bytes longer = stream;
    longer.push_back(extra);
    EXPECT_EQ(unpack(longer).result, DecodeResult::corrupt) << "extra " << int{extra};
  }
}

TEST(DecoderChecks, CutsOfSmallStreamsAreAllRefused) {
  // Every proper prefix of these streams, down to nothing, is refused.
  for (const Bytes& input : {Bytes{}, bytes_of("a"), repeat('a', 8), repeat(0, 20000)}) {
    const Bytes stream = pack(input);
    for (std::size_t keep = 0; keep < stream.size(); ++keep) {
      const Bytes cut(stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(keep));
      EXPECT_EQ(unpack(cut).result, DecodeResult::corrupt)
          << input.size() << " bytes, cut to " << keep;
    }
  }
}

TEST(DecoderChecks, RandomSingleBitFlipsAreCaught) {
  const Bytes input = pseudo_text(30000, 11);
  const Bytes stream = pack(input);
  ASSERT_GT(stream.size(), 10000u);  // about 13 KB
  std::mt19937 rng(7);
  std::uniform_int_distribution<std::size_t> position(0, stream.size() * 8 - 1);
  for (int trial = 0; trial < 300; ++trial) {
    Bytes damaged = stream;
    const std::size_t bit = position(rng);
    damaged[bit / 8] ^= static_cast<std::uint8_t>(0x80 >> (bit % 8));
    const Decoded decoded = unpack(damaged);
    // A flip can also turn a stream into another valid one, so this expectation rests on the
    // chosen seed and input; changing either picks other flips.
    EXPECT_EQ(decoded.result, DecodeResult::corrupt) << "flip of bit " << bit;
    // Damage is found before the output runs far past the original length.
    EXPECT_LE(decoded.bytes.size(), input.size() + 4096) << "flip of bit " << bit;
  }
}

TEST(DecoderChecks, SymbolSearchMatchesALinearScan) {
  ordpack::CountRow cumulative;
  std::mt19937 rng(3);
  for (int round = 0; round < 50; ++round) {
    cumulative[0] = 0;
    for (int k = 1; k < ordpack::TABLE_SIZE; ++k) {
      // Adding at least 1 keeps the table strictly rising, so each symbol owns a target. Round 0
      // adds exactly 1, which gives the identity table of fresh counts; round 49 adds 1 to 50.
      cumulative[k] = cumulative[k - 1] + 1 + static_cast<std::int32_t>(rng() % (round + 1));
    }
    for (std::int32_t target = 0; target < cumulative[257]; ++target) {
      // The symbol sought is the k with cumulative[k] <= target < cumulative[k + 1]: with a table
      // of 0, 3, 4 a target of 2 gives 0 and 3 gives 1. The scan needs no bound of its own,
      // because target is below cumulative[257].
      int expected = 0;
      while (cumulative[expected + 1] <= target) ++expected;
      ASSERT_EQ(ordpack::find_symbol(cumulative, target), expected) << target;
    }
  }
}

}  // namespace
}  // namespace ordpack_test
