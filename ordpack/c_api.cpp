// The C interface of ordpack.h over ContextEncoder and ContextDecoder.
#include <climits>
#include <cstdint>
#include <cstring>
#include <new>

#include "coder_memory.h"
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

// An output room smaller than this is written through the encoder's block.
// Coding straight into the caller's room, the number of symbols coded at once
// is what fits in the worst case, 16 bits each: a handful for a small room,
// so that each call pays the setup of a run for a few symbols. Coded into
// the block instead, a run is hundreds of symbols, and what does not fit the
// room waits there for the next call. The stream is the same either way.
constexpr std::size_t kBlockBytes = 1024;

struct ordpack_encoder {
  ContextEncoder coder;
  // Bits of the latest group that did not fit the output yet. Bytes are
  // coded only while this is empty.
  OutgoingBits waiting;
  EncoderPhase phase = EncoderPhase::bytes;
  // Stream bytes coded into block and not yet copied out:
  // block[block_begin, block_end). They come before the bits the coder
  // still gathers, and nothing is coded or sent while any are left, so
  // they keep their place in the stream.
  std::size_t block_begin = 0;
  std::size_t block_end = 0;
  std::uint8_t block[kBlockBytes];
};

struct ordpack_decoder {
  ordpack::ContextDecoder coder;
};

// What ordpack(3) says a coder allocates (coder_memory.h).
static_assert((sizeof(ordpack_encoder) + 512) / 1024 == ordpack::ENCODER_KIB,
              "an encoder's size has moved: update ENCODER_KIB in coder_memory.h");
static_assert((sizeof(ordpack_decoder) + 512) / 1024 == ordpack::DECODER_KIB,
              "a decoder's size has moved: update DECODER_KIB in coder_memory.h");

namespace {

// Copies bytes of the block into out as far as the room allows. Returns
// whether the block is empty.
bool copy_block(ordpack_encoder& e, ordpack_out_buffer& out) {
  const std::size_t held = e.block_end - e.block_begin;
  if (held == 0) return true;
  const std::size_t room = out.size - out.pos;
  const std::size_t n = held < room ? held : room;
  std::memcpy(static_cast<std::uint8_t*>(out.dst) + out.pos, e.block + e.block_begin, n);
  out.pos += n;
  e.block_begin += n;
  if (e.block_begin < e.block_end) return false;
  e.block_begin = e.block_end = 0;
  return true;
}

// How many symbols surely fit room bytes of output: n symbols write at most
// 16 n bits plus the owed ones (context_encoder.h), on top of the bits
// already gathered.
std::uint64_t symbols_that_fit(const ContextEncoder& c, std::size_t room) {
  const std::uint64_t room_bits = static_cast<std::uint64_t>(room) * 8;
  const std::uint64_t held =
      static_cast<std::uint64_t>(c.bit_count) + static_cast<std::uint64_t>(c.pending_bits);
  return room_bits > held ? (room_bits - held) / 16 : 0;
}

// Codes n bytes from src with the stream's bytes written from dst on;
// returns the end of what was written.
std::uint8_t* code_run(ContextEncoder& c, const std::uint8_t* src, std::size_t n,
                       std::uint8_t* dst) {
  c.next_out = dst;
  ordpack::encode_bytes(c, src, n);
  std::uint8_t* const end = c.next_out;
  c.next_out = nullptr;
  return end;
}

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
    if (!copy_block(*enc, *out)) return ORDPACK_OK;
    if (!drain(*enc, *out)) return ORDPACK_OK;
    const std::size_t remaining = in->size - in->pos;
    if (remaining == 0) return ORDPACK_OK;
    const std::size_t room = out->size - out->pos;
    const bool into_block = room < kBlockBytes;
    const std::uint64_t fit = symbols_that_fit(c, into_block ? kBlockBytes : room);
    if (fit == 0) {
      // Too little room for the worst case of one symbol (the owed bits
      // alone can fill it): code it into the waiting bits, which leave as
      // the room allows.
      code_waiting(*enc, src[in->pos]);
      in->pos += 1;
      continue;
    }
    const std::size_t n = fit < remaining ? static_cast<std::size_t>(fit) : remaining;
    if (into_block) {
      enc->block_end =
          static_cast<std::size_t>(code_run(c, src + in->pos, n, enc->block) - enc->block);
    } else {
      out->pos = static_cast<std::size_t>(code_run(c, src + in->pos, n, dst + out->pos) - dst);
    }
    in->pos += n;
  }
}

int ordpack_encode_end(ordpack_encoder* enc, ordpack_out_buffer* out) {
  if (enc == nullptr || !valid(out) || enc->phase == EncoderPhase::finished) {
    return ORDPACK_ERROR_STATE;
  }
  if (enc->phase == EncoderPhase::bytes) enc->phase = EncoderPhase::ending;
  for (;;) {
    if (!copy_block(*enc, *out) || !drain(*enc, *out)) break;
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
  // What is still to come, counted generously: the block's bytes, the
  // waiting bits and those gathered, the termination's 16 and the owed ones
  // if it has not begun, and a whole byte of fill.
  const OutgoingBits& w = enc->waiting;
  std::uint64_t bits = static_cast<std::uint64_t>(enc->block_end - enc->block_begin) * 8 +
                       static_cast<std::uint64_t>(enc->coder.bit_count) + (w.has_first ? 1 : 0) +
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
