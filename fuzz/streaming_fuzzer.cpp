// Fuzz target: the C interface in pieces. The first bytes choose how input
// and output are cut (down to one byte each); the rest is the data. Coded in
// those pieces it must give the one-call stream, and that stream decoded in
// those pieces its bytes, with nothing after the stream consumed. The data
// itself, decoded in pieces, must give what decoding it whole gives.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "memory_codec.h"
#include "ordpack.h"

namespace {

// Cut sizes from 1 to 64 bytes, taken in turn from the pattern.
struct Cuts {
  const std::uint8_t* pattern;
  std::size_t length;
  std::size_t next = 0;
  std::size_t take() {
    if (length == 0) return 1;
    return 1 + pattern[next++ % length] % 64;
  }
};

ordpack::Bytes encode_in_pieces(const ordpack::Bytes& data, Cuts cuts) {
  ordpack_encoder* e = ordpack_encoder_create();
  if (e == nullptr) std::abort();
  ordpack::Bytes stream;
  std::uint8_t room[64];
  std::size_t at = 0;
  while (at < data.size()) {
    const std::size_t n = std::min(cuts.take(), data.size() - at);
    ordpack_in_buffer in = {data.data() + at, n, 0};
    while (in.pos < in.size) {
      ordpack_out_buffer out = {room, cuts.take(), 0};
      if (ordpack_encode(e, &in, &out) != ORDPACK_OK) std::abort();
      stream.insert(stream.end(), room, room + out.pos);
    }
    at += n;
  }
  int more;
  do {
    ordpack_out_buffer out = {room, cuts.take(), 0};
    more = ordpack_encode_end(e, &out);
    if (more < 0) std::abort();
    stream.insert(stream.end(), room, room + out.pos);
  } while (more > 0);
  ordpack_in_buffer none = {nullptr, 0, 0};
  ordpack_out_buffer out = {room, sizeof room, 0};
  if (ordpack_encode(e, &none, &out) != ORDPACK_ERROR_STATE) std::abort();
  ordpack_encoder_free(e);
  return stream;
}

// Decodes in pieces; returns the final status, the bytes, and how much of
// the input the decoder consumed.
struct Pieces {
  int status;
  ordpack::Bytes bytes;
  std::size_t consumed;
};

Pieces decode_in_pieces(const ordpack::Bytes& stream, Cuts cuts) {
  ordpack_decoder* d = ordpack_decoder_create();
  if (d == nullptr) std::abort();
  Pieces p{1, {}, 0};
  std::uint8_t room[64];
  // Every call uses some input or room: short of input the decoder takes
  // all it is offered, and room for one byte lets it write one. Once the
  // input is all offered, calls go on while they still write.
  for (;;) {
    const std::size_t n = std::min(cuts.take(), stream.size() - p.consumed);
    ordpack_in_buffer in = {stream.data() + p.consumed, n, 0};
    ordpack_out_buffer out = {room, cuts.take(), 0};
    p.status = ordpack_decode(d, &in, &out);
    p.bytes.insert(p.bytes.end(), room, room + out.pos);
    p.consumed += in.pos;
    if (p.status <= 0 || (n == 0 && out.pos == 0)) break;
    if (n > 0 && in.pos == 0 && out.pos == 0) std::abort();  // no progress
  }
  ordpack_decoder_free(d);
  return p;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::size_t pattern = size == 0 ? 0 : std::min<std::size_t>(1 + data[0] % 16, size - 1);
  const Cuts cuts{data + 1, pattern};
  const ordpack::Bytes body(data + (size == 0 ? 0 : 1 + pattern), data + size);

  const ordpack::Bytes whole = ordpack::encode_memory(body.data(), body.size());
  if (encode_in_pieces(body, cuts) != whole) std::abort();
  ordpack::Bytes extended = whole;
  extended.insert(extended.end(), body.begin(), body.end());
  const Pieces back = decode_in_pieces(extended, cuts);
  if (back.status != 0 || back.bytes != body || back.consumed != whole.size()) std::abort();

  // Arbitrary bytes: accepted in pieces exactly when accepted whole.
  const ordpack::Decoded at_once = ordpack::decode_memory(body.data(), body.size());
  const Pieces split = decode_in_pieces(body, cuts);
  const bool accepted = split.status == 0 && split.consumed == body.size();
  if (accepted != (at_once.result == ordpack::DecodeResult::ok)) std::abort();
  if (accepted && split.bytes != at_once.bytes) std::abort();
  return 0;
}
