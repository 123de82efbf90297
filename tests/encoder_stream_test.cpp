// Golden streams: the exact bytes the encoder writes for known inputs.
#include <gtest/gtest.h>

#include "test_support.h"

namespace ordpack_test {
namespace {

struct StreamCase {
  const char* name;
  Bytes input;
  std::string expected_hex;  // the whole stream, or its tail when tail_only
  std::size_t expected_size;
  bool tail_only;
};

void PrintTo(const StreamCase& c, std::ostream* os) {
  *os << c.name;
}

class EncoderStream : public ::testing::TestWithParam<StreamCase> {};

TEST_P(EncoderStream, WritesTheExactStream) {
  const StreamCase& c = GetParam();
  const Bytes stream = pack(c.input);
  ASSERT_EQ(stream.size(), c.expected_size);
  const std::string got = hex(stream);
  if (c.tail_only) {
    ASSERT_GE(got.size(), c.expected_hex.size());
    EXPECT_EQ(got.substr(got.size() - c.expected_hex.size()), c.expected_hex);
  } else {
    EXPECT_EQ(got, c.expected_hex);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Vectors, EncoderStream,
    ::testing::Values(StreamCase{"empty", {}, "FF 00 00 00", 4, false},
                      StreamCase{"a", bytes_of("a"), "61 9D 00 00 00", 5, false},
                      StreamCase{"abc", bytes_of("abc"), "61 00 9E D3 04 00 00", 7, false},
                      StreamCase{"eight_a", repeat('a', 8), "60 FF 9E 3C F6 CC F3 7E C0 00", 10,
                                 false},
                      StreamCase{"zero_byte", {0x00}, "00 FE 02 00 00", 5, false},
                      StreamCase{"ff_byte", {0xFF}, "FE FF 01 00 00", 5, false},
                      // Crosses the halving of row 1 after the 16127th byte.
                      StreamCase{"zeros_20000", repeat(0, 20000), "BB 5C 00 00", 259, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(EncoderStreamEnd, EveryStreamEndsWithAZeroByte) {
  // END_OF_STREAM's sub-interval is at most 256 wide, so at least seven zero
  // termination bits and one zero fill bit end every stream.
  Bytes input;
  for (int n = 0; n < 300; ++n) {
    input.push_back(static_cast<std::uint8_t>(n * 37 + (n >> 3)));
    const Bytes stream = pack(input);
    ASSERT_FALSE(stream.empty());
    ASSERT_EQ(stream.back(), 0x00) << "input length " << input.size();
  }
}

}  // namespace
}  // namespace ordpack_test
