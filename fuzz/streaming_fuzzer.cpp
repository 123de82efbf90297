// Fuzz target: the C interface in pieces. The first bytes choose how input
// and output are cut (down to one byte each); the rest is the data. Coded in
// those pieces it must give the one-call stream, and that stream decoded in
// those pieces its bytes, with nothing after the stream consumed. The data
// itself, decoded in pieces, must give what decoding it whole gives.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "memory_codec.h"

namespace {

// Cut sizes from 1 to 64 bytes, taken in turn from the pattern.
struct Cuts {
  const std::uint8_t* pattern;
  std::size_t length;
  std::size_t next = 0;
  std::size_t take() { return length == 0 ? 1 : 1 + pattern[next++ % length] % 64; }
};

ordpack_test::Pieces in_pieces(bool encode, const ordpack_test::Bytes& data, Cuts cuts) {
  const auto next = [&] { return cuts.take(); };
  ordpack_test::Pieces p = encode ? ordpack_test::encode_in_pieces(data, next)
                                  : ordpack_test::decode_in_pieces(data, next);
  if (!p.problem.empty()) std::abort();
  return p;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::size_t pattern = size == 0 ? 0 : std::min<std::size_t>(1 + data[0] % 16, size - 1);
  const Cuts cuts{data + 1, pattern};
  const ordpack_test::Bytes body(data + (size == 0 ? 0 : 1 + pattern), data + size);

  const ordpack_test::Bytes whole = ordpack_test::encode_memory(body.data(), body.size());
  if (in_pieces(true, body, cuts).bytes != whole) std::abort();
  ordpack_test::Bytes extended = whole;
  extended.insert(extended.end(), body.begin(), body.end());
  const ordpack_test::Pieces back = in_pieces(false, extended, cuts);
  if (back.status != 0 || back.bytes != body || back.consumed != whole.size()) std::abort();

  // Arbitrary bytes: accepted in pieces exactly when accepted whole.
  const ordpack_test::Decoded at_once = ordpack_test::decode_memory(body.data(), body.size());
  const ordpack_test::Pieces split = in_pieces(false, body, cuts);
  const bool accepted = split.status == 0 && split.consumed == body.size();
  if (accepted != (at_once.result == ordpack_test::DecodeResult::ok)) std::abort();
  if (accepted && split.bytes != at_once.bytes) std::abort();
  return 0;
}
