// Fuzz target: any bytes, encoded and decoded again, come back unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "memory_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const ordpack::Bytes stream = ordpack::encode_memory(data, size);
  if (stream.empty() || stream.back() != 0) std::abort();
  const ordpack::Decoded decoded = ordpack::decode_memory(stream.data(), stream.size());
  if (decoded.result != ordpack::DecodeResult::ok) std::abort();
  if (decoded.bytes != ordpack::Bytes(data, data + size)) std::abort();
  return 0;
}
