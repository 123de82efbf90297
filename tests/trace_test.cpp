// ordtrace: the trace's bits are the stream, its lines for a known input, its
// sums, the HTML page, and the program's command line.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <sstream>

#include "coder_trace.h"
#include "test_support.h"
#include "trace_page.h"

namespace ordpack_test {
namespace {

using ordpack::CoderObserver;
using ordpack::END_OF_STREAM;
using ordpack::TraceEnd;
using ordpack::TraceStep;

const std::string kOrdtrace = ORDTRACE_BIN;

struct Traced {
  std::vector<TraceStep> steps;
  TraceEnd end;
  std::uint64_t stream_bytes = 0;
};

Traced trace(const Bytes& input) {
  Traced t;
  CoderObserver observer;
  for (const std::uint8_t b : input) t.steps.push_back(observer.step(b));
  t.steps.push_back(observer.step(END_OF_STREAM));
  t.end = observer.finish();
  t.stream_bytes = observer.stream_bytes();
  return t;
}

// '0'/'1' characters, most significant first, into bytes; the length must
// be a whole number of bytes.
Bytes pack(const std::string& bits) {
  EXPECT_EQ(bits.size() % 8, 0u);
  Bytes bytes(bits.size() / 8, 0);
  for (std::size_t i = 0; i < bits.size(); ++i) {
    if (bits[i] == '1') bytes[i / 8] |= static_cast<std::uint8_t>(0x80 >> (i % 8));
  }
  return bytes;
}

// Text, noise, a run, and every byte value once.
Bytes varied() {
  Bytes b = ordpack_samples::pseudo_text(3000, 7);
  const Bytes noise = pseudo_random(3000, 3);
  b.insert(b.end(), noise.begin(), noise.end());
  b.insert(b.end(), 600, 0xFF);
  for (int v = 0; v < 256; ++v) b.push_back(static_cast<std::uint8_t>(v));
  return b;
}

Bytes alternating(std::size_t pairs) {
  Bytes b;
  for (std::size_t i = 0; i < pairs; ++i) b.insert(b.end(), {'a', 'b'});
  return b;
}

struct InputCase {
  const char* name;
  Bytes input;
  // Positions of the lines marked as halving the new context's row.
  std::vector<std::uint64_t> halved_at;
};

const InputCase kInputs[] = {
    {"empty", {}, {}},
    {"abc", bytes_of("abc"), {}},
    // Row 1 (after 0x00) reaches 16384 with the 16127th zero, which is also
    // the new context: the halving is on that byte's line.
    {"zeros_20000", repeat(0, 20000), {16126}},
    // Each row reaches 16384 on the line that codes into it, while the other
    // letter becomes the context; it is halved one line later, when it is
    // the new context. Row 'a' is full after the 16127th 'b' (position
    // 32253) and is rebuilt at 32254; row 'b' then at 32255.
    {"ab_20000", alternating(20000), {32254, 32255}},
    {"varied", varied(), {}},
};

TEST(Trace, BitsOfTheTraceAreTheStream) {
  for (const InputCase& c : kInputs) {
    const Traced t = trace(c.input);
    ASSERT_EQ(t.steps.size(), c.input.size() + 1) << c.name;
    std::string bits;
    for (const TraceStep& s : t.steps) bits += s.bits;
    bits += t.end.bits + t.end.fill;
    const Bytes stream = encode_bytes(c.input);
    EXPECT_EQ(pack(bits), stream) << c.name;
    EXPECT_EQ(t.stream_bytes, stream.size()) << c.name;
    EXPECT_EQ(t.end.bits.size(), 16u + static_cast<std::size_t>(t.end.owed)) << c.name;
    EXPECT_TRUE(t.end.fill.size() >= 1 && t.end.fill.size() <= 8) << c.name;
    EXPECT_EQ(t.end.fill.find('1'), std::string::npos) << c.name;
  }
}

TEST(Trace, LinesFollowTheModel) {
  for (const InputCase& c : kInputs) {
    const Traced t = trace(c.input);
    std::vector<std::uint64_t> halved_at;
    for (std::size_t i = 0; i < t.steps.size(); ++i) {
      const TraceStep& s = t.steps[i];
      EXPECT_EQ(s.position, std::min<std::uint64_t>(i, c.input.size())) << c.name;
      EXPECT_EQ(s.symbol, i < c.input.size() ? c.input[i] : END_OF_STREAM) << c.name;
      EXPECT_EQ(s.context, i == 0 ? 0 : c.input[i - 1]) << c.name << " at " << i;
      // The share is inside the interval, and the owed bits of a line are
      // those left over from the one before.
      EXPECT_TRUE(s.low <= s.narrowed_low && s.narrowed_low <= s.narrowed_high &&
                  s.narrowed_high <= s.high)
          << c.name << " at " << i;
      if (i > 0) {
        EXPECT_EQ(s.pending_before, t.steps[i - 1].pending_after) << c.name;
        EXPECT_EQ(s.low, t.steps[i - 1].low_after) << c.name << " at " << i;
        EXPECT_EQ(s.high, t.steps[i - 1].high_after) << c.name << " at " << i;
      }
      // The bits are the settled ones and the owed ones they paid; what is
      // owed afterwards is what was left plus the new straddles.
      EXPECT_EQ(s.bits.size(), static_cast<std::size_t>(s.settled + s.owed_paid)) << c.name;
      EXPECT_EQ(s.owed_paid, s.settled > 0 ? s.pending_before : 0) << c.name << " at " << i;
      EXPECT_EQ(s.pending_after, s.pending_before - s.owed_paid + s.straddles) << c.name;
      if (s.halved) halved_at.push_back(s.position);
    }
    EXPECT_EQ(halved_at, c.halved_at) << c.name;
  }
  // After the halving of row 1 the zero's count is 16128 / 2 and the other
  // 256 symbols keep their 1 each.
  const Traced zeros = trace(repeat(0, 16200));
  EXPECT_EQ(zeros.steps[16126].total, 16383);
  EXPECT_EQ(zeros.steps[16127].count, 8064);
  EXPECT_EQ(zeros.steps[16127].total, 8320);
}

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
    "pos\tctx\tsym\tcount\ttotal\tcost\tlow\thigh\tnlow\tnhigh\towed\thalved\tbits\n"
    "0\t0x00\t'a'\t1\t257\t8.006\t0000\tFFFF\t609F\t619D\t0\t\t0110000\n"
    "1\t'a'\t'b'\t1\t257\t8.006\t4F80\tCEFF\t801E\t809C\t0\t\t10000000\n"
    "2\t'b'\t'c'\t1\t257\t8.006\t1E00\t9CFF\t4EEC\t4F69\t1\t\t0100111\n"
    "3\t'c'\tEND_OF_STREAM\t1\t257\t8.006\t6C00\tE9FF\tE982\tE9FF\t0\t\t1011010011\n"
    "termination\t0000010000000000\t16 code bits of low 0400, 0 owed after the first\n"
    "fill\t00000000\tzero bits completing the last byte\n"
    "symbols coded\t4\tthe bytes and END_OF_STREAM\n"
    "input bytes\t3\t\n"
    "stream bytes\t7\t56 bits = 32 by the symbols + 16 termination + 8 fill\n"
    "bits per input byte\t18.667\t\n"
    "ideal cost\t32.022\tbits, the sum of the costs\n"
    "coder overhead\t23.978\tbits, 74.88 % above the ideal cost\n"
    "halvings\t0\t\n"
    "order-0 entropy\t1.585\tbits per byte (4.755 bits in all), ignoring context\n";

const char kAbcAligned[] =
    "    pos ctx  sym           count total   cost low  high nlow nhigh owed halved bits\n"
    "      0 0x00 'a'               1   257  8.006 0000 FFFF 609F 619D     0        0110000\n"
    "      1 'a'  'b'               1   257  8.006 4F80 CEFF 801E 809C     0        10000000\n"
    "\n"
    "not shown                       2  symbol lines left out by --limit\n"
    "\n"
    "termination          0000010000000000  16 code bits of low 0400, 0 owed after the first\n"
    "fill                 00000000  zero bits completing the last byte\n"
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

struct TsvTrace {
  std::vector<std::vector<std::string>> rows;  // the symbol lines, split at tabs
  std::map<std::string, std::string> values;   // the rows after them: label -> value
};

TsvTrace parse_tsv(const std::string& text) {
  TsvTrace t;
  std::istringstream lines(text);
  std::string line;
  std::getline(lines, line);  // the header
  while (std::getline(lines, line)) {
    std::vector<std::string> cells;
    std::size_t start = 0;
    for (std::size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1) {
      cells.push_back(line.substr(start, tab - start));
    }
    cells.push_back(line.substr(start));
    if (cells[0].find_first_not_of("0123456789") == std::string::npos) {
      t.rows.push_back(cells);
    } else {
      t.values[cells[0]] = cells.at(1);
    }
  }
  return t;
}

TEST(OrdtraceOutput, SummaryAddsUpAndCoversTheWholeFile) {
  TempDir dir;
  const Bytes input = varied();
  write_file(dir.file("in"), input);
  const Bytes stream = encode_bytes(input);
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
  EXPECT_EQ(pack(bits), stream);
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

// A small checker for the pages: every tag is closed in order (void tags are
// written self-closed), every '&' starts a character reference, and text
// never holds a bare '<' or '>'. Returns what is wrong, or "".
std::string check_well_formed(const std::string& page) {
  std::vector<std::string> open;
  std::size_t i = 0;
  bool saw_html = false;
  while (i < page.size()) {
    if (page[i] == '<') {
      const std::size_t end = page.find('>', i);
      if (end == std::string::npos) return "unterminated tag at " + std::to_string(i);
      const std::string tag = page.substr(i + 1, end - i - 1);
      i = end + 1;
      if (tag[0] == '!') continue;  // the doctype
      if (tag[0] == '/') {
        if (open.empty() || open.back() != tag.substr(1)) return "unbalanced </" + tag + ">";
        open.pop_back();
        continue;
      }
      const std::string name = tag.substr(0, tag.find_first_of(" /"));
      if (name == "html") saw_html = true;
      if (tag.back() != '/') open.push_back(name);
      continue;
    }
    if (page[i] == '>') return "bare > at " + std::to_string(i);
    if (page[i] == '&') {
      const std::size_t semi = page.find(';', i);
      const std::string ref = page.substr(i + 1, semi == std::string::npos ? 0 : semi - i - 1);
      const bool named =
          !ref.empty() && ref.find_first_not_of("abcdefghijklmnopqrstuvwxyz") == std::string::npos;
      const bool numeric =
          ref.size() > 1 && ref[0] == '#' &&
          (ref[1] == 'x' ? ref.size() > 2 && ref.find_first_not_of("0123456789ABCDEFabcdef", 2) ==
                                                 std::string::npos
                         : ref.find_first_not_of("0123456789", 1) == std::string::npos);
      if (!named && !numeric) return "bad reference at " + std::to_string(i);
    }
    ++i;
  }
  if (!saw_html) return "no html element";
  if (!open.empty()) return "unclosed <" + open.back() + ">";
  return "";
}

std::size_t occurrences(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
    ++n;
  }
  return n;
}

std::string page_for(const Bytes& input, const std::string& name = "in") {
  TempDir dir;
  write_file(dir.file(name), input);
  const RunResult r =
      run_program(kOrdtrace, {"--limit", "0", "--html", dir.file("page.html"), dir.file(name)});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  const Bytes page = read_file(dir.file("page.html"));
  return std::string(page.begin(), page.end());
}

TEST(OrdtracePage, ShowsEveryPartOfASmallInputSafely) {
  // Markup, quotes, a tab and a line end, a control byte, valid UTF-8 (é and
  // a direction override), and bytes that are no UTF-8 at all.
  const Bytes input = bytes_of(
      "<b>&amp;\"it's\"\t\n\x01"
      "caf\xC3\xA9 \xE2\x80\xAE \xFF\xC3 end");
  // The file's name is no UTF-8 either, and holds markup and a line end.
  const std::string page = page_for(input, "caf\xC3\xA9 \xFF<x>\n.txt");
  EXPECT_EQ(check_well_formed(page), "");
  EXPECT_NE(page.find("caf\xC3\xA9 &#xFFFD;&lt;x&gt;&#xFFFD;.txt</h1>"), std::string::npos);
  EXPECT_EQ(page.find("<b>"), std::string::npos);
  EXPECT_EQ(page.find("&amp;amp"), std::string::npos) << "each byte has a span of its own";
  for (const char* part : {
           ">&lt;</span>",
           ">&amp;</span>",
           ">&quot;</span>",
           ">&#39;</span>",  // escaped bytes
           "&#x2192;",
           "&#x21B5;\n",  // tab, line end
           "class=\"c7 hex\"",
           ">01</span>",  // a control byte in hex
           ">&#xE9;</span>",
           ">U+202E</span>",  // é; the override by number
           "bad\" title=\"byte 27: 0xFF after &#39; &#39;, count 1 of 258",
           ">C3</span>",      // no UTF-8
           "Bits per byte:",  // the legend
           "<polyline",
           "8 bits per byte",  // the plot
           "<h2>The first narrowings</h2>",
           "<h2>Summary</h2>",
           "<th>input bytes</th><td class=\"v\">33</td>",
       }) {
    EXPECT_NE(page.find(part), std::string::npos) << part;
  }
  // One span per shown glyph (the two bytes of é and the three of the
  // override share one each), and a dozen narrowings.
  EXPECT_EQ(occurrences(page, " title=\"byte "), input.size() - 3);
  EXPECT_EQ(occurrences(page, "<g><title>"), 12u);
  EXPECT_EQ(page.find("left out"), std::string::npos);
}

TEST(OrdtracePage, CutsALargeInputButSummarisesAllOfIt) {
  const std::pair<std::size_t, std::string> cases[] = {
      {0, "The input is empty."},
      {10000, "The first 4096 bytes are shown; 5904 more are left out."},
  };
  for (const auto& [size, message] : cases) {
    const std::string page = page_for(ordpack_samples::pseudo_text(size, 5));
    EXPECT_EQ(check_well_formed(page), "") << size;
    EXPECT_NE(page.find(message), std::string::npos) << size;
    EXPECT_EQ(occurrences(page, " title=\"byte "),
              std::min<std::size_t>(size, ordpack::TracePage::SHOWN_BYTES));
    EXPECT_NE(page.find("<th>input bytes</th><td class=\"v\">" + std::to_string(size) + "<"),
              std::string::npos)
        << size;
    EXPECT_EQ(occurrences(page, "<g><title>"), std::min<std::size_t>(size + 1, 12)) << size;
  }
}

const std::string kUsage = "Usage: " + kOrdtrace + " [--tsv] [--html FILE] [--limit N] from-file\n";

TEST(OrdtraceCli, WrongCommandLinesPrintUsage) {
  TempDir dir;
  write_file(dir.file("in"), bytes_of("abc"));
  const std::string in = dir.file("in");
  const std::vector<std::vector<std::string>> cases = {
      {},
      {in, in},
      {"--bogus", in},
      {"-x", in},
      {in, "--html"},
      {"--html", dir.file("a.html"), "--html", dir.file("b.html"), in},
      {in, "--limit"},
      {"--limit", "-1", in},
      {"--limit", "abc", in},
      {"--limit", "5x", in},
      {"--limit", "", in},
      {"--limit", " 5", in},
      {"--limit", "99999999999999999999999", in},
      {"--limit", "1", "--limit", "2", in},
  };
  for (const auto& args : cases) {
    const RunResult r = run_program(kOrdtrace, args);
    EXPECT_EQ(r.status, 1) << args.size();
    EXPECT_EQ(r.out, kUsage);
    EXPECT_EQ(r.err, "");
  }
  EXPECT_EQ(list_dir(dir.path()), std::vector<std::string>{"in"});

  const RunResult help = run_program(kOrdtrace, {"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out, kUsage);
  EXPECT_EQ(help.err, "");
}

TEST(OrdtraceCli, FailuresNameThePath) {
  TempDir dir;
  write_file(dir.file("in"), bytes_of("abc"));
  const std::string page = dir.file("page.html");
  const std::string cases[][3] = {
      // {source, page, standard error}
      {dir.file("nope"), page, dir.file("nope") + ": No such file or directory\n"},
      {dir.path(), page, dir.path() + ": Is a directory\n"},
      // Reading this process's memory at address 0 fails with EIO.
      {"/proc/self/mem", page, "/proc/self/mem: Input/output error\n"},
      {dir.file("in"), dir.file("no/page.html"),
       dir.file("no/page.html") + ": No such file or directory\n"},
      {dir.file("in"), dir.path(), dir.path() + ": Is a directory\n"},
      {dir.file("in"), dir.file("in"),
       dir.file("in") + ": source and destination are the same file\n"},
  };
  for (const auto& [source, html, message] : cases) {
    const RunResult r = run_program(kOrdtrace, {"--limit", "0", "--html", html, source});
    EXPECT_EQ(r.status, 1) << source;
    EXPECT_EQ(r.err, message);
    EXPECT_EQ(list_dir(dir.path()), std::vector<std::string>{"in"}) << source;
    EXPECT_EQ(read_file(dir.file("in")), bytes_of("abc")) << source;
  }
}

TEST(OrdtraceCli, FailedRunKeepsAnExistingPage) {
  TempDir dir;
  const Bytes old_page = bytes_of("<p>an earlier page</p>");
  write_file(dir.file("page.html"), old_page);
  const RunResult r =
      run_program(kOrdtrace, {"--limit", "0", "--html", dir.file("page.html"), "/proc/self/mem"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "/proc/self/mem: Input/output error\n");
  EXPECT_EQ(read_file(dir.file("page.html")), old_page);
  EXPECT_EQ(list_dir(dir.path()), std::vector<std::string>{"page.html"});
}

TEST(OrdtraceCli, ReadsAPipeAndOptionsAfterTheFile) {
  const Bytes input = repeat('q', 70000);
  const RunResult r = run_program(kOrdtrace, {"/dev/stdin", "--tsv", "--limit", "1"}, input);
  EXPECT_EQ(r.status, 0);
  const TsvTrace t = parse_tsv(r.out);
  EXPECT_EQ(t.rows.size(), 1u);
  EXPECT_EQ(t.values.at("stream bytes"), std::to_string(encode_bytes(input).size()));
  EXPECT_EQ(t.values.at("halvings"), "7");
}

}  // namespace
}  // namespace ordpack_test
