// In-memory coding over the C interface, the C++ encoder and the decoder.
#include "memory_codec.h"

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "context_encoder.h"
#include "ordpack.h"

namespace ordpack {

MemoryOutput::MemoryOutput() : stream_(open_memstream(&data_, &size_)) {
  if (stream_ == nullptr) std::abort();  // only when memory is exhausted
}

MemoryOutput::~MemoryOutput() {
  std::fclose(stream_);
  std::free(data_);
}

Bytes MemoryOutput::bytes() {
  std::fflush(stream_);
  return Bytes(data_, data_ + size_);
}

Bytes encode_memory(const std::uint8_t* data, std::size_t size) {
  Bytes stream(ordpack_compress_bound(size));
  ordpack_encoder* encoder = ordpack_encoder_create();
  if (encoder == nullptr) std::abort();
  ordpack_in_buffer in = {data, size, 0};
  ordpack_out_buffer out = {stream.data(), stream.size(), 0};
  // The bound promises that these two calls take everything.
  if (ordpack_encode(encoder, &in, &out) != ORDPACK_OK || in.pos != size) std::abort();
  if (ordpack_encode_end(encoder, &out) != 0) std::abort();
  ordpack_encoder_free(encoder);
  stream.resize(out.pos);
  return stream;
}

Bytes encode_in_blocks(const std::uint8_t* data, std::size_t size, std::size_t block) {
  MemoryOutput sink;
  {
    auto encoder = std::make_unique<ContextEncoder>();
    encoder->out = sink.stream();
    if (block == 0) {
      for (std::size_t i = 0; i < size; ++i) encoder->encode(data[i]);
    } else {
      for (std::size_t at = 0; at < size; at += block) {
        encode_bytes(*encoder, data + at, std::min(block, size - at));
      }
    }
    encoder->encode(END_OF_STREAM);
  }  // the termination runs here
  return sink.bytes();
}

Decoded decode_memory(const std::uint8_t* data, std::size_t size) {
  const RunningSumsForms& sums = chosen_running_sums().function;
  return decode_memory(data, size, sums.loop[static_cast<int>(chosen_target_division().function)]);
}

Decoded decode_memory(const std::uint8_t* data, std::size_t size, DecodeLoop loop) {
  auto decoder = std::make_unique<ContextDecoder>();
  Decoded decoded{DecodeResult::corrupt, {}};
  const std::uint8_t* in = data;
  std::uint8_t block[1 << 12];
  for (;;) {
    std::uint8_t* out = block;
    const DecodeStatus status =
        decode_some(*decoder, in, data + size, out, block + sizeof block, loop);
    decoded.bytes.insert(decoded.bytes.end(), block, out);
    if (status == DecodeStatus::done) {
      if (in == data + size) decoded.result = DecodeResult::ok;
      return decoded;
    }
    if (status == DecodeStatus::corrupt) return decoded;
    if (status == DecodeStatus::need_input) return decoded;  // truncated
  }
}

}  // namespace ordpack
