// Fuzz target: any bytes, encoded and decoded again, come back unchanged;
// and the block loop, given the bytes in blocks of a size taken from the
// input, writes the same stream as the encoder fed one byte at a time.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "memory_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const ordpack_test::Bytes stream = ordpack_test::encode_memory(data, size);
  if (stream.empty() || stream.back() != 0) std::abort();
  const ordpack_test::Decoded decoded = ordpack_test::decode_memory(stream.data(), stream.size());
  if (decoded.result != ordpack_test::DecodeResult::ok) std::abort();
  if (decoded.bytes != ordpack_test::Bytes(data, data + size)) std::abort();
  const std::size_t block = size == 0 ? 1 : 1 + data[0] % 64;
  if (ordpack_test::encode_in_blocks(data, size, block) != stream) std::abort();
  if (ordpack_test::encode_in_blocks(data, size, 0) != stream) std::abort();
  return 0;
}
