// A deliberately plain encoder and decoder, written bit by bit in the loop
// version of the coding rules, that the optimised coder is checked against.
// Nothing here is shared with the library.
#ifndef TEST_SUPPORT_PLAIN_CODER_H
#define TEST_SUPPORT_PLAIN_CODER_H

#include <cstdint>
#include <vector>

namespace ordpack_test {

struct PlainState {
  std::vector<std::vector<std::int32_t>> counts;
  std::vector<std::int32_t> cumulative;
  std::int32_t pending_bits = 0;  // the owed bits, as in ContextEncoder
  std::uint16_t low = 0;
  std::uint16_t high = 0xFFFF;
  std::int32_t context = 1;
};

// Encodes symbols one at a time; state() can be compared after each.
class PlainEncoder {
 public:
  PlainEncoder();
  void encode(int symbol);
  // Termination and fill; returns the whole stream.
  std::vector<std::uint8_t> finish();
  const PlainState& state() const { return s_; }
  // The whole bytes written so far, and the bits of the byte being gathered.
  const std::vector<std::uint8_t>& written() const { return out_; }
  int buffer() const { return buffer_; }
  int count() const { return count_; }

 private:
  void put_bit(int bit);
  PlainState s_;
  std::vector<std::uint8_t> out_;
  int buffer_ = 0;
  int count_ = 0;
};

struct PlainDecoded {
  bool ok = false;
  std::vector<std::uint8_t> bytes;
};

// Linear symbol search, one bit per shift, the same end checks.
PlainDecoded plain_decode(const std::vector<std::uint8_t>& stream);

// The plain rule for rebuilding cumulative from a row, with the halving.
void plain_rebuild(std::vector<std::int32_t>& row, std::vector<std::int32_t>& cumulative);

}  // namespace ordpack_test

#endif  // TEST_SUPPORT_PLAIN_CODER_H
