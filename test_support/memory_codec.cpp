// In-memory coding over POSIX memory streams.
#include "memory_codec.h"

#include <cstdlib>
#include <memory>

#include "context_encoder.h"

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
  MemoryOutput sink;
  {
    auto encoder = std::make_unique<ContextEncoder>();
    encoder->out = sink.stream();
    for (std::size_t i = 0; i < size; ++i) encoder->encode(data[i]);
    encoder->encode(END_OF_STREAM);
  }  // the termination runs here
  return sink.bytes();
}

Decoded decode_memory(const std::uint8_t* data, std::size_t size) {
  return decode_memory(data, size, chosen_target_division());
}

Decoded decode_memory(const std::uint8_t* data, std::size_t size, TargetDivision division) {
  // fmemopen refuses an empty buffer; /dev/null reads as one.
  std::FILE* in = size == 0 ? std::fopen("/dev/null", "rb")
                            : fmemopen(const_cast<std::uint8_t*>(data), size, "rb");
  if (in == nullptr) std::abort();
  MemoryOutput sink;
  Decoded decoded{DecodeResult::corrupt, {}};
  {
    auto decoder = std::make_unique<ContextDecoder>();
    decoder->in = in;
    decoder->out = sink.stream();
    decoded.result = decode_stream(*decoder, division);
  }
  std::fclose(in);
  decoded.bytes = sink.bytes();
  return decoded;
}

}  // namespace ordpack
