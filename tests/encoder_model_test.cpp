// The order-1 model inside the encoder: initial state, updates, halving.
#include <gtest/gtest.h>

#include <memory>

#include "context_encoder.h"
#include "test_support.h"

namespace ordpack_test {
namespace {

using ordpack::ContextEncoder;
using ordpack::END_OF_STREAM;

// Each test owns a fresh encoder writing into memory; the termination at the
// end of the fixture leaves the process-wide bit state at 0 for the next one.
class EncoderModel : public ::testing::Test {
 protected:
  EncoderModel() : encoder(std::make_unique<ContextEncoder>()) { encoder->out = sink.stream(); }
  ~EncoderModel() override { encoder.reset(); }

  void expect_identity_cumulative() const {
    for (int k = 0; k < ordpack::TABLE_SIZE; ++k) ASSERT_EQ(encoder->cumulative[k], k) << k;
  }

  MemoryOutput sink;
  std::unique_ptr<ContextEncoder> encoder;
};

// A fresh encoder gives every symbol the same share of the whole code
// space, a 257th within rounding: what the registers and the first
// context's counts start at shows only in this. 0x61 ends at 4F80-CEFF
// once its seven settled bits are out.
TEST(EncoderStart, TheFirstSymbolGetsA257thOfTheCodeSpace) {
  struct Case {
    int symbol;
    std::uint16_t narrowed_low, narrowed_high;
    int settled;
    std::uint16_t low_after, high_after;
  };
  const Case cases[] = {
      {0x00, 0x0000, 0x00FE, 8, 0x0000, 0xFEFF},
      {0x61, 0x609F, 0x619D, 7, 0x4F80, 0xCEFF},
      {0xFF, 0xFE01, 0xFEFF, 8, 0x0100, 0xFFFF},
      {END_OF_STREAM, 0xFF00, 0xFFFF, 8, 0x0000, 0xFFFF},
  };
  for (const Case& c : cases) {
    MemoryOutput sink;
    auto encoder = std::make_unique<ContextEncoder>();
    encoder->out = sink.stream();
    ordpack::SymbolCoding what;
    ordpack::encode_reporting(*encoder, c.symbol, what);
    EXPECT_EQ(what.narrowed_low, c.narrowed_low) << c.symbol;
    EXPECT_EQ(what.narrowed_high, c.narrowed_high) << c.symbol;
    EXPECT_EQ(what.settled, c.settled) << c.symbol;
    EXPECT_EQ(what.straddles, 0) << c.symbol;
    EXPECT_FALSE(what.halved) << c.symbol;
    EXPECT_EQ(encoder->low, c.low_after) << c.symbol;
    EXPECT_EQ(encoder->high, c.high_after) << c.symbol;
  }
}

TEST_F(EncoderModel, FirstByteIsCountedInContextOne) {
  encoder->encode(0x61);
  EXPECT_EQ(encoder->counts[1][98], 2);
  EXPECT_EQ(encoder->context, 98);
  // Row 98 is still untouched, so its table is the identity again.
  expect_identity_cumulative();
}

TEST_F(EncoderModel, RowOneIsHalvedOnceAfter16127Zeros) {
  for (int i = 0; i < 16126; ++i) encoder->encode(0x00);
  EXPECT_EQ(encoder->counts[1][1], 16127);
  EXPECT_EQ(encoder->cumulative[257], 16383);  // one short of the limit: no halving

  encoder->encode(0x00);
  EXPECT_EQ(encoder->counts[1][1], 8064);
  for (int k = 2; k <= 257; ++k) ASSERT_EQ(encoder->counts[1][k], 1) << k;
  EXPECT_EQ(encoder->cumulative[257], 8320);
  EXPECT_EQ(encoder->cumulative[1], 8064);
}

TEST_F(EncoderModel, EndOfStreamIsCountedInTheLastByteContext) {
  encoder->encode('a');
  encoder->encode('b');
  encoder->encode(END_OF_STREAM);
  EXPECT_EQ(encoder->counts['b' + 1][257], 2);
  EXPECT_EQ(encoder->context, 257);
  // The context after END_OF_STREAM has initial counts, so its rebuild is
  // well defined even though nothing is coded in it.
  expect_identity_cumulative();
}

}  // namespace
}  // namespace ordpack_test
