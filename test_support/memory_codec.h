// Coding whole buffers in memory for tests, benchmarks and fuzzers: through
// the C interface as any program would use it, through the C++ encoder one
// symbol or one block at a time, and through the decoder with a chosen
// division.
#ifndef TEST_SUPPORT_MEMORY_CODEC_H
#define TEST_SUPPORT_MEMORY_CODEC_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "context_decoder.h"

namespace ordpack_test {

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

// The whole stream for data[0..size), from one call of ordpack_encode and
// one of ordpack_encode_end into a buffer of ordpack_compress_bound bytes.
Bytes encode_memory(const std::uint8_t* data, std::size_t size);

// The whole stream from a ContextEncoder writing to a FILE*: symbol by
// symbol through encode when block is 0, else through encode_bytes in
// blocks of that many bytes.
Bytes encode_in_blocks(const std::uint8_t* data, std::size_t size, std::size_t block);

// Coding through the C interface in pieces: every piece of input and every
// output room is next() bytes long (1 or more), so that any split can be
// tried. problem is empty when every call kept its contract: encoding
// calls succeed, ordpack_encode_end's positive results are at least the
// bytes still to come, and every decoding call uses input or room.
struct Pieces {
  Bytes bytes;               // the stream, or the decoded bytes
  int status = 1;            // decoding: the last result (0: ended and accepted)
  std::size_t consumed = 0;  // decoding: the input read
  std::string problem;
};
Pieces encode_in_pieces(const Bytes& data, const std::function<std::size_t()>& next);
// Decodes until the stream ends, is refused, or the input runs out and the
// last call wrote nothing.
Pieces decode_in_pieces(const Bytes& data, const std::function<std::size_t()>& next);

enum class DecodeResult {
  ok,
  corrupt,  // cut short, extended, or not a stream the encoder writes
};

struct Decoded {
  DecodeResult result;
  Bytes bytes;  // what was written before the decoder stopped
};

// Decodes the whole of data, as ordunpack does: bytes after the end of the
// stream make it corrupt.
Decoded decode_memory(const std::uint8_t* data, std::size_t size);
// The same with the decoder's symbol loop given (dispatch.h).
Decoded decode_memory(const std::uint8_t* data, std::size_t size, ordpack::DecodeLoop loop);

}  // namespace ordpack_test

#endif  // TEST_SUPPORT_MEMORY_CODEC_H
