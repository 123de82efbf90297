// The decoder's trace: its records against the encoder's, its bits against
// the stream, where it ends on refused streams, and ordtrace --decoder.
#include <gtest/gtest.h>

#include <random>
#include <sstream>

#include "coder_trace.h"
#include "decoder_trace.h"
#include "test_support.h"

namespace ordpack_test {
namespace {

using ordpack::CoderObserver;
using ordpack::DecoderEnd;
using ordpack::DecoderObserver;
using ordpack::DecoderStep;
using ordpack::DecoderVerdict;
using ordpack::END_OF_STREAM;
using ordpack::TraceStep;

// Steps a decoder over packed streams and holds its records against the encoder's trace of the
// same input, the bits of the stream and the result of unpack. A helper gathers one run as a list
// of records plus its end, and the tests compare these. Cut, extended and damaged streams are made
// by small edits to good ones, so that for abc the point of refusal can be worked out by hand. The
// last tests run ordtrace with --decoder on files in a temporary directory and check its output,
// messages and exit status.
const std::string kOrdtrace = ORDTRACE_BIN;

// One whole run: a record for each symbol completed, END_OF_STREAM included if its bits were all
// there, and then the verdict with its figures.
struct DecoderRun {
  std::vector<DecoderStep> steps;
  DecoderEnd end;
};

DecoderRun trace_decoder(const Bytes& stream) {
  DecoderRun run;
  // The observer is local, so each record is copied out through the pointer that step() returns
  // before the next call is made.
  DecoderObserver observer(stream.data(), stream.size());
  while (const DecoderStep* s = observer.step()) run.steps.push_back(*s);
  // Read only after step() has returned null, so that it describes the finished run.
  run.end = observer.end();
  return run;
}

std::vector<TraceStep> trace_encoder(const Bytes& input) {
  std::vector<TraceStep> steps;
  CoderObserver observer;
  for (const std::uint8_t b : input) steps.push_back(observer.step(b));
  // The decoder records END_OF_STREAM as a symbol of its own, so the encoder's list needs it too
  // for equal lengths: abc gives four records on both sides.
  steps.push_back(observer.step(END_OF_STREAM));
  observer.finish();
  return steps;
}

std::string bits_of(const Bytes& bytes) {
  std::string bits;
  for (const std::uint8_t b : bytes) {
    // Highest bit first, the order in which the decoder takes them: 0x61 becomes 01100001.
    for (int i = 7; i >= 0; --i) bits += static_cast<char>('0' + ((b >> i) & 1));
  }
  return bits;
}

// The fields the two traces share, for a message.
std::string shared(const DecoderStep& d) {
  // The two overloads must keep the same format and field order, because the tests compare the
  // resulting strings. A mismatch then prints both records in full.
  return ordpack::format(
      "pos %llu ctx %d sym %d count %d total %d low %04X high %04X range %d "
      "cum %d-%d share %04X-%04X after %04X-%04X halved %d",
      static_cast<unsigned long long>(d.position), d.context, d.symbol, d.count, d.total, d.low,
      d.high, d.range, d.cum_low, d.cum_high, d.narrowed_low, d.narrowed_high, d.low_after,
      d.high_after, d.halved);
}
std::string shared(const TraceStep& e) {
  return ordpack::format(
      "pos %llu ctx %d sym %d count %d total %d low %04X high %04X range %d "
      "cum %d-%d share %04X-%04X after %04X-%04X halved %d",
      static_cast<unsigned long long>(e.position), e.context, e.symbol, e.count, e.total, e.low,
      e.high, e.range, e.cum_low, e.cum_high, e.narrowed_low, e.narrowed_high, e.low_after,
      e.high_after, e.halved);
}

TEST(DecoderTrace, SharedFieldsAreTheEncodersAndTheBitsReadAreTheStream) {
  const std::pair<const char*, Bytes> cases[] = {
      {"empty", {}},
      {"abc", bytes_of("abc")},
      {"zeros_20000", repeat(0, 20000)},  // row 1 is halved
      {"ab_20000", alternating(20000)},   // two rows halved, one symbol apart
      {"varied", varied()},
  };
  for (const auto& [name, input] : cases) {
    const Bytes stream = pack(input);
    const std::vector<TraceStep> encoder = trace_encoder(input);
    const DecoderRun decoder = trace_decoder(stream);
    EXPECT_EQ(decoder.end.verdict, DecoderVerdict::accepted) << name << ": " << decoder.end.reason;
    // Has to stop the test on failure, since the loop below indexes both lists with the same i.
    ASSERT_EQ(decoder.steps.size(), encoder.size()) << name;
    // Gathers the bits in reading order: the 16 that fill the code register, then those that each
    // symbol shifts in. For abc that is 16 + 7 + 8 + 8 + 9 = 48, and the 8 fill bits added at the
    // end make the 56 bits of its 7 bytes.
    std::string read = decoder.end.start_bits;
    std::size_t halvings = 0;
    for (std::size_t i = 0; i < encoder.size(); ++i) {
      const DecoderStep& d = decoder.steps[i];
      ASSERT_EQ(shared(d), shared(encoder[i])) << name << " at " << i;
      // The code value lies in the interval, the target in the symbol's counts.
      EXPECT_TRUE(d.low <= d.code && d.code <= d.high) << name << " at " << i;
      EXPECT_TRUE(d.cum_low <= d.target && d.target < d.cum_high) << name << " at " << i;
      // The - 1 keeps the target below total. With the code at the top of the full range, 65536 *
      // 257 / 65536 would be 257, past the last symbol; taking 1 off before dividing gives 256,
      // which is END_OF_STREAM's.
      EXPECT_EQ(d.target, ((d.code - d.low + 1) * d.total - 1) / d.range) << name << " at " << i;
      // One record must take up the code register where the one before left it. The last record
      // has no successor to compare with.
      if (i + 1 < encoder.size()) {
        EXPECT_EQ(d.code_after, decoder.steps[i + 1].code) << name;
      }
      read += d.read;
      halvings += d.halved ? 1 : 0;
    }
    // With zeros_20000, row 1 starts at a total of 257 and is halved when 16127 zeros bring it to
    // 16384. It goes on from 8320, and the remaining 3873 zeros take it only to 12193, so there is
    // no second halving.
    EXPECT_EQ(halvings, std::string(name) == "zeros_20000" ? 1u
                        : std::string(name) == "ab_20000"  ? 2u
                                                           : 0u)
        << name;
    EXPECT_EQ(decoder.end.end_code, decoder.end.end_low) << name;
    // Equality over the whole string shows that no bit was skipped, read twice or left unaccounted
    // for.
    EXPECT_EQ(read + decoder.end.fill, bits_of(stream)) << name;
    EXPECT_EQ(decoder.end.stream_bits, 8 * stream.size()) << name;
  }
}

// Takes its stream by value, so the caller's good stream stays intact for the next case. at()
// throws if the position lies outside it.
Bytes changed(Bytes b, std::size_t at, std::uint8_t value) {
  b.at(at) = value;
  return b;
}
Bytes first(const Bytes& b, std::size_t n) {
  // n must not exceed b.size(), or the end iterator would lie past the data.
  return Bytes(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(n));
}
Bytes with(Bytes b, std::uint8_t extra) {
  b.push_back(extra);
  return b;
}

// How the abc cases come out: 5 bytes are 40 bits, of which the start and three letters take 16 +
// 7 + 8 + 8 = 39, leaving 1 where END_OF_STREAM needs 9. 6 bytes hold exactly the 48 bits up to
// the fill, hence four records. Changing byte 4 from 04 to 05 flips bit 39, counted from 0, the
// first that END_OF_STREAM shifts in, so the letters still decode and only the final register is
// wrong.
TEST(DecoderTrace, RefusedStreamsEndWhereTheDecoderKnowsAndSayWhy) {
  const Bytes abc = pack(bytes_of("abc"));  // 61 00 9E D3 04 00 00
  // The positions and register values in the cases hold for exactly these bytes, so a different
  // stream has to stop the test here.
  ASSERT_EQ(abc, (Bytes{0x61, 0x00, 0x9E, 0xD3, 0x04, 0x00, 0x00}));
  const Bytes text = pack(pseudo_text(2000, 3));
  const struct {
    const char* name;
    Bytes stream;
    DecoderVerdict verdict;
    std::size_t symbols;  // records, END_OF_STREAM included
    std::string reason;
  } cases[] = {
      {"empty",
       {},
       DecoderVerdict::cut,
       0,
       "the stream has 0 bits, fewer than the 16 that the code register starts with"},
      {"one byte", first(abc, 1), DecoderVerdict::cut, 0,
       "the stream has 8 bits, fewer than the 16 that the code register starts with"},
      {"abc to 5 bytes", first(abc, 5), DecoderVerdict::cut, 3,
       "at symbol 3 the decoder finds END_OF_STREAM, whose renormalisation takes 9 bits; the "
       "stream has 1 left"},
      {"abc without its fill", first(abc, 6), DecoderVerdict::cut, 4,
       "the stream ends 0 bits into the fill, which has 8 zero bits after the termination"},
      {"abc and 0x00", with(abc, 0x00), DecoderVerdict::extended, 4,
       "1 byte(s) follow the end of the stream at byte 7"},
      {"abc, termination changed", changed(abc, 4, 0x05), DecoderVerdict::damaged, 4,
       "after END_OF_STREAM the code register holds 0500, not low 0400, which the termination "
       "writes"},
      {"abc, fill not zero", changed(abc, 6, 0x01), DecoderVerdict::damaged, 4,
       "the fill 00000001 after the termination is not all zero bits"},
      {"text cut in half", first(text, text.size() / 2), DecoderVerdict::cut, 0, ""},
      {"text and x", with(text, 'x'), DecoderVerdict::extended, 2001,
       ordpack::format("1 byte(s) follow the end of the stream at byte %zu", text.size())},
  };
  for (const auto& c : cases) {
    const DecoderRun run = trace_decoder(c.stream);
    EXPECT_EQ(run.end.verdict, c.verdict) << c.name;
    // An empty reason, or a symbol count of 0 further down, leaves that comparison out. The text
    // cut in half uses both, as its stopping point is not worked out here.
    if (!c.reason.empty()) {
      EXPECT_EQ(run.end.reason, c.reason) << c.name;
    }
    if (c.symbols != 0) {
      EXPECT_EQ(run.steps.size(), c.symbols) << c.name;
    }
    // What the records restore is what the library's decoder writes before
    // it refuses the stream, and it does refuse it.
    const Decoded library = unpack(c.stream);
    EXPECT_EQ(library.result, DecodeResult::corrupt) << c.name;
    Bytes restored;
    for (const DecoderStep& s : run.steps) {
      // END_OF_STREAM is 256 and not data; cast to a byte it would add a 0x00 to the result.
      if (s.symbol != END_OF_STREAM) restored.push_back(static_cast<std::uint8_t>(s.symbol));
    }
    EXPECT_EQ(restored, library.bytes) << c.name;
  }
}

TEST(DecoderTrace, VerdictAgreesWithTheLibraryOnFlippedBits) {
  const Bytes input = pseudo_text(600, 9);
  const Bytes stream = pack(input);
  // The standard fixes the sequence mt19937 yields for a seed, so a trial number in a failure
  // message always means the same flip.
  std::mt19937 rng(5);
  int accepted = 0;
  for (int trial = 0; trial < 400; ++trial) {
    Bytes damaged = stream;
    // Since C++17 the right side of ^= is evaluated first, so the bit is drawn before the byte
    // position. Splitting this into two statements in the other order would test different flips.
    damaged[rng() % damaged.size()] ^= static_cast<std::uint8_t>(1u << (rng() % 8));
    const DecoderRun run = trace_decoder(damaged);
    const Decoded library = unpack(damaged);
    // Compared as a plain yes or no, because cut, extended and damaged all count as a refusal
    // here.
    ASSERT_EQ(run.end.verdict == DecoderVerdict::accepted, library.result == DecodeResult::ok)
        << trial << ": " << run.end.reason;
    accepted += run.end.verdict == DecoderVerdict::accepted ? 1 : 0;
    Bytes restored;
    for (const DecoderStep& s : run.steps) {
      if (s.symbol != END_OF_STREAM) restored.push_back(static_cast<std::uint8_t>(s.symbol));
    }
    // Compared with the library's bytes and not with input: a flip can change symbols before it is
    // noticed, or form another valid stream.
    ASSERT_EQ(restored, library.bytes) << trial;
  }
  EXPECT_LT(accepted, 40);  // a flip that forms another stream is rare
}

// Hand check of abc's stream 01100001 00000000 10011110 11010011 00000100
// 00000000 00000000: the code register starts with the first 16 bits,
// 6100. 'a' narrows to 609F-619D and shifts 7 times: 804F takes 1001111,
// bits 16 to 22. 'b' shifts 8 times, 'c' 7 times and straddles once (the
// top bit of the code flips with the interval's: E982), END_OF_STREAM 9
// times, leaving the code register equal to low, 0400.
const char kAbcDecoderTsv[] =
    "pos\tctx\tlow\thigh\tcode\trange\ttotal\ttarget\tsym\tcum_low\tcum_high\tcount\tnlow\tnhigh"
    "\tlow_after\thigh_after\tcode_after\thalved\tread\n"
    "0\t0x00\t0000\tFFFF\t6100\t65536\t257\t97\t'a'\t97\t98\t1\t609F\t619D\t4F80\tCEFF\t804F\t"
    "\t1001111\n"
    "1\t'a'\t4F80\tCEFF\t804F\t32640\t257\t98\t'b'\t98\t99\t1\t801E\t809C\t1E00\t9CFF\t4F69\t"
    "\t01101001\n"
    "2\t'b'\t1E00\t9CFF\t4F69\t32512\t257\t99\t'c'\t99\t100\t1\t4EEC\t4F69\t6C00\tE9FF\tE982\t"
    "\t10000010\n"
    "3\t'c'\t6C00\tE9FF\tE982\t32256\t257\t256\tEND_OF_STREAM\t256\t257\t1\tE982\tE9FF\t0400\t"
    "FFFF\t0400\t\t000000000\n"
    "# start\t0110000100000000\tthe first 16 stream bits, the code register's start\n"
    "# end\tcode 0400, low 0400\tafter END_OF_STREAM the two must be equal: low is what the "
    "termination wrote\n"
    "# fill\t00000000\ta whole zero byte: the termination ended on a byte boundary\n"
    "# stream\taccepted\t7 bytes, the whole input\n"
    "# symbols decoded\t4\tEND_OF_STREAM included\n"
    "# stream bits\t56\ttaken by the decoder, the fill included\n"
    "# input bytes\t7\t\n";

// Compares the entire output, so the summary lines after the records are pinned as firmly as the
// records.
TEST(OrdtraceDecoder, GoldenTraceOfAbc) {
  TempDir dir;
  write_file(dir.file("abc.op"), pack(bytes_of("abc")));
  const RunResult r = run_program(kOrdtrace, {"--decoder", "--tsv", dir.file("abc.op")});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, kAbcDecoderTsv);
}

TEST(OrdtraceDecoder, RefusedStreamsEndTheTraceWithTheReasonAndStatus1) {
  const Bytes abc = pack(bytes_of("abc"));
  const struct {
    const char* name;
    Bytes stream;
    std::string last_line;
  } cases[] = {
      {"cut", first(abc, 5),
       "# stream\tcut\tat symbol 3 the decoder finds END_OF_STREAM, whose renormalisation takes "
       "9 bits; the stream has 1 left"},
      {"extended", with(abc, 'x'),
       "# stream\textended\t1 byte(s) follow the end of the stream at byte 7"},
      {"damaged", changed(abc, 4, 0x05),
       "# stream\tdamaged\tafter END_OF_STREAM the code register holds 0500, not low 0400, which "
       "the termination writes"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    write_file(dir.file("s"), c.stream);
    const RunResult r = run_program(kOrdtrace, {"--decoder", "--tsv", dir.file("s")});
    EXPECT_EQ(r.status, 1) << c.name;
    EXPECT_EQ(r.err, dir.file("s") + ": corrupt or truncated stream\n") << c.name;
    // The newlines on both sides make the whole line match, so extra words at either end would
    // fail.
    EXPECT_NE(r.out.find("\n" + c.last_line + "\n"), std::string::npos) << c.name << r.out;
    // ordunpack refuses the same stream with the same words.
    const RunResult unpacked = run_program(ORDUNPACK_BIN, {dir.file("s"), dir.file("out")});
    EXPECT_EQ(unpacked.status, 1) << c.name;
    // The message begins with the path, so both programs must be given the same file for the texts
    // to be equal.
    EXPECT_EQ(unpacked.err, r.err) << c.name;
  }
}

TEST(OrdtraceDecoder, LimitCutsTheLinesAndTheTextTableHasTheSameCells) {
  TempDir dir;
  std::string words;  // no blank in a cell, so the text splits as the TSV does
  while (words.size() < 300) words += "hello_world_";
  // 25 rounds of 12 characters already give 300. Fixing the length here keeps the count of 299
  // below right if the phrase is changed.
  words.resize(300);
  write_file(dir.file("s"), pack(bytes_of(words)));
  const RunResult tsv = run_program(kOrdtrace, {"--decoder", "--tsv", dir.file("s")});
  const RunResult limited = run_program(kOrdtrace, {"--decoder", "--limit", "2", dir.file("s")});
  ASSERT_EQ(tsv.status, 0);
  ASSERT_EQ(limited.status, 0);
  std::istringstream tsv_lines(tsv.out), text_lines(limited.out);
  std::string a, b;
  for (int i = 0; i < 3; ++i) {  // the header and two records
    std::getline(tsv_lines, a);
    std::getline(text_lines, b);
    std::istringstream cells_a(a), cells_b(b);
    std::vector<std::string> split_a, split_b;
    for (std::string cell; std::getline(cells_a, cell, '\t');) {
      // Splitting the text table on blanks loses empty cells, such as halved in a row without a
      // halving, so they are dropped here too.
      if (!cell.empty()) split_a.push_back(cell);
    }
    for (std::string cell; cells_b >> cell;) split_b.push_back(cell);
    EXPECT_EQ(split_a, split_b) << i;
  }
  // 300 bytes and END_OF_STREAM make 301 records; two are shown, which leaves 299.
  EXPECT_NE(limited.out.find("\nnot shown                     299  symbol lines left out by "
                             "--limit\n"),
            std::string::npos)
      << limited.out;
}

}  // namespace
}  // namespace ordpack_test
