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

TEST_F(EncoderModel, FreshObject) {
  EXPECT_EQ(encoder->context, 1);
  EXPECT_EQ(encoder->low, 0x0000);
  EXPECT_EQ(encoder->high, 0xFFFF);
  EXPECT_EQ(encoder->half_mask, 0x8000);
  EXPECT_EQ(encoder->quarter_mask, 0x4000);
  EXPECT_EQ(encoder->code_bits, 16);
  EXPECT_EQ(encoder->pending_bits, 0);
  expect_identity_cumulative();
  EXPECT_EQ(encoder->cumulative[257], 257);
  for (int r = 1; r <= 256; ++r) {
    ASSERT_EQ(encoder->counts[r][0], 0);
    for (int k = 1; k <= 257; ++k) ASSERT_EQ(encoder->counts[r][k], 1) << r << "," << k;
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
