// ordtrace's text: its lines for a known input, checked by hand, and the
// summary's sums over the whole file.
#include <gtest/gtest.h>

#include "ordtrace_output.h"
#include "test_support.h"

namespace ordpack_test {
namespace {

const std::string kOrdtrace = ORDTRACE_BIN;

// Hand check of abc against the stream 61 00 9E D3 04 00 00. Every symbol is
// new to its context, so each has count 1 of 257: -log2(1/257) = 8.006 bits.
//  'a': range 10000 (hex); high = 65536*98/257 - 1 = 24989 = 619D, low =
//       65536*97/257 = 24735 = 609F. They share 0110000, which is sent; the
//       rest shifts up to low 4F80, high CEFF.
//  'b': range 32640; 4F80 + 32640*98/257 = 801E, 4F80 + 32640*99/257 - 1 =
//       809C. They share 10000000; low 1E00, high 9CFF.
//  'c': range 32512; 4EEC and 4F69 share 0100111, giving 7600 and B4FF,
//       which straddle the middle: expanded to 6C00 and E9FF, one bit owed.
//  END_OF_STREAM: range 32256; 6C00 + 32256*256/257 = E982, high stays E9FF.
//       They share 111010011: the first 1, then the owed 0, then 11010011.
//       low becomes 0400.
//  Termination: the 16 bits of 0400, nothing owed; 48 bits so far, so a
//  whole zero byte fills. All together: 01100001 00000000 10011110 11010011
//  00000100 00000000 00000000 = 61 00 9E D3 04 00 00.
const char kAbcRowsTsv[] =
    "pos\tctx\tsym\tcount\ttotal\tcost\tlow\thigh\tnlow\tnhigh\towed\thalved\tbits"
    "\tcum_low\tcum_high\trange\tlow_after\thigh_after\tpaid\n"
    "0\t0x00\t'a'\t1\t257\t8.006\t0000\tFFFF\t609F\t619D\t0\t\t0110000"
    "\t97\t98\t65536\t4F80\tCEFF\t0\n"
    "1\t'a'\t'b'\t1\t257\t8.006\t4F80\tCEFF\t801E\t809C\t0\t\t10000000"
    "\t98\t99\t32640\t1E00\t9CFF\t0\n"
    "2\t'b'\t'c'\t1\t257\t8.006\t1E00\t9CFF\t4EEC\t4F69\t1\t\t0100111"
    "\t99\t100\t32512\t6C00\tE9FF\t0\n"
    "3\t'c'\tEND_OF_STREAM\t1\t257\t8.006\t6C00\tE9FF\tE982\tE9FF\t0\t\t1011010011"
    "\t256\t257\t32256\t0400\tFFFF\t1\n"
    "# termination\t0000010000000000\t16 code bits of low 0400, 0 owed after the first\n"
    "# fill\t00000000\ta whole zero byte: the termination ended on a byte boundary\n"
    "# symbols coded\t4\tthe bytes and END_OF_STREAM\n"
    "# input bytes\t3\t\n"
    "# stream bytes\t7\t56 bits = 32 by the symbols + 16 termination + 8 fill\n"
    "# bits per input byte\t18.667\t\n"
    "# ideal cost\t32.022\tbits, the sum of the costs\n"
    "# coder overhead\t23.978\tbits, 74.88 % above the ideal cost\n"
    "# halvings\t0\t\n"
    "# order-0 entropy\t1.585\tbits per byte (4.755 bits in all), ignoring context\n";

// The same columns in reading order, the bits last.
const char kAbcAligned[] =
    "    pos ctx  sym           count cum_low cum_high total   cost low  high range nlow nhigh "
    "low_after high_after owed paid halved bits\n"
    "      0 0x00 'a'               1      97       98   257  8.006 0000 FFFF 65536 609F 619D  "
    "4F80      CEFF          0    0        0110000\n"
    "      1 'a'  'b'               1      98       99   257  8.006 4F80 CEFF 32640 801E 809C  "
    "1E00      9CFF          0    0        10000000\n"
    "\n"
    "not shown                       2  symbol lines left out by --limit\n"
    "\n"
    "termination          0000010000000000  16 code bits of low 0400, 0 owed after the first\n"
    "fill                 00000000  a whole zero byte: the termination ended on a byte boundary\n"
    "\n"
    "symbols coded                   4  the bytes and END_OF_STREAM\n"
    "input bytes                     3\n"
    "stream bytes                    7  56 bits = 32 by the symbols + 16 termination + 8 fill\n"
    "bits per input byte        18.667\n"
    "ideal cost                 32.022  bits, the sum of the costs\n"
    "coder overhead             23.978  bits, 74.88 % above the ideal cost\n"
    "halvings                        0\n"
    "order-0 entropy             1.585  bits per byte (4.755 bits in all), ignoring context\n";

TEST(OrdtraceOutput, GoldenTraceOfAbc) {
  TempDir dir;
  write_file(dir.file("abc"), bytes_of("abc"));
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"--tsv", dir.file("abc")}, kAbcRowsTsv},
      {{dir.file("abc"), "--limit", "2"}, kAbcAligned},
  };
  for (const auto& [args, expected] : cases) {
    const RunResult r = run_program(kOrdtrace, args);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, expected);
  }
}

TEST(OrdtraceOutput, SummaryAddsUpAndCoversTheWholeFile) {
  TempDir dir;
  const Bytes input = varied();
  write_file(dir.file("in"), input);
  const Bytes stream = pack(input);
  const TsvTrace full = parse_tsv(run_program(kOrdtrace, {"--tsv", dir.file("in")}).out);
  ASSERT_EQ(full.rows.size(), input.size() + 1);

  // Each printed cost is rounded to 0.0005 at most.
  double cost_sum = 0;
  std::string bits;
  for (const auto& row : full.rows) {
    cost_sum += std::atof(row.at(5).c_str());
    bits += row.at(12);
  }
  const double tolerance = 0.0005 * static_cast<double>(full.rows.size()) + 0.001;
  EXPECT_NEAR(std::atof(full.values.at("ideal cost").c_str()), cost_sum, tolerance);
  // The printed bits, the termination and the fill are the stream itself,
  // and the stream length is what the summary reports.
  bits += full.values.at("termination") + full.values.at("fill");
  EXPECT_EQ(bytes_from_bits(bits), stream);
  EXPECT_EQ(full.values.at("stream bytes"), std::to_string(stream.size()));
  EXPECT_EQ(full.values.at("input bytes"), std::to_string(input.size()));
  const double overhead = 8.0 * static_cast<double>(stream.size()) - cost_sum;
  EXPECT_NEAR(std::atof(full.values.at("coder overhead").c_str()), overhead, tolerance);

  // --limit cuts the lines, not the summary.
  for (const std::size_t limit : {0u, 5u}) {
    const TsvTrace cut = parse_tsv(
        run_program(kOrdtrace, {"--tsv", "--limit", std::to_string(limit), dir.file("in")}).out);
    EXPECT_EQ(cut.rows.size(), limit);
    EXPECT_EQ(cut.values.at("not shown"), std::to_string(input.size() + 1 - limit));
    std::map<std::string, std::string> rest = cut.values;
    rest.erase("not shown");
    EXPECT_EQ(rest, full.values) << limit;
    for (std::size_t i = 0; i < limit; ++i) EXPECT_EQ(cut.rows[i], full.rows[i]);
  }
}

TEST(OrdtraceOutput, Order0EntropyOfTheInput) {
  // Four values, equally often: 2 bits per byte; one value: 0.
  const std::pair<Bytes, std::string> cases[] = {
      {bytes_of("abcdabcdddccbbaa"), "2.000"},
      {repeat('x', 50), "0.000"},
  };
  for (const auto& [input, expected] : cases) {
    TempDir dir;
    write_file(dir.file("in"), input);
    const TsvTrace t = parse_tsv(run_program(kOrdtrace, {"--tsv", dir.file("in")}).out);
    EXPECT_EQ(t.values.at("order-0 entropy"), expected);
  }
}

}  // namespace
}  // namespace ordpack_test
