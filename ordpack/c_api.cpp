// The C interface of ordpack.h over ContextEncoder and ContextDecoder.
#include <climits>
#include <cstdint>
#include <new>

#include "context_decoder.h"
#include "context_encoder.h"
#include "ordpack.h"

namespace {

using ordpack::ContextEncoder;
using ordpack::OutgoingBits;

// Where an encoder stands: coding bytes; ending, where the last byte's bits
// may still be waiting; then sending the end-of-stream symbol's bits, the
// termination and the fill, each a group of outgoing bits; then finished.
// Only the first phase takes bytes: once the end has begun, a byte could no
// longer be placed before END_OF_STREAM.
enum class EncoderPhase { bytes, ending, end_of_stream, termination, fill, finished };

bool valid(const ordpack_in_buffer* in) {
  return in != nullptr && in->pos <= in->size && (in->src != nullptr || in->size == 0);
}
bool valid(const ordpack_out_buffer* out) {
  return out != nullptr && out->pos <= out->size && (out->dst != nullptr || out->size == 0);
}

// Whether the bytes still to be read and the room still to be written share
// memory; then a call would read what it has just written. Compared as
// addresses, since the two need not belong to one object.
bool overlap(const ordpack_in_buffer* in, const ordpack_out_buffer* out) {
  if (in->pos == in->size || out->pos == out->size) return false;
  const auto read_first = reinterpret_cast<std::uintptr_t>(in->src) + in->pos;
  const auto read_end = reinterpret_cast<std::uintptr_t>(in->src) + in->size;
  const auto write_first = reinterpret_cast<std::uintptr_t>(out->dst) + out->pos;
  const auto write_end = reinterpret_cast<std::uintptr_t>(out->dst) + out->size;
  return read_first < write_end && write_first < read_end;
}

}  // namespace

struct ordpack_encoder {
  ContextEncoder coder;
  // Bits of the latest group that did not fit the output yet. Bytes are
  // coded only while this is empty.
  OutgoingBits waiting;
  EncoderPhase phase = EncoderPhase::bytes;
};

struct ordpack_decoder {
  ordpack::ContextDecoder coder;
};

namespace {

// Sends waiting bits into out until none are left or the next bit would
// complete a byte that has no room. Returns whether all were sent.
bool drain(ordpack_encoder& e, ordpack_out_buffer& out) {
  ContextEncoder& c = e.coder;
  std::uint8_t* const dst = static_cast<std::uint8_t*>(out.dst);
  c.next_out = dst + out.pos;
  const bool all = ordpack::send_bits_within(c, e.waiting, dst + out.size);
  out.pos = static_cast<std::size_t>(c.next_out - dst);
  c.next_out = nullptr;
  return all;
}

// Codes one symbol into the waiting bits, to be sent as room allows.
void code_waiting(ordpack_encoder& e, int symbol) {
  ordpack::SymbolCoding what;
  ordpack::code_symbol(e.coder, symbol, what);
  e.waiting = ordpack::bits_of(what);
}

}  // namespace

extern "C" {

ordpack_encoder* ordpack_encoder_create(void) {
  return new (std::nothrow) ordpack_encoder;
}

void ordpack_encoder_free(ordpack_encoder* enc) {
  delete enc;
}

int ordpack_encode(ordpack_encoder* enc, ordpack_in_buffer* in, ordpack_out_buffer* out) {
  if (enc == nullptr || !valid(in) || !valid(out) || overlap(in, out) ||
      enc->phase != EncoderPhase::bytes) {
    return ORDPACK_ERROR_STATE;
  }
  ContextEncoder& c = enc->coder;
  const std::uint8_t* const src = static_cast<const std::uint8_t*>(in->src);
  std::uint8_t* const dst = static_cast<std::uint8_t*>(out->dst);
  for (;;) {
    if (!drain(*enc, *out)) return ORDPACK_OK;
    const std::size_t remaining = in->size - in->pos;
    if (remaining == 0) return ORDPACK_OK;
    // n symbols write at most 16 n bits plus the owed ones (context_encoder.h),
    // on top of the bits already gathered: so many fit the room for sure.
    const std::uint64_t room_bits = (static_cast<std::uint64_t>(out->size - out->pos)) * 8;
    const std::uint64_t held =
        static_cast<std::uint64_t>(c.bit_count) + static_cast<std::uint64_t>(c.pending_bits);
    const std::uint64_t fit = room_bits > held ? (room_bits - held) / 16 : 0;
    if (fit == 0) {
      // Too little room for the worst case of one symbol: code it into the
      // waiting bits, which leave as the room allows.
      code_waiting(*enc, src[in->pos]);
      in->pos += 1;
      continue;
    }
    const std::size_t n = fit < remaining ? static_cast<std::size_t>(fit) : remaining;
    c.next_out = dst + out->pos;
    ordpack::encode_bytes(c, src + in->pos, n);
    out->pos = static_cast<std::size_t>(c.next_out - dst);
    c.next_out = nullptr;
    in->pos += n;
  }
}

int ordpack_encode_end(ordpack_encoder* enc, ordpack_out_buffer* out) {
  if (enc == nullptr || !valid(out) || enc->phase == EncoderPhase::finished) {
    return ORDPACK_ERROR_STATE;
  }
  if (enc->phase == EncoderPhase::bytes) enc->phase = EncoderPhase::ending;
  for (;;) {
    if (!drain(*enc, *out)) break;
    switch (enc->phase) {
      case EncoderPhase::bytes:
      case EncoderPhase::ending:
        code_waiting(*enc, ordpack::END_OF_STREAM);
        enc->phase = EncoderPhase::end_of_stream;
        break;
      case EncoderPhase::end_of_stream:
        enc->waiting = ordpack::take_termination(enc->coder);
        enc->phase = EncoderPhase::termination;
        break;
      case EncoderPhase::termination:
        enc->waiting = ordpack::fill_bits(enc->coder);
        enc->phase = EncoderPhase::fill;
        break;
      case EncoderPhase::fill:
        enc->phase = EncoderPhase::finished;
        return 0;
      case EncoderPhase::finished:
        return ORDPACK_ERROR_STATE;
    }
  }
  // What is still to come, counted generously: the waiting bits and those
  // gathered, the termination's 16 and the owed ones if it has not begun,
  // and a whole byte of fill.
  const OutgoingBits& w = enc->waiting;
  std::uint64_t bits = static_cast<std::uint64_t>(enc->coder.bit_count) + (w.has_first ? 1 : 0) +
                       static_cast<std::uint64_t>(w.owed) +
                       static_cast<std::uint64_t>(w.rest_count) + 8;
  if (enc->phase == EncoderPhase::ending) bits += 16;  // the end-of-stream symbol
  if (enc->phase == EncoderPhase::ending || enc->phase == EncoderPhase::end_of_stream) {
    bits += 16 + static_cast<std::uint64_t>(enc->coder.pending_bits);
  }
  const std::uint64_t bytes = (bits + 7) / 8;
  return bytes > INT_MAX ? INT_MAX : static_cast<int>(bytes);
}

ordpack_decoder* ordpack_decoder_create(void) {
  return new (std::nothrow) ordpack_decoder;
}

void ordpack_decoder_free(ordpack_decoder* dec) {
  delete dec;
}

int ordpack_decode(ordpack_decoder* dec, ordpack_in_buffer* in, ordpack_out_buffer* out) {
  if (dec == nullptr || !valid(in) || !valid(out) || overlap(in, out)) return ORDPACK_ERROR_STATE;
  const std::uint8_t* const src = static_cast<const std::uint8_t*>(in->src);
  std::uint8_t* const dst = static_cast<std::uint8_t*>(out->dst);
  const std::uint8_t* next_in = src + in->pos;
  std::uint8_t* next_out = dst + out->pos;
  const ordpack::DecodeStatus status =
      ordpack::decode_some(dec->coder, next_in, src + in->size, next_out, dst + out->size);
  in->pos = static_cast<std::size_t>(next_in - src);
  out->pos = static_cast<std::size_t>(next_out - dst);
  switch (status) {
    case ordpack::DecodeStatus::done:
      return 0;
    case ordpack::DecodeStatus::corrupt:
      return ORDPACK_ERROR_CORRUPT;
    case ordpack::DecodeStatus::need_input:
    case ordpack::DecodeStatus::need_output:
      break;
  }
  return 1;
}

size_t ordpack_compress_bound(size_t size) {
  // Every symbol, the end-of-stream one included, writes at most 16 bits
  // (context_encoder.h), the termination 16 and the fill at most 8: for n
  // bytes 16 (n + 1) + 16 + 8 bits, which is 2 n + 5 bytes.
  if (size > (SIZE_MAX - 5) / 2) return SIZE_MAX;
  return 2 * size + 5;
}

const char* ordpack_error_string(int code) {
  switch (code) {
    case ORDPACK_OK:
      return "no error";
    case ORDPACK_ERROR_CORRUPT:
      return "corrupt stream";
    case ORDPACK_ERROR_MEMORY:
      return "out of memory";
    case ORDPACK_ERROR_STATE:
      return "invalid call for the coder's state";
    default:
      return code > 0 ? "more input or output room needed" : "unknown error";
  }
}

const char* ordpack_version_string(void) {
  return ORDPACK_VERSION_STRING;
}

}  // extern "C"
