// Coding whole buffers in memory, through the same stream-based encoder and
// decoder that the programs use. For tests, benchmarks and fuzzers.
#ifndef ORDPACK_MEMORY_CODEC_H
#define ORDPACK_MEMORY_CODEC_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "context_decoder.h"

namespace ordpack {

using Bytes = std::vector<std::uint8_t>;

// A FILE* that writes into memory; bytes() is valid once the writer is done.
class MemoryOutput {
 public:
  MemoryOutput();
  ~MemoryOutput();
  MemoryOutput(const MemoryOutput&) = delete;
  MemoryOutput& operator=(const MemoryOutput&) = delete;
  std::FILE* stream() const { return stream_; }
  Bytes bytes();

 private:
  char* data_ = nullptr;
  std::size_t size_ = 0;
  std::FILE* stream_ = nullptr;
};

// The whole stream that the encoder writes for data[0..size).
Bytes encode_memory(const std::uint8_t* data, std::size_t size);

struct Decoded {
  DecodeResult result;
  Bytes bytes;  // what was written before the decoder stopped
};

Decoded decode_memory(const std::uint8_t* data, std::size_t size);
// The same with the target's division given (context_decoder.h).
Decoded decode_memory(const std::uint8_t* data, std::size_t size, TargetDivision division);

}  // namespace ordpack

#endif  // ORDPACK_MEMORY_CODEC_H
