// In-memory coding over the C interface, the C++ encoder and the decoder.
#include "memory_codec.h"

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "context_encoder.h"
#include "ordpack.h"

namespace ordpack_test {

// Runs whole buffers through the coder in memory by several routes whose results can be compared.
// Encoding goes through the C interface, in one go or in pieces, or through a ContextEncoder that
// writes to a MemoryOutput; decoding goes through the C interface in pieces or through decode_some
// in a loop. Each function makes its own encoder or decoder, so calls share no state. The
// piecewise functions report a broken contract in problem, while encode_memory aborts on one.
MemoryOutput::MemoryOutput() : stream_(open_memstream(&data_, &size_)) {
  if (stream_ == nullptr) std::abort();  // only when memory is exhausted
}

// The stream is closed first because fclose can still flush into the buffer and move it; the
// buffer itself is the caller's to free.
MemoryOutput::~MemoryOutput() {
  std::fclose(stream_);
  std::free(data_);
}

Bytes MemoryOutput::bytes() {
  // open_memstream brings data_ and size_ up to date only on a flush or close, so the copy below
  // depends on this.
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
  // sink stands outside the block because the encoder's destructor still writes to its stream;
  // bytes() may be taken only after that.
  MemoryOutput sink;
  {
    auto encoder = std::make_unique<ordpack::ContextEncoder>();
    encoder->out = sink.stream();
    if (block == 0) {
      for (std::size_t i = 0; i < size; ++i) encoder->encode(data[i]);
    } else {
      for (std::size_t at = 0; at < size; at += block) {
        // The last block may be short: 10 bytes in blocks of 4 go as 4, 4 and 2.
        ordpack::encode_bytes(*encoder, data + at, std::min(block, size - at));
      }
    }
    encoder->encode(ordpack::END_OF_STREAM);
  }  // the termination runs here
  return sink.bytes();
}

Pieces encode_in_pieces(const Bytes& data, const std::function<std::size_t()>& next) {
  Pieces p;
  ordpack_encoder* e = ordpack_encoder_create();
  if (e == nullptr) std::abort();
  std::uint8_t room[512];
  const auto room_size = [&] { return std::min(next(), sizeof room); };
  std::size_t at = 0;
  while (at < data.size()) {
    ordpack_in_buffer in = {data.data() + at, std::min(next(), data.size() - at), 0};
    while (in.pos < in.size) {
      // Each call gets a fresh room while in keeps its pos, so a piece is offered again until it
      // is used up, however small the rooms are.
      ordpack_out_buffer out = {room, room_size(), 0};
      if (ordpack_encode(e, &in, &out) != ORDPACK_OK) p.problem = "ordpack_encode failed";
      p.bytes.insert(p.bytes.end(), room, room + out.pos);
    }
    at += in.size;
  }
  std::vector<std::pair<std::size_t, int>> promises;  // stream size then, promise
  int more;
  do {
    ordpack_out_buffer out = {room, room_size(), 0};
    more = ordpack_encode_end(e, &out);
    if (more < 0) p.problem = "ordpack_encode_end failed";
    p.bytes.insert(p.bytes.end(), room, room + out.pos);
    if (more > 0) promises.emplace_back(p.bytes.size(), more);
  } while (more > 0);
  // How much was still to come is known only now. A promise of 3 made at 10 bytes holds if the
  // stream ends at 12, since 2 bytes followed.
  for (const auto& [size_then, promise] : promises) {
    if (static_cast<std::size_t>(promise) < p.bytes.size() - size_then) {
      p.problem = "ordpack_encode_end promised too little";
    }
  }
  ordpack_encoder_free(e);
  return p;
}

Pieces decode_in_pieces(const Bytes& data, const std::function<std::size_t()>& next) {
  Pieces p;
  ordpack_decoder* d = ordpack_decoder_create();
  if (d == nullptr) std::abort();
  std::uint8_t room[512];
  for (;;) {
    const std::size_t n = std::min(next(), data.size() - p.consumed);
    ordpack_in_buffer in = {data.data() + p.consumed, n, 0};
    ordpack_out_buffer out = {room, std::min(next(), sizeof room), 0};
    p.status = ordpack_decode(d, &in, &out);
    p.bytes.insert(p.bytes.end(), room, room + out.pos);
    p.consumed += in.pos;
    // Once the input is used up n is 0, and the calls go on as long as they still yield output.
    if (p.status <= 0 || (n == 0 && out.pos == 0)) break;
    // Short of input the decoder takes all it is offered, and room for a
    // byte lets it write one: every call makes progress.
    if (in.pos == 0 && out.pos == 0) {
      p.problem = "a call made no progress";
      break;
    }
  }
  ordpack_decoder_free(d);
  return p;
}

Decoded decode_memory(const std::uint8_t* data, std::size_t size) {
  return decode_memory(data, size, ordpack::chosen_decode_loop());
}

Decoded decode_memory(const std::uint8_t* data, std::size_t size, ordpack::DecodeLoop loop) {
  auto decoder = std::make_unique<ordpack::ContextDecoder>();
  Decoded decoded{DecodeResult::corrupt, {}};
  const std::uint8_t* in = data;
  std::uint8_t block[1 << 12];
  for (;;) {
    // in keeps its place between turns, while out returns to the start of block, whose bytes have
    // been appended by then.
    std::uint8_t* out = block;
    const ordpack::DecodeStatus status =
        decode_some(*decoder, in, data + size, out, block + sizeof block, loop);
    decoded.bytes.insert(decoded.bytes.end(), block, out);
    if (status == ordpack::DecodeStatus::done) {
      // Input left over after the end keeps the result corrupt, though the decoded bytes are still
      // returned.
      if (in == data + size) decoded.result = DecodeResult::ok;
      return decoded;
    }
    if (status == ordpack::DecodeStatus::corrupt) return decoded;
    if (status == ordpack::DecodeStatus::need_input) return decoded;  // truncated
  }
}

}  // namespace ordpack_test
