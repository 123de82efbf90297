// Bit packing, put_bit's results, the fill, where owed bits go, and taking
// the termination out of an encoder that writes to memory.
#include <gtest/gtest.h>

#include <memory>

#include "context_encoder.h"
#include "test_support.h"

namespace ordpack_test {
namespace {

using ordpack::ContextEncoder;

// Runs body on a fresh encoder, lets its termination run, and returns the
// stream.
template <typename Body>
Bytes stream_of(Body body) {
  MemoryOutput sink;
  {
    auto encoder = std::make_unique<ContextEncoder>();
    EXPECT_EQ(encoder->bit_count, 0);
    EXPECT_EQ(encoder->bit_buffer, 0);
    encoder->out = sink.stream();
    body(*encoder);
  }
  return sink.bytes();
}

TEST(BitOutput, PacksMostSignificantBitFirstAndReportsTheCount) {
  const Bytes stream = stream_of([](ContextEncoder& e) {
    const int bits[] = {1, 0, 1, 1, 0, 0, 0, 1, 1};
    const int expected_counts[] = {1, 2, 3, 4, 5, 6, 7, 0, 1};
    for (int i = 0; i < 9; ++i) EXPECT_EQ(e.put_bit(bits[i]), expected_counts[i]) << i;
    // Only bit 0 counts: the complement of a bit is its opposite.
    EXPECT_EQ(e.put_bit(~1), 2);
    EXPECT_EQ(e.put_bit(~0), 3);
  });
  ASSERT_GE(stream.size(), 2u);
  EXPECT_EQ(stream[0], 0xB1);
  EXPECT_EQ(stream[1] >> 5, 0b101);
}

TEST(BitOutput, FillCompletesTheLastByteOrAddsAZeroByte) {
  // k loose bits, then 16 termination bits of low = 0, then the fill: at
  // least one zero bit, up to the next byte boundary.
  for (int k = 0; k <= 16; ++k) {
    const Bytes stream = stream_of([k](ContextEncoder& e) {
      for (int i = 0; i < k; ++i) e.put_bit(1);
    });
    const std::size_t expected_size = static_cast<std::size_t>((k + 16) / 8 + 1);
    ASSERT_EQ(stream.size(), expected_size) << k;
    for (int i = 0; i < k; ++i) {
      ASSERT_TRUE(stream[i / 8] & (0x80 >> (i % 8))) << "bit " << i << " of " << k;
    }
    for (std::size_t i = static_cast<std::size_t>(k + 7) / 8; i < stream.size(); ++i) {
      ASSERT_EQ(stream[i], 0) << k;
    }
  }
}

TEST(BitOutput, OwedBitsFollowTheFirstTerminationBit) {
  // low = 0100 0000 0000 0000 with two owed bits: 0, then 1 1, then the
  // remaining fifteen bits 1 000..., then seven zero fill bits.
  const Bytes stream = stream_of([](ContextEncoder& e) {
    e.low = 0x4000;
    e.pending_bits = 2;
  });
  EXPECT_EQ(hex(stream), "70 00 00");
}

TEST(BitOutput, TakingTheTerminationPaysTheOwedBitsOnce) {
  // The way the C interface and the trace end a stream: the termination
  // taken out of the encoder, sent into memory, then the fill.
  struct Case {
    std::uint16_t low;
    std::int32_t owed;
    const char* stream;
  };
  const Case cases[] = {
      {0x4000, 2, "70 00 00"},         // 0, 11, 100 0000 0000 0000, fill
      {0x8001, 0, "80 01 00"},         // the 16 bits of low, a zero byte of fill
      {0xC000, 5, "82 00 00"},         // 1, 00000, 100 0000 0000 0000, fill
      {0x0000, 20, "7F FF F8 00 00"},  // more owed bits than code bits
  };
  for (const Case& c : cases) {
    auto encoder = std::make_unique<ContextEncoder>();
    std::uint8_t memory[16] = {};
    encoder->next_out = memory;
    encoder->low = c.low;
    encoder->pending_bits = c.owed;
    ordpack::OutgoingBits termination = ordpack::take_termination(*encoder);
    EXPECT_EQ(encoder->pending_bits, 0) << c.stream;
    EXPECT_EQ(ordpack::take_termination(*encoder).owed, 0) << c.stream;
    ordpack::send_bits(*encoder, termination);
    ordpack::OutgoingBits fill = ordpack::fill_bits(*encoder);
    ordpack::send_bits(*encoder, fill);
    EXPECT_EQ(encoder->bit_count, 0) << c.stream;
    EXPECT_EQ(hex(Bytes(memory, encoder->next_out)), c.stream);
  }
}

}  // namespace
}  // namespace ordpack_test
