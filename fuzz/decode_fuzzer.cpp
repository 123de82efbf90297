// Fuzz target: decoding any bytes ends cleanly, and a stream is accepted
// only if it is exactly what the encoder writes for the bytes it decoded to.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "memory_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const ordpack_test::Decoded decoded = ordpack_test::decode_memory(data, size);
  if (decoded.result == ordpack_test::DecodeResult::ok) {
    const ordpack_test::Bytes again =
        ordpack_test::encode_memory(decoded.bytes.data(), decoded.bytes.size());
    if (again != ordpack_test::Bytes(data, data + size)) std::abort();
  }
  return 0;
}
