// The C interface of ordpack.h: any split of input and output gives the
// one-call stream and bytes, cut streams never succeed, damage is refused
// for good, bytes after a stream stay unread, misuse is refused, every call
// gives only the codes the header lists for it, and coders interleaved in
// one thread or running in many do not disturb each other.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <fstream>
#include <memory>
#include <random>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "context_decoder.h"
#include "ordpack.h"
#include "test_support.h"

namespace ordpack_test {
namespace {

struct EncoderDeleter {
  void operator()(ordpack_encoder* e) const { ordpack_encoder_free(e); }
};
struct DecoderDeleter {
  void operator()(ordpack_decoder* d) const { ordpack_decoder_free(d); }
};
using Encoder = std::unique_ptr<ordpack_encoder, EncoderDeleter>;
using Decoder = std::unique_ptr<ordpack_decoder, DecoderDeleter>;

Encoder new_encoder() {
  Encoder e(ordpack_encoder_create());
  EXPECT_NE(e, nullptr);
  return e;
}
Decoder new_decoder() {
  Decoder d(ordpack_decoder_create());
  EXPECT_NE(d, nullptr);
  return d;
}

// Sizes of the pieces: 1 byte, or up to `most`, at random.
struct Splitter {
  std::mt19937 rng;
  std::size_t most;
  std::size_t next() { return rng() % 4 == 0 ? 1 : 1 + rng() % most; }
};

// Bytes that a decoder produces from a stream stuck near the middle of the
// code space: encoded again they owe hundreds of bits at a time, more than
// small output rooms hold.
Bytes owing_input() {
  Bytes stuck(200, 0);
  stuck[0] = 0x80;
  auto decoder = std::make_unique<ordpack::ContextDecoder>();
  Bytes out(1 << 16);
  const std::uint8_t* in = stuck.data();
  std::uint8_t* o = out.data();
  ordpack::decode_some(*decoder, in, stuck.data() + stuck.size(), o, out.data() + out.size());
  out.resize(static_cast<std::size_t>(o - out.data()));
  return out;
}

std::vector<std::pair<std::string, Bytes>> inputs() {
  return {
      {"empty", {}},
      {"abc", bytes_of("abc")},
      {"pseudo text", pseudo_text(30000, 3)},
      {"random", pseudo_random(6000, 4)},
      {"20000 zeros", repeat(0, 20000)},
      {"owing", owing_input()},
  };
}

// The C interface in pieces chosen by split (memory_codec.h), every call
// holding to its contract.
Bytes encode_split(const Bytes& input, Splitter split) {
  const Pieces p = encode_in_pieces(input, [&] { return split.next(); });
  EXPECT_EQ(p.problem, "");
  return p.bytes;
}

Pieces decode_split(const Bytes& data, Splitter split) {
  Pieces p = decode_in_pieces(data, [&] { return split.next(); });
  EXPECT_EQ(p.problem, "");
  return p;
}

TEST(CApi, AnySplitGivesTheOneCallStreamAndBytes) {
  for (const auto& [name, input] : inputs()) {
    const Bytes whole = pack(input);
    for (std::size_t most : {std::size_t{1}, std::size_t{3}, std::size_t{64}, std::size_t{5000}}) {
      for (unsigned seed : {1u, 2u}) {
        const Splitter split{std::mt19937(seed), most};
        ASSERT_EQ(encode_split(input, split), whole) << name << " pieces up to " << most;
        Bytes extended = whole;
        extended.insert(extended.end(), {0x00, 0x5A});
        const Pieces back = decode_split(extended, split);
        ASSERT_EQ(back.status, 0) << name << " pieces up to " << most;
        ASSERT_EQ(back.bytes, input) << name;
        EXPECT_EQ(back.consumed, whole.size()) << name << ": bytes after the stream were read";
      }
    }
  }
}

// The whole input in one piece and output rooms in the order of a pattern,
// repeated: small rooms are coded ahead into the encoder's block, large
// ones written straight, and a stream may switch between the two at any
// call.
TEST(CApi, RoomsOfEverySizeInTurnGiveTheOneCallStream) {
  const std::vector<std::pair<std::string, std::vector<std::size_t>>> patterns = {
      {"16 bytes", {16}},
      {"1 byte", {1}},
      {"small and large in turn", {16, 4096}},
      {"about the block's size", {1023, 1024, 1025, 1}},
      {"empty rooms too", {0, 7, 0, 3000}},
  };
  for (const auto& [name, input] : inputs()) {
    const Bytes whole = pack(input);
    for (const auto& [pattern_name, rooms] : patterns) {
      Bytes stream(whole.size() + 8192);
      Encoder e = new_encoder();
      ordpack_in_buffer in = {input.data(), input.size(), 0};
      ordpack_out_buffer out = {stream.data(), 0, 0};
      std::size_t turn = 0;
      const auto next_room = [&] {
        out.size = std::min(out.pos + rooms[turn++ % rooms.size()], stream.size());
      };
      for (int calls = 0; in.pos < in.size && calls < 1000000; ++calls) {
        next_room();
        ASSERT_EQ(ordpack_encode(e.get(), &in, &out), ORDPACK_OK) << name << ", " << pattern_name;
      }
      int more = 1;
      for (int calls = 0; more > 0 && calls < 1000000; ++calls) {
        next_room();
        more = ordpack_encode_end(e.get(), &out);
      }
      ASSERT_EQ(more, 0) << name << ", " << pattern_name;
      stream.resize(out.pos);
      EXPECT_EQ(stream, whole) << name << ", " << pattern_name;
    }
  }
}

TEST(CApi, OneCallEachFillsABufferOfTheBound) {
  for (const auto& [name, input] : inputs()) {
    Bytes stream(ordpack_compress_bound(input.size()));
    Encoder e = new_encoder();
    ordpack_in_buffer in = {input.data(), input.size(), 0};
    ordpack_out_buffer out = {stream.data(), stream.size(), 0};
    ASSERT_EQ(ordpack_encode(e.get(), &in, &out), ORDPACK_OK) << name;
    EXPECT_EQ(in.pos, input.size()) << name;
    ASSERT_EQ(ordpack_encode_end(e.get(), &out), 0) << name;
    stream.resize(out.pos);
    EXPECT_EQ(stream, pack(input)) << name;
  }
  EXPECT_EQ(ordpack_compress_bound(0), 5u);
  EXPECT_EQ(ordpack_compress_bound(SIZE_MAX), SIZE_MAX);
}

// The bound is reached by no input but stays above every stream; bytes
// whose every symbol is a count of 1 in a large total come closest.
TEST(CApi, StreamsStayWithinTheBound) {
  for (const auto& [name, input] : inputs()) {
    EXPECT_LE(pack(input).size(), ordpack_compress_bound(input.size())) << name;
  }
  Bytes rare;  // each byte value once per 257, so every count stays small
  for (int i = 0; i < 100000; ++i) rare.push_back(static_cast<std::uint8_t>((i * 167) % 256));
  EXPECT_LE(pack(rare).size(), ordpack_compress_bound(rare.size()));
}

TEST(CApi, CutStreamsNeverSucceed) {
  for (const Bytes& input : {Bytes{}, bytes_of("abc"), repeat('a', 8), pseudo_random(300, 9)}) {
    const Bytes stream = pack(input);
    for (std::size_t keep = 0; keep < stream.size(); ++keep) {
      const Bytes cut(stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(keep));
      for (std::size_t most : {std::size_t{1}, std::size_t{1000}}) {
        const Pieces r = decode_split(cut, Splitter{std::mt19937(5), most});
        EXPECT_GT(r.status, 0) << hex(stream) << " cut to " << keep;
        EXPECT_EQ(r.consumed, keep);
      }
    }
  }
}

TEST(CApi, DamageIsRefusedForGood) {
  const Bytes input = bytes_of("a stream whose end is damaged");
  const Bytes stream = pack(input);
  struct Case {
    const char* name;
    std::size_t byte;
    std::uint8_t flip;
  };
  // The last byte is fill, the one before it ends the termination. (Damage
  // further up may also make the stream read as cut short.)
  const Case cases[] = {
      {"fill, low bit", stream.size() - 1, 0x01},
      {"fill, high bit", stream.size() - 1, 0x80},
      {"termination", stream.size() - 2, 0x10},
  };
  for (const Case& c : cases) {
    Bytes damaged = stream;
    damaged[c.byte] ^= c.flip;
    Decoder d = new_decoder();
    Bytes out(1000);
    ordpack_in_buffer in = {damaged.data(), damaged.size(), 0};
    ordpack_out_buffer o = {out.data(), out.size(), 0};
    EXPECT_EQ(ordpack_decode(d.get(), &in, &o), ORDPACK_ERROR_CORRUPT) << c.name;
    ordpack_in_buffer again = {stream.data(), stream.size(), 0};
    EXPECT_EQ(ordpack_decode(d.get(), &again, &o), ORDPACK_ERROR_CORRUPT) << c.name;
  }
}

// Where a damaged stream is refused does not depend on how it is fed: one
// call stops just past the byte that showed the damage, where a caller
// feeding one byte at a time is refused, with the same bytes written before.
TEST(CApi, DamageIsFoundAtTheSameByteWhateverTheSplit) {
  std::vector<std::pair<std::string, Bytes>> damaged;
  for (unsigned seed = 1; seed <= 12; ++seed) {
    damaged.push_back({"random " + std::to_string(seed), pseudo_random(1000, seed)});
  }
  const Bytes stream = pack(pseudo_text(2000, 8));
  for (std::size_t byte :
       {std::size_t{0}, stream.size() / 2, stream.size() - 2, stream.size() - 1}) {
    for (std::uint8_t flip : {0x01, 0x80}) {
      Bytes d = stream;
      d[byte] ^= flip;
      damaged.push_back({"flip at " + std::to_string(byte) + "/" + std::to_string(flip), d});
    }
  }
  Bytes nonzero_fill = pack(bytes_of("abc"));
  nonzero_fill.back() |= 0x01;
  damaged.push_back({"fill", nonzero_fill});

  int refused = 0;
  for (const auto& [name, data] : damaged) {
    Bytes out(355 * data.size() + 89);
    Decoder whole = new_decoder();
    ordpack_in_buffer in = {data.data(), data.size(), 0};
    ordpack_out_buffer o = {out.data(), out.size(), 0};
    const int status = ordpack_decode(whole.get(), &in, &o);
    if (status != ORDPACK_ERROR_CORRUPT) continue;  // read as cut short, or valid
    ++refused;
    EXPECT_LE(o.pos, 355 * in.pos + 89) << name;

    Decoder bytewise = new_decoder();
    std::size_t read = 0;
    std::size_t written = 0;
    int last = 1;
    while (last > 0 && read < data.size()) {
      ordpack_in_buffer one = {data.data() + read, 1, 0};
      ordpack_out_buffer room = {out.data() + written, out.size() - written, 0};
      last = ordpack_decode(bytewise.get(), &one, &room);
      read += one.pos;
      written += room.pos;
    }
    EXPECT_EQ(last, ORDPACK_ERROR_CORRUPT) << name;
    EXPECT_EQ(in.pos, read) << name;
    EXPECT_EQ(o.pos, written) << name;
    // Refused for good, and nothing more is read.
    EXPECT_EQ(ordpack_decode(whole.get(), &in, &o), ORDPACK_ERROR_CORRUPT) << name;
    EXPECT_EQ(in.pos, read) << name;
  }
  EXPECT_GE(refused, 10);  // the cases are real tests
}

TEST(CApi, AnEndedStreamReadsNothingMore) {
  const Bytes stream = pack(bytes_of("abc"));
  Bytes data = stream;
  data.insert(data.end(), stream.begin(), stream.end());  // a second stream follows
  Decoder d = new_decoder();
  Bytes out(16);
  ordpack_in_buffer in = {data.data(), data.size(), 0};
  ordpack_out_buffer o = {out.data(), out.size(), 0};
  ASSERT_EQ(ordpack_decode(d.get(), &in, &o), 0);
  EXPECT_EQ(in.pos, stream.size());
  EXPECT_EQ(o.pos, 3u);
  ASSERT_EQ(ordpack_decode(d.get(), &in, &o), 0);
  EXPECT_EQ(in.pos, stream.size());
  EXPECT_EQ(o.pos, 3u);
}

TEST(CApi, MisuseIsAStateError) {
  Encoder e = new_encoder();
  Decoder d = new_decoder();
  std::uint8_t byte = 0x61;
  std::uint8_t room[16];
  ordpack_in_buffer in = {&byte, 1, 0};
  ordpack_out_buffer out = {room, sizeof room, 0};
  ordpack_in_buffer past = {&byte, 1, 2};
  ordpack_out_buffer no_room = {nullptr, 4, 0};
  EXPECT_EQ(ordpack_encode(nullptr, &in, &out), ORDPACK_ERROR_STATE);
  EXPECT_EQ(ordpack_encode(e.get(), nullptr, &out), ORDPACK_ERROR_STATE);
  EXPECT_EQ(ordpack_encode(e.get(), &in, nullptr), ORDPACK_ERROR_STATE);
  EXPECT_EQ(ordpack_encode(e.get(), &past, &out), ORDPACK_ERROR_STATE);
  EXPECT_EQ(ordpack_encode(e.get(), &in, &no_room), ORDPACK_ERROR_STATE);
  EXPECT_EQ(ordpack_encode_end(nullptr, &out), ORDPACK_ERROR_STATE);
  EXPECT_EQ(ordpack_encode_end(e.get(), nullptr), ORDPACK_ERROR_STATE);
  EXPECT_EQ(ordpack_decode(nullptr, &in, &out), ORDPACK_ERROR_STATE);
  EXPECT_EQ(ordpack_decode(d.get(), nullptr, &out), ORDPACK_ERROR_STATE);
  EXPECT_EQ(ordpack_decode(d.get(), &in, nullptr), ORDPACK_ERROR_STATE);
  EXPECT_EQ(ordpack_decode(d.get(), &past, &out), ORDPACK_ERROR_STATE);
  // None of that changed the encoder: it still writes the stream of "a".
  ASSERT_EQ(ordpack_encode(e.get(), &in, &out), ORDPACK_OK);
  ASSERT_EQ(ordpack_encode_end(e.get(), &out), 0);
  EXPECT_EQ(Bytes(room, room + out.pos), pack(bytes_of("a")));
  // After the end, the encoder takes nothing more.
  in.pos = 0;
  EXPECT_EQ(ordpack_encode(e.get(), &in, &out), ORDPACK_ERROR_STATE);
  EXPECT_EQ(ordpack_encode_end(e.get(), &out), ORDPACK_ERROR_STATE);
  ordpack_encoder_free(nullptr);
  ordpack_decoder_free(nullptr);
}

// The codes a function's "Returns:" line in the built ordpack.h lists: the
// names of codes, "0" and "positive".
std::set<std::string> listed_returns(const std::string& function) {
  std::ifstream file(ORDPACK_HEADER);
  std::stringstream text;
  text << file.rdbuf();
  const std::string header = text.str();
  const std::size_t declaration = header.find(" " + function + "(");
  const std::size_t comment = header.rfind("/*", declaration);
  const std::size_t returns = header.find("Returns:", comment);
  if (declaration == std::string::npos || returns == std::string::npos || returns > declaration) {
    ADD_FAILURE() << "ordpack.h has no Returns: line for " << function;
    return {};
  }
  const std::string line = header.substr(returns, header.find('.', returns) - returns);
  std::set<std::string> codes;
  const std::regex code(R"(ORDPACK_OK|ORDPACK_ERROR_[A-Z]+|\b0\b|positive)");
  for (auto m = std::sregex_iterator(line.begin(), line.end(), code); m != std::sregex_iterator();
       ++m) {
    codes.insert(m->str());
  }
  return codes;
}

std::string code_name(int code) {
  switch (code) {
    case ORDPACK_OK:
      return "0";
    case ORDPACK_ERROR_CORRUPT:
      return "ORDPACK_ERROR_CORRUPT";
    case ORDPACK_ERROR_MEMORY:
      return "ORDPACK_ERROR_MEMORY";
    case ORDPACK_ERROR_STATE:
      return "ORDPACK_ERROR_STATE";
    default:
      return code > 0 ? "positive" : "unknown " + std::to_string(code);
  }
}

bool is_listed(int code, const std::set<std::string>& listed) {
  return listed.count(code_name(code)) > 0 ||
         (code == ORDPACK_OK && listed.count("ORDPACK_OK") > 0);
}

enum class Call { encode, encode_end, decode };
enum class Condition {
  null_coder,
  null_in,
  null_out,
  in_past_size,
  out_past_size,
  after_end,
  damaged,
  // encode_end: one call of ordpack_encode had room for 16 bytes, so that
  // coded bytes wait in the encoder, and a first call with room for one
  // byte said how many are still to come; the call is given exactly that
  // room.
  told_room,
  // decode: a rare symbol waits for more bits than the input had, and the
  // decoder holds a whole byte it took in an earlier call; the call is
  // given input but no room.
  no_room_with_a_byte_held
};

// Each call that takes a coder and buffers, under each way a caller can get
// it wrong or reach its end, gives the code the header says, and a refused
// call changes neither position.
TEST(CApi, EveryCallGivesTheCodesItsHeaderLists) {
  struct Case {
    Call call;
    Condition condition;
    int expected;
    const char* name;
  };
  const Case cases[] = {
      {Call::encode, Condition::null_coder, ORDPACK_ERROR_STATE, "encode, NULL coder"},
      {Call::encode, Condition::null_in, ORDPACK_ERROR_STATE, "encode, NULL input"},
      {Call::encode, Condition::null_out, ORDPACK_ERROR_STATE, "encode, NULL output"},
      {Call::encode, Condition::in_past_size, ORDPACK_ERROR_STATE, "encode, input pos > size"},
      {Call::encode, Condition::out_past_size, ORDPACK_ERROR_STATE, "encode, output pos > size"},
      {Call::encode, Condition::after_end, ORDPACK_ERROR_STATE, "encode after the end"},
      // The encoder takes any bytes, a damaged stream among them.
      {Call::encode, Condition::damaged, ORDPACK_OK, "encode of a damaged stream"},
      {Call::encode_end, Condition::null_coder, ORDPACK_ERROR_STATE, "end, NULL coder"},
      {Call::encode_end, Condition::null_out, ORDPACK_ERROR_STATE, "end, NULL output"},
      {Call::encode_end, Condition::out_past_size, ORDPACK_ERROR_STATE, "end, output pos > size"},
      {Call::encode_end, Condition::after_end, ORDPACK_ERROR_STATE, "end after the end"},
      // At least the bytes still to come: that room finishes.
      {Call::encode_end, Condition::told_room, 0, "end in the room it said was to come"},
      {Call::decode, Condition::null_coder, ORDPACK_ERROR_STATE, "decode, NULL coder"},
      {Call::decode, Condition::null_in, ORDPACK_ERROR_STATE, "decode, NULL input"},
      {Call::decode, Condition::null_out, ORDPACK_ERROR_STATE, "decode, NULL output"},
      {Call::decode, Condition::in_past_size, ORDPACK_ERROR_STATE, "decode, input pos > size"},
      {Call::decode, Condition::out_past_size, ORDPACK_ERROR_STATE, "decode, output pos > size"},
      {Call::decode, Condition::after_end, 0, "decode after the end"},
      {Call::decode, Condition::damaged, ORDPACK_ERROR_CORRUPT, "decode of a damaged stream"},
      // Short of room at once, it reads nothing: the byte it holds came from
      // an earlier call and is not this call's to give back.
      {Call::decode, Condition::no_room_with_a_byte_held, 1, "decode, no room, a byte held"},
  };
  const std::set<std::string> listed[] = {listed_returns("ordpack_encode"),
                                          listed_returns("ordpack_encode_end"),
                                          listed_returns("ordpack_decode")};
  const Bytes original = bytes_of("abracadabra");
  const Bytes stream = pack(original);
  Bytes damaged = stream;
  damaged.back() ^= 1;  // a fill bit: every stream ends in at least one
  // The first b after 550 a takes about 10 bits: fed its first 94 bytes one
  // at a time, the decoder has written the a and waits for the b with 8 of
  // them in hand, a whole byte taken by an earlier call.
  Bytes rare = repeat('a', 550);
  rare.insert(rare.end(), {'b', 'b'});
  const Bytes rare_stream = pack(rare);
  const Bytes long_run = repeat('a', 16000);
  for (const Case& c : cases) {
    Encoder e = new_encoder();
    Decoder d = new_decoder();
    const Bytes& source = c.condition == Condition::told_room                  ? long_run
                          : c.condition == Condition::no_room_with_a_byte_held ? rare_stream
                          : c.call == Call::decode && c.condition != Condition::damaged ? stream
                          : c.condition == Condition::damaged                           ? damaged
                                                                                        : original;
    Bytes room(source.size() * 2 + 64);
    ordpack_in_buffer in = {source.data(), source.size(), 0};
    ordpack_out_buffer out = {room.data(), room.size(), 0};
    const auto call = [&](ordpack_encoder* enc, ordpack_decoder* dec, ordpack_in_buffer* i,
                          ordpack_out_buffer* o) {
      switch (c.call) {
        case Call::encode:
          return ordpack_encode(enc, i, o);
        case Call::encode_end:
          return ordpack_encode_end(enc, o);
        case Call::decode:
          break;
      }
      return ordpack_decode(dec, i, o);
    };
    if (c.condition == Condition::after_end) {
      if (c.call == Call::decode) {
        ASSERT_EQ(ordpack_decode(d.get(), &in, &out), 0) << c.name;
      } else {
        ASSERT_EQ(ordpack_encode(e.get(), &in, &out), ORDPACK_OK) << c.name;
        ASSERT_EQ(ordpack_encode_end(e.get(), &out), 0) << c.name;
      }
    }
    if (c.condition == Condition::told_room) {
      out.size = 16;
      ASSERT_EQ(ordpack_encode(e.get(), &in, &out), ORDPACK_OK) << c.name;
      ASSERT_EQ(out.pos, out.size) << c.name;
      out.size = out.pos + 1;
      const int to_come = ordpack_encode_end(e.get(), &out);
      ASSERT_GT(to_come, 0) << c.name;
      out.size = out.pos + static_cast<std::size_t>(to_come);
    }
    if (c.condition == Condition::no_room_with_a_byte_held) {
      Bytes written(rare.size());
      ordpack_out_buffer all = {written.data(), written.size(), 0};
      while (in.pos < 94) {
        ordpack_in_buffer one = {source.data() + in.pos, 1, 0};
        ASSERT_EQ(ordpack_decode(d.get(), &one, &all), 1) << c.name;
        in.pos += one.pos;
      }
      ASSERT_EQ(all.pos, 550u) << c.name;
      out.size = out.pos;
    }
    if (c.condition == Condition::in_past_size) in.pos = in.size + 1;
    if (c.condition == Condition::out_past_size) out.pos = out.size + 1;
    const ordpack_in_buffer in_before = in;
    const ordpack_out_buffer out_before = out;
    const int result = call(c.condition == Condition::null_coder ? nullptr : e.get(),
                            c.condition == Condition::null_coder ? nullptr : d.get(),
                            c.condition == Condition::null_in ? nullptr : &in,
                            c.condition == Condition::null_out ? nullptr : &out);
    EXPECT_EQ(result, c.expected) << c.name;
    EXPECT_TRUE(is_listed(result, listed[static_cast<int>(c.call)]))
        << c.name << ": " << code_name(result) << " is not on the header's Returns: line";
    if (result == ORDPACK_ERROR_STATE || c.condition == Condition::after_end ||
        c.condition == Condition::no_room_with_a_byte_held) {
      EXPECT_EQ(in.pos, in_before.pos) << c.name;
      EXPECT_EQ(out.pos, out_before.pos) << c.name;
    }
    if (c.condition == Condition::damaged && c.call == Call::decode) {
      // Refused for good: again, and reading nothing.
      const std::size_t read = in.pos;
      EXPECT_EQ(call(e.get(), d.get(), &in, &out), ORDPACK_ERROR_CORRUPT) << c.name;
      EXPECT_EQ(in.pos, read) << c.name;
    }
  }
  // The functions without a coder or buffers: their lines name no code.
  for (const char* function :
       {"ordpack_encoder_create", "ordpack_decoder_create", "ordpack_encoder_free",
        "ordpack_decoder_free", "ordpack_compress_bound", "ordpack_error_string",
        "ordpack_version_string"}) {
    EXPECT_EQ(listed_returns(function), std::set<std::string>{}) << function;
  }
}

// A positive return, and ordpack_encode's ORDPACK_OK, tell by the positions
// what the call needs: more input (in->pos == in->size) or more room
// (out->pos == out->size). ordunpack relies on it.
TEST(CApi, PositiveReturnsSayWhetherInputOrRoomIsNeeded) {
  const Bytes original = pseudo_text(3000, 12);
  const Bytes stream = pack(original);
  const std::pair<std::size_t, std::size_t> splits[] = {
      {1, 1}, {1, 64}, {64, 1}, {7, 3}, {4096, 5}};
  for (const auto& [piece, room_size] : splits) {
    const std::string name =
        std::to_string(piece) + " bytes in, " + std::to_string(room_size) + " out";
    Encoder e = new_encoder();
    Bytes room(room_size);
    Bytes written;
    for (std::size_t at = 0; at < original.size(); at += piece) {
      ordpack_in_buffer in = {original.data() + at, std::min(piece, original.size() - at), 0};
      while (in.pos < in.size) {
        ordpack_out_buffer out = {room.data(), room.size(), 0};
        ASSERT_EQ(ordpack_encode(e.get(), &in, &out), ORDPACK_OK) << name;
        ASSERT_TRUE(in.pos == in.size || out.pos == out.size) << name;
        written.insert(written.end(), room.begin(), room.begin() + static_cast<long>(out.pos));
      }
    }
    for (;;) {
      ordpack_out_buffer out = {room.data(), room.size(), 0};
      const int r = ordpack_encode_end(e.get(), &out);
      written.insert(written.end(), room.begin(), room.begin() + static_cast<long>(out.pos));
      if (r == 0) break;
      ASSERT_GT(r, 0) << name;
      ASSERT_EQ(out.pos, out.size) << name;
    }
    ASSERT_EQ(written, stream) << name;

    Decoder d = new_decoder();
    Bytes restored;
    int r = 1;
    for (std::size_t at = 0; at < stream.size() && r > 0; at += piece) {
      ordpack_in_buffer in = {stream.data() + at, std::min(piece, stream.size() - at), 0};
      do {
        ordpack_out_buffer out = {room.data(), room.size(), 0};
        r = ordpack_decode(d.get(), &in, &out);
        restored.insert(restored.end(), room.begin(), room.begin() + static_cast<long>(out.pos));
        if (r > 0) {
          ASSERT_TRUE(in.pos == in.size || out.pos == out.size) << name;
        }
      } while (r > 0 && in.pos < in.size);
      ASSERT_GE(r, 0) << name;
    }
    EXPECT_EQ(r, 0) << name;
    EXPECT_EQ(restored, original) << name;
  }
}

// Once the end has begun, whether or not bits were still waiting for room,
// the encoder takes no more bytes and its stream stays that of the bytes
// given before.
TEST(CApi, NoBytesAfterTheEndHasBegun) {
  for (std::size_t coding_room : {0u, 1u, 64u}) {
    for (std::size_t ending_room : {0u, 1u}) {
      Encoder e = new_encoder();
      const Bytes abc = bytes_of("abc");
      Bytes stream(64);
      std::size_t written = 0;
      ordpack_in_buffer in = {abc.data(), abc.size(), 0};
      ordpack_out_buffer out = {stream.data(), coding_room, 0};
      while (in.pos < in.size) {
        ASSERT_EQ(ordpack_encode(e.get(), &in, &out), ORDPACK_OK);
        if (in.pos < in.size) out.size += 1;  // room enough to take the rest
      }
      written = out.pos;
      ordpack_out_buffer end = {stream.data() + written, ending_room, 0};
      const int first_end = ordpack_encode_end(e.get(), &end);
      ASSERT_GE(first_end, 0);
      written += end.pos;

      const Bytes xyz = bytes_of("XYZ");
      ordpack_in_buffer more = {xyz.data(), xyz.size(), 0};
      ordpack_out_buffer room = {stream.data() + written, stream.size() - written, 0};
      EXPECT_EQ(ordpack_encode(e.get(), &more, &room), ORDPACK_ERROR_STATE)
          << coding_room << "/" << ending_room;
      EXPECT_EQ(more.pos, 0u);
      EXPECT_EQ(room.pos, 0u);

      ASSERT_EQ(ordpack_encode_end(e.get(), &room), 0);
      written += room.pos;
      stream.resize(written);
      EXPECT_EQ(stream, pack(abc)) << coding_room << "/" << ending_room;
    }
  }
}

// Input still to be read and room still to be written must not share
// memory: a call would read what it had just written.
TEST(CApi, OverlappingBuffersAreRefused) {
  Bytes memory(256, 'a');
  struct Case {
    const char* name;
    std::size_t in_first, in_size, out_first, out_size;
    bool refused;
  };
  const Case cases[] = {
      {"the same bytes", 0, 100, 0, 100, true},
      {"output inside the input", 0, 100, 40, 10, true},
      {"input inside the output", 40, 10, 0, 200, true},
      {"one byte in common", 0, 100, 99, 100, true},
      {"side by side", 0, 100, 100, 150, false},
      {"output before the input", 150, 100, 0, 150, false},
      {"empty input", 0, 0, 0, 100, false},
      {"no room", 0, 100, 0, 0, false},
  };
  for (const Case& c : cases) {
    ordpack_in_buffer in = {memory.data() + c.in_first, c.in_size, 0};
    ordpack_out_buffer out = {memory.data() + c.out_first, c.out_size, 0};
    Encoder e = new_encoder();
    EXPECT_EQ(ordpack_encode(e.get(), &in, &out) == ORDPACK_ERROR_STATE, c.refused) << c.name;
    if (c.refused) {
      EXPECT_TRUE(in.pos == 0 && out.pos == 0) << c.name;
    }
    ordpack_in_buffer in2 = {memory.data() + c.in_first, c.in_size, 0};
    ordpack_out_buffer out2 = {memory.data() + c.out_first, c.out_size, 0};
    Decoder d = new_decoder();
    EXPECT_EQ(ordpack_decode(d.get(), &in2, &out2) == ORDPACK_ERROR_STATE, c.refused) << c.name;
  }
  // Only what is still to be read or written counts: the bytes before pos
  // are done with.
  const Bytes abc = bytes_of("abc");
  Bytes buffer(64);
  std::copy(abc.begin(), abc.end(), buffer.begin() + 32);
  ordpack_in_buffer in = {buffer.data() + 32, 3, 3};  // read already
  ordpack_out_buffer out = {buffer.data(), 64, 0};
  Encoder e = new_encoder();
  EXPECT_EQ(ordpack_encode(e.get(), &in, &out), ORDPACK_OK);
}

TEST(CApi, TextsAndVersion) {
  for (int code : {ORDPACK_OK, ORDPACK_ERROR_CORRUPT, ORDPACK_ERROR_MEMORY, ORDPACK_ERROR_STATE}) {
    EXPECT_GT(std::string(ordpack_error_string(code)).size(), 3u) << code;
  }
  EXPECT_STRNE(ordpack_error_string(ORDPACK_ERROR_CORRUPT),
               ordpack_error_string(ORDPACK_ERROR_STATE));
  EXPECT_STREQ(ordpack_error_string(-99), "unknown error");
  EXPECT_STREQ(ordpack_version_string(), ORDPACK_VERSION_STRING);
  EXPECT_EQ(std::string(ORDPACK_VERSION_STRING), std::to_string(ORDPACK_VERSION_MAJOR) + "." +
                                                     std::to_string(ORDPACK_VERSION_MINOR) + "." +
                                                     std::to_string(ORDPACK_VERSION_PATCH));
}

// A run of zero bytes taken as a stream decodes to far more bytes than it
// holds; the output still stays within 355 bytes per byte read, plus 89.
TEST(CApi, DecodingWritesAtMostAFixedMultipleOfWhatItRead) {
  const Bytes zeros(4000, 0);
  Decoder d = new_decoder();
  Bytes out(1 << 20);
  std::size_t read = 0;
  std::size_t written = 0;
  while (read < zeros.size()) {
    ordpack_in_buffer in = {zeros.data() + read, 1, 0};
    ordpack_out_buffer o = {out.data(), out.size(), 0};
    const int status = ordpack_decode(d.get(), &in, &o);
    ASSERT_GT(status, 0);
    read += in.pos;
    written += o.pos;
    ASSERT_LE(written, 355 * read + 89) << "after " << read << " bytes";
    ASSERT_EQ(in.pos, 1u);
  }
  EXPECT_GT(written, 200 * read);  // the case is a real test of the bound
}

// Coders interleaved call by call in one thread each give their own
// stream: two and four at once, encoders and decoders.
TEST(CApi, InterleavedCodersDoNotDisturbEachOther) {
  const std::vector<Bytes> data = {pseudo_text(20000, 1), pseudo_random(20000, 2), repeat(7, 20000),
                                   sentence_text(20000)};
  for (std::size_t count : {std::size_t{2}, std::size_t{4}}) {
    std::vector<Encoder> encoders;
    std::vector<Decoder> decoders;
    std::vector<Bytes> streams(count);
    std::vector<Bytes> back(count);
    for (std::size_t i = 0; i < count; ++i) {
      encoders.push_back(new_encoder());
      decoders.push_back(new_decoder());
    }
    std::uint8_t room[37];
    for (std::size_t at = 0; at < 20000; at += 101) {
      for (std::size_t i = 0; i < count; ++i) {
        ordpack_in_buffer in = {data[i].data() + at, std::min<std::size_t>(101, 20000 - at), 0};
        while (in.pos < in.size) {
          ordpack_out_buffer out = {room, sizeof room, 0};
          ASSERT_EQ(ordpack_encode(encoders[i].get(), &in, &out), ORDPACK_OK);
          streams[i].insert(streams[i].end(), room, room + out.pos);
        }
      }
    }
    for (std::size_t i = 0; i < count; ++i) {
      int more;
      do {
        ordpack_out_buffer out = {room, sizeof room, 0};
        more = ordpack_encode_end(encoders[i].get(), &out);
        streams[i].insert(streams[i].end(), room, room + out.pos);
      } while (more > 0);
      ASSERT_EQ(streams[i], pack(data[i])) << count << " coders, number " << i;
    }
    std::vector<std::size_t> read(count, 0);
    std::vector<int> status(count, 1);
    for (bool busy = true; busy;) {
      busy = false;
      for (std::size_t i = 0; i < count; ++i) {
        if (status[i] <= 0) continue;
        busy = true;
        ordpack_in_buffer in = {streams[i].data() + read[i],
                                std::min<std::size_t>(13, streams[i].size() - read[i]), 0};
        ordpack_out_buffer out = {room, sizeof room, 0};
        status[i] = ordpack_decode(decoders[i].get(), &in, &out);
        read[i] += in.pos;
        back[i].insert(back[i].end(), room, room + out.pos);
      }
    }
    for (std::size_t i = 0; i < count; ++i) {
      EXPECT_EQ(status[i], 0);
      EXPECT_EQ(back[i], data[i]) << count << " coders, number " << i;
    }
  }
}

// Threads coding at once, each in its own pieces, each checked against the
// stream one thread gives. Run under ThreadSanitizer in CI.
TEST(CApi, ThreadsCodingAtOnceGiveTheSingleThreadStreams) {
  constexpr int kThreads = 6;
  std::vector<Bytes> inputs(kThreads);
  std::vector<Bytes> expected(kThreads);
  for (int t = 0; t < kThreads; ++t) {
    inputs[t] = t % 2 == 0 ? pseudo_text(60000, static_cast<unsigned>(t))
                           : pseudo_random(30000, static_cast<unsigned>(t));
    expected[t] = pack(inputs[t]);
  }
  std::vector<Bytes> streams(kThreads);
  std::vector<Pieces> back(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      const Splitter split{std::mt19937(static_cast<unsigned>(t)), 700};
      streams[t] = encode_split(inputs[t], split);
      back[t] = decode_split(streams[t], split);
    });
  }
  for (std::thread& th : threads) th.join();
  for (int t = 0; t < kThreads; ++t) {
    EXPECT_EQ(streams[t], expected[t]) << "thread " << t;
    EXPECT_EQ(back[t].status, 0) << "thread " << t;
    EXPECT_EQ(back[t].bytes, inputs[t]) << "thread " << t;
  }
}

}  // namespace
}  // namespace ordpack_test
