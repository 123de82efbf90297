// ordtrace: the trace's bits are the stream, its lines for a known input, its
// sums, the HTML page, and the program's command line.
#include <gtest/gtest.h>

#include <sys/stat.h>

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
Bytes bytes_from_bits(const std::string& bits) {
  EXPECT_EQ(bits.size() % 8, 0u);
  Bytes bytes(bits.size() / 8, 0);
  for (std::size_t i = 0; i < bits.size(); ++i) {
    if (bits[i] == '1') bytes[i / 8] |= static_cast<std::uint8_t>(0x80 >> (i % 8));
  }
  return bytes;
}

// Text, noise, a run, and every byte value once.
Bytes varied() {
  Bytes b = pseudo_text(3000, 7);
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
    const Bytes stream = pack(c.input);
    EXPECT_EQ(bytes_from_bits(bits), stream) << c.name;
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
        EXPECT_EQ(s.owed_before, t.steps[i - 1].owed_after) << c.name;
        EXPECT_EQ(s.low, t.steps[i - 1].low_after) << c.name << " at " << i;
        EXPECT_EQ(s.high, t.steps[i - 1].high_after) << c.name << " at " << i;
      }
      // The bits are the settled ones and the owed ones they paid; what is
      // owed afterwards is what was left plus the new straddles.
      EXPECT_EQ(s.bits.size(), static_cast<std::size_t>(s.settled + s.owed_paid)) << c.name;
      EXPECT_EQ(s.owed_paid, s.settled > 0 ? s.owed_before : 0) << c.name << " at " << i;
      EXPECT_EQ(s.owed_after, s.owed_before - s.owed_paid + s.straddles) << c.name;
      if (s.halved) halved_at.push_back(s.position);
      // The added columns recompute the share as docs/format.md writes it.
      EXPECT_EQ(s.count, s.cum_high - s.cum_low) << c.name << " at " << i;
      EXPECT_EQ(s.range, s.high - s.low + 1) << c.name << " at " << i;
      EXPECT_EQ(s.narrowed_high, (s.low + s.range * s.cum_high / s.total - 1) & 0xFFFF) << i;
      EXPECT_EQ(s.narrowed_low, (s.low + s.range * s.cum_low / s.total) & 0xFFFF) << i;
      if (s.symbol == END_OF_STREAM) {
        EXPECT_EQ(s.cum_high, s.total) << c.name;
      }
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
    "# fill\t00000000\tzero bits completing the last byte\n"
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
    if (cells[0].rfind("# ", 0) == 0) {
      t.values[cells[0].substr(2)] = cells.at(1);
    } else {
      EXPECT_EQ(cells.size(), ordpack::TRACE_COLUMNS) << line;
      t.rows.push_back(cells);
    }
  }
  return t;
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

// Text between tags with the page's character references undone.
std::string plain_text(const std::string& html) {
  std::string text;
  for (std::size_t i = 0; i < html.size(); ++i) {
    if (html[i] == '<') {
      i = html.find('>', i);
      continue;
    }
    if (html[i] == '&') {
      const std::size_t semi = html.find(';', i);
      const std::string ref = html.substr(i + 1, semi - i - 1);
      const std::map<std::string, std::string> named = {{"amp", "&"}, {"lt", "<"},
                                                        {"gt", ">"},  {"quot", "\""},
                                                        {"#39", "'"}, {"#8211", "\u2013"}};
      text += named.at(ref);
      i = semi;
      continue;
    }
    text += html[i];
  }
  return text;
}

// The cells of the details table's rows, as plain text.
std::vector<std::vector<std::string>> details_rows(const std::string& page) {
  std::vector<std::vector<std::string>> rows;
  const std::size_t table = page.find("<table class=\"details\">");
  if (table == std::string::npos) return rows;
  const std::size_t table_end = page.find("</table>", table);
  for (std::size_t at = page.find("<tr id=\"d", table); at < table_end;
       at = page.find("<tr id=\"d", at + 1)) {
    const std::size_t end = page.find("</tr>", at);
    std::vector<std::string> cells;
    for (std::size_t td = page.find("<td>", at); td < end; td = page.find("<td>", td + 1)) {
      cells.push_back(plain_text(page.substr(td + 4, page.find("</td>", td) - td - 4)));
    }
    rows.push_back(cells);
  }
  return rows;
}

// The values of every name="..." attribute, in page order.
std::vector<std::string> attribute_values(const std::string& page, const std::string& name) {
  std::vector<std::string> values;
  const std::string key = " " + name + "=\"";
  for (std::size_t at = page.find(key); at != std::string::npos; at = page.find(key, at + 1)) {
    const std::size_t start = at + key.size();
    values.push_back(page.substr(start, page.find('"', start) - start));
  }
  return values;
}

// A run of ordtrace on input with --html: the program's result and the page.
struct PageRun {
  RunResult result;
  std::string page;
};

PageRun run_page(const Bytes& input, const std::vector<std::string>& options) {
  TempDir dir;
  write_file(dir.file("in"), input);
  std::vector<std::string> args = options;
  args.insert(args.end(), {"--html", dir.file("page.html"), dir.file("in")});
  PageRun run;
  run.result = run_program(kOrdtrace, args);
  if (exists(dir.file("page.html"))) {
    const Bytes page = read_file(dir.file("page.html"));
    run.page.assign(page.begin(), page.end());
  }
  return run;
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
           "<h2>How the interval narrows</h2>",
           "<strong>cheap: ",
           "<strong>expensive: ",  // the chosen narrowings
           "<h2>Summary</h2>",
           "<th>input bytes</th><td class=\"v\">33</td>",
       }) {
    EXPECT_NE(page.find(part), std::string::npos) << part;
  }
  // One span per shown glyph (the two bytes of é and the three of the
  // override share one each), and every byte in the details.
  EXPECT_EQ(occurrences(page, " title=\"byte "), input.size() - 3);
  EXPECT_EQ(details_rows(page).size(), input.size() + 1);
  EXPECT_EQ(page.find("are shown"), std::string::npos);
}

TEST(OrdtracePage, CutsALargeInputButSummarisesAllOfIt) {
  const std::pair<std::size_t, std::string> cases[] = {
      {0, "The input is empty."},
      {10000, "Bytes 0 to 4,095 are shown, 4,096 of the file's 10,000"},
  };
  for (const auto& [size, message] : cases) {
    const std::string page = page_for(pseudo_text(size, 5));
    EXPECT_EQ(check_well_formed(page), "") << size;
    EXPECT_NE(page.find(message), std::string::npos) << size;
    EXPECT_EQ(occurrences(page, " title=\"byte "),
              std::min<std::size_t>(size, ordpack::PageOptions::DEFAULT_BYTES));
    EXPECT_NE(page.find("<th>input bytes</th><td class=\"v\">" + std::to_string(size) + "<"),
              std::string::npos)
        << size;
    // The window's steps in the details: END_OF_STREAM when it is inside.
    EXPECT_EQ(details_rows(page).size(), size == 0 ? 1u : 4096u) << size;
  }
}

// Text, then bytes that are no text at all: a window in each half.
Bytes text_then_binary() {
  Bytes b = pseudo_text(6000, 11);
  const Bytes noise = pseudo_random(6000, 5);
  b.insert(b.end(), noise.begin(), noise.end());
  return b;
}

const char* const kSections[] = {"primer", "worked", "narrowings", "owing",   "plot",
                                 "bounds", "input",  "counts",     "details", "summary"};

TEST(OrdtracePage, EverySectionIsThereAndEveryLinkLands) {
  const struct {
    const char* name;
    Bytes input;
    std::vector<std::string> options;
  } cases[] = {
      {"empty", {}, {}},
      {"text", pseudo_text(5000, 2), {}},
      {"binary window", text_then_binary(), {"--from", "7000", "--bytes", "300"}},
      {"in a row", varied(), {"--narrowings", "6", "--context", "0xFF"}},
  };
  for (const auto& c : cases) {
    const PageRun run = run_page(c.input, c.options);
    ASSERT_EQ(run.result.status, 0) << c.name << run.result.err;
    EXPECT_EQ(check_well_formed(run.page), "") << c.name;
    for (const char* id : kSections) {
      EXPECT_EQ(occurrences(run.page, std::string("<section id=\"") + id + "\""), 1u)
          << c.name << " " << id;
      EXPECT_EQ(occurrences(run.page, std::string("<li><a href=\"#") + id + "\">"), 1u)
          << c.name << " " << id;
    }
    // Every link, the contents', the bytes' and the details' own, has its
    // target on the page, exactly once.
    std::map<std::string, int> ids;
    for (const std::string& id : attribute_values(run.page, "id")) ++ids[id];
    for (const auto& [id, n] : ids) EXPECT_EQ(n, 1) << c.name << " " << id;
    const std::vector<std::string> links = attribute_values(run.page, "href");
    for (const std::string& link : links) {
      ASSERT_EQ(link[0], '#') << "nothing is fetched: " << link;
      EXPECT_EQ(ids.count(link.substr(1)), 1u) << c.name << " " << link;
    }
    EXPECT_EQ(run.page.find("<script"), std::string::npos);
    EXPECT_EQ(run.page.find("src="), std::string::npos);
  }
}

TEST(OrdtracePage, DetailsRowsAreTheTraceRowsOfTheWindow) {
  const struct {
    const char* name;
    Bytes input;
    std::uint64_t from, bytes;
  } cases[] = {
      {"start", varied(), 0, 4096},
      {"middle", varied(), 3000, 100},
      {"up to the end", varied(), 6800, 4096},
      {"a halving inside", repeat(0, 20000), 16100, 50},
  };
  for (const auto& c : cases) {
    const PageRun run = run_page(
        c.input, {"--tsv", "--from", std::to_string(c.from), "--bytes", std::to_string(c.bytes)});
    ASSERT_EQ(run.result.status, 0) << c.name;
    const TsvTrace trace = parse_tsv(run.result.out);
    const std::size_t end = std::min<std::size_t>(c.from + c.bytes, c.input.size() + 1);
    const std::vector<std::vector<std::string>> rows = details_rows(run.page);
    ASSERT_EQ(rows.size(), end - c.from) << c.name;
    for (std::size_t i = 0; i < rows.size(); ++i) {
      // The trace's original columns (up to the bits), then the interval
      // after the step, which is the next line's low and high.
      const std::vector<std::string>& row = trace.rows[c.from + i];
      const std::vector<std::string> line(row.begin(),
                                          row.begin() + ordpack::TRACE_BITS_COLUMN + 1);
      ASSERT_EQ(rows[i].size(), line.size() + 1) << c.name;
      EXPECT_EQ(std::vector<std::string>(rows[i].begin(), rows[i].end() - 1), line)
          << c.name << " at " << c.from + i;
      EXPECT_EQ(rows[i].back(), row[16] + "\u2013" + row[17]) << c.name;
      if (c.from + i + 1 < trace.rows.size()) {
        const auto& next = trace.rows[c.from + i + 1];
        EXPECT_EQ(rows[i].back(), next[6] + "\u2013" + next[7]) << c.name;
      }
    }
  }
}

TEST(OrdtracePage, CountsChartHoldsTheCounts) {
  // In "abracadabra" 'a' is followed by b, c, d, b and, at the end,
  // END_OF_STREAM; every count starts at 1.
  const PageRun abra = run_page(bytes_of("abracadabra"), {"--context", "a"});
  ASSERT_EQ(abra.result.status, 0) << abra.result.err;
  const std::vector<std::string> symbols = attribute_values(abra.page, "data-symbol");
  const std::vector<std::string> counts = attribute_values(abra.page, "data-count");
  ASSERT_EQ(symbols.size(), 257u);
  ASSERT_EQ(counts.size(), 257u);
  const std::map<int, int> grown = {{'b', 3}, {'c', 2}, {'d', 2}, {END_OF_STREAM, 2}};
  for (int s = 0; s < 257; ++s) {
    EXPECT_EQ(symbols[s], std::to_string(s));
    EXPECT_EQ(counts[s], std::to_string(grown.count(s) != 0 ? grown.at(s) : 1)) << s;
  }
  EXPECT_NE(abra.page.find("total 262 of 16,384"), std::string::npos);
  EXPECT_NE(abra.page.find("halved 0 times"), std::string::npos);

  // At a window's end the row is what the next step in that context
  // finds: the trace's count and total there. The zeros' row was halved
  // once by then.
  const PageRun zeros = run_page(repeat(0, 20000), {"--tsv", "--from", "17000", "--bytes", "100"});
  ASSERT_EQ(zeros.result.status, 0);
  const TsvTrace trace = parse_tsv(zeros.result.out);
  const std::vector<std::string> zero_counts = attribute_values(zeros.page, "data-count");
  ASSERT_EQ(zero_counts.size(), 257u);
  EXPECT_EQ(zero_counts[0], trace.rows[17100][3]);
  long long total = 0;
  for (const std::string& c : zero_counts) total += std::stoll(c);
  EXPECT_EQ(std::to_string(total), trace.rows[17100][4]);
  EXPECT_NE(zeros.page.find("halved 1 time up"), std::string::npos);
  EXPECT_NE(zeros.page.find("The row of context 0x00"), std::string::npos)
      << "the busiest context by default";
}

TEST(OrdtracePage, BinaryWindowIsAHexViewAndTextStaysText) {
  const Bytes input = text_then_binary();
  const struct {
    std::string from;
    bool hex;
  } cases[] = {{"0", false}, {"1000", false}, {"6001", true}, {"9000", true}};
  for (const auto& c : cases) {
    const PageRun run = run_page(input, {"--from", c.from, "--bytes", "200"});
    ASSERT_EQ(run.result.status, 0);
    EXPECT_EQ(run.page.find("<div class=\"hexview\">") != std::string::npos, c.hex) << c.from;
    EXPECT_EQ(run.page.find("<div class=\"text\">") != std::string::npos, !c.hex) << c.from;
    EXPECT_EQ(run.page.find("not valid UTF-8") != std::string::npos, !c.hex) << c.from;
    if (!c.hex) continue;
    // Rows of 16 from a multiple of 16, with their offsets; 6001 starts in
    // the row at 0x1770 (6000) and the window's 200 bytes end in 0x1830.
    const std::uint64_t from = std::stoull(c.from);
    const std::size_t first_row = from / 16 * 16, last_row = (from + 199) / 16 * 16;
    for (std::size_t row = first_row; row <= last_row; row += 16) {
      EXPECT_NE(run.page.find(ordpack::format("<span class=\"off\">%08zX</span>", row)),
                std::string::npos)
          << row;
    }
    EXPECT_EQ(occurrences(run.page, "<span class=\"off\">0000"), (last_row - first_row) / 16 + 1);
    EXPECT_EQ(occurrences(run.page, "\"><span class=\"c"), 200u) << "one cell per byte";
    const Bytes& b = input;
    EXPECT_NE(run.page.find(ordpack::format(">%02X</span></a>", b[from])), std::string::npos);
  }
}

// The narrowings drawn, by position, with what the page says they show.
std::vector<std::pair<std::uint64_t, std::string>> narrowings_of(const std::string& page) {
  std::vector<std::pair<std::uint64_t, std::string>> shown;
  const std::string key = "<figure class=\"step\" id=\"n";
  for (std::size_t at = page.find(key); at != std::string::npos; at = page.find(key, at + 1)) {
    const std::uint64_t position = std::stoull(page.substr(at + key.size()));
    const std::size_t role = page.find("<strong>", at) + 8;
    shown.emplace_back(position, page.substr(role, page.find("</strong>", role) - role));
  }
  return shown;
}

TEST(OrdtracePage, NarrowingsShowTheMechanismOrFollowInARow) {
  // Each chosen step does what the page says, as the trace has it.
  const struct {
    const char* name;
    Bytes input;
    std::vector<std::string> options;
    std::vector<std::string> roles;  // the roles that must be among the chosen
  } cases[] = {
      {"text", pseudo_text(5000, 4), {}, {"cheap", "expensive", "owes", "pays"}},
      {"halving", repeat(0, 20000), {"--from", "16100", "--bytes", "50"}, {"cheap", "halving"}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> options = c.options;
    options.push_back("--tsv");
    const PageRun run = run_page(c.input, options);
    ASSERT_EQ(run.result.status, 0);
    const TsvTrace trace = parse_tsv(run.result.out);
    const std::uint64_t from = c.options.empty() ? 0 : std::stoull(c.options[1]);
    const std::uint64_t to =
        std::min<std::uint64_t>(from + (c.options.empty() ? 4096 : 50), c.input.size() + 1);
    double least = 1e9, most = 0;
    for (std::uint64_t i = from; i < to; ++i) {
      least = std::min(least, std::atof(trace.rows[i][5].c_str()));
      most = std::max(most, std::atof(trace.rows[i][5].c_str()));
    }
    std::map<std::string, int> found;
    for (const auto& [position, role_text] : narrowings_of(run.page)) {
      ASSERT_TRUE(position >= from && position < to) << c.name << " " << position;
      const std::vector<std::string>& row = trace.rows[position];
      const int owed_before = position == 0 ? 0 : std::stoi(trace.rows[position - 1][10]);
      std::istringstream roles(role_text);
      for (std::string role; std::getline(roles, role, ';');) {
        role = role.substr(role.find_first_not_of(' '));
        const std::string name = role.substr(0, role.find(':'));
        ++found[name];
        if (name == "cheap") {
          EXPECT_EQ(std::atof(row[5].c_str()), least) << c.name;
        }
        if (name == "expensive") {
          EXPECT_EQ(std::atof(row[5].c_str()), most) << c.name;
        }
        if (name == "owes") {
          EXPECT_GT(std::stoi(row[10]), 0) << c.name << " " << position;
        }
        if (name == "pays") {
          EXPECT_GT(owed_before, 0) << c.name;
          EXPECT_GT(row[12].size(), static_cast<std::size_t>(owed_before)) << c.name;
        }
        if (name == "halving") {
          EXPECT_EQ(row[11], "halved") << c.name;
        }
      }
    }
    for (const std::string& role : c.roles) EXPECT_EQ(found[role], 1) << c.name << " " << role;
  }

  // --narrowings N: N steps in a row from the window's start, cut by the end.
  const std::pair<std::vector<std::string>, std::vector<std::uint64_t>> in_a_row[] = {
      {{"--narrowings", "5", "--from", "100"}, {100, 101, 102, 103, 104}},
      {{"--narrowings", "3", "--from", "6855"}, {6855, 6856}},
  };
  for (const auto& [options, positions] : in_a_row) {
    const PageRun run = run_page(varied(), options);
    ASSERT_EQ(run.result.status, 0);
    std::vector<std::uint64_t> shown;
    for (const auto& n : narrowings_of(run.page)) shown.push_back(n.first);
    EXPECT_EQ(shown, positions);
  }
}

TEST(OrdtracePage, StaysSmallWhateverTheInputAndWindow) {
  // The worst window: random bytes at large offsets, every byte expensive
  // and its position long. The plot keeps a bounded number of points.
  const Bytes input = pseudo_random(1500000, 9);
  const PageRun run = run_page(input, {"--from", "1400000"});
  ASSERT_EQ(run.result.status, 0);
  EXPECT_LT(run.page.size(), 2000000u);
  EXPECT_EQ(details_rows(run.page).size(), 4096u);
  const std::size_t polyline = run.page.find("<polyline", run.page.find("<section id=\"plot\""));
  const std::string points = attribute_values(run.page.substr(polyline), "points")[0];
  EXPECT_LE(occurrences(points, ","), 2 * ordpack::TracePage::PLOT_POINTS + 1);
  EXPECT_GE(occurrences(points, ","), ordpack::TracePage::PLOT_POINTS);
}

const std::string kUsage = "Usage: " + kOrdtrace + " [OPTION]... from-file\n";

TEST(OrdtraceCli, WrongCommandLinesNameTheArgument) {
  TempDir dir;
  write_file(dir.file("in"), bytes_of("abc"));
  const std::string in = dir.file("in");
  const std::string page = dir.file("a.html");
  const struct {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{}, "missing from-file"},
      {{in, dir.file("two")}, dir.file("two") + ": a second from-file"},
      {{"--bogus", in}, "--bogus: unknown option"},
      {{"--bogus=3", in}, "--bogus=3: unknown option"},
      {{"-x", in}, "-x: unknown option"},
      {{"--tsv=yes", in}, "--tsv: takes no value"},
      {{in, "--html"}, "--html: needs a value"},
      {{"--html", page, "--html", dir.file("b.html"), in}, "--html: given twice"},
      {{in, "--limit"}, "--limit: needs a value"},
      {{"--limit", "-1", in}, "--limit: '-1' is not a decimal number"},
      {{"--limit", "abc", in}, "--limit: 'abc' is not a decimal number"},
      {{"--limit", "5x", in}, "--limit: '5x' is not a decimal number"},
      {{"--limit", "", in}, "--limit: '' is not a decimal number"},
      {{"--limit", " 5", in}, "--limit: ' 5' is not a decimal number"},
      {{"--limit", "99999999999999999999999", in},
       "--limit: '99999999999999999999999' is not a decimal number"},
      {{"--limit", "1", "--limit", "2", in}, "--limit: given twice"},
      {{"--html", page, "--from", "x1", in}, "--from: 'x1' is not a decimal number"},
      {{"--html", page, "--bytes", "0", in}, "--bytes: 0 is out of range (1 to 4096)"},
      {{"--html", page, "--bytes=4097", in}, "--bytes: 4097 is out of range (1 to 4096)"},
      {{"--html", page, "--narrowings", "0", in}, "--narrowings: 0 is out of range (1 to 64)"},
      {{"--html", page, "--narrowings", "65", in}, "--narrowings: 65 is out of range (1 to 64)"},
      {{"--html", page, "--context", "256", in},
       "--context: '256' is not a byte (0 to 255, 0xHH or one character)"},
      {{"--html", page, "--context", "0x1", in},
       "--context: '0x1' is not a byte (0 to 255, 0xHH or one character)"},
      {{"--html", page, "--context", "ab", in},
       "--context: 'ab' is not a byte (0 to 255, 0xHH or one character)"},
      {{"--from", "3", in}, "--from: only with --html"},
      {{"--context", "a", "--tsv", in}, "--context: only with --html"},
  };
  for (const auto& c : cases) {
    const RunResult r = run_program(kOrdtrace, c.args);
    EXPECT_EQ(r.status, 1) << c.message;
    EXPECT_EQ(r.err, c.message + "\n");
    EXPECT_EQ(r.out, kUsage) << c.message;
  }
  EXPECT_EQ(list_dir(dir.path()), std::vector<std::string>{"in"});
}

TEST(OrdtraceCli, HelpListsEveryOptionAndVersionIsTheProjects) {
  const RunResult help = run_program(kOrdtrace, {"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.err, "");
  EXPECT_EQ(help.out.rfind(kUsage, 0), 0u) << help.out;
  // One line each, starting with the option.
  for (const char* option :
       {"--tsv", "--limit N", "--html FILE", "--trace", "--from OFFSET", "--bytes N",
        "--narrowings N", "--context BYTE", "--help", "--version"}) {
    EXPECT_EQ(occurrences(help.out, std::string("\n  ") + option + " "), 1u) << option;
  }
  const RunResult version = run_program(kOrdtrace, {"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, std::string("ordtrace (ordpack) ") + ORDPACK_VERSION + "\n");
  EXPECT_EQ(version.err, "");
}

TEST(OrdtraceCli, ValuesAfterAnEqualsSignAndAbbreviations) {
  TempDir dir;
  write_file(dir.file("in"), bytes_of("abc"));
  const std::string expected =
      run_program(kOrdtrace, {"--tsv", "--limit", "2", dir.file("in")}).out;
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"--tsv", "--limit=2", dir.file("in")},
           {dir.file("in"), "--lim=2", "--ts"},
           {"--limit", "2", "--tsv", "--", dir.file("in")},
       }) {
    const RunResult r = run_program(kOrdtrace, args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, expected);
  }
}

TEST(OrdtraceCli, WithAPageTheTraceIsPrintedOnlyWhenAskedFor) {
  const Bytes input = bytes_of("abc");
  TempDir dir;
  write_file(dir.file("in"), input);
  const std::string plain = run_program(kOrdtrace, {dir.file("in")}).out;
  const std::string tsv = run_program(kOrdtrace, {"--tsv", dir.file("in")}).out;
  const std::string limited = run_program(kOrdtrace, {"--limit", "1", dir.file("in")}).out;
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{}, ""},
      {{"--trace"}, plain},
      {{"--tsv"}, tsv},
      {{"--limit", "1"}, limited},
  };
  for (const auto& [options, expected] : cases) {
    const PageRun run = run_page(input, options);
    EXPECT_EQ(run.result.status, 0);
    EXPECT_EQ(run.result.out, expected) << options.size();
    EXPECT_EQ(run.result.err, "");
    EXPECT_NE(run.page.find("<h2>Summary</h2>"), std::string::npos);
  }
}

TEST(OrdtraceCli, PageHasTheSourcesReadAndWriteBitsOnly) {
  const struct {
    int source_mode;
    int umask;
    int page_mode;
  } cases[] = {
      {0755, 022, 0644},
      {0700, 022, 0600},
      {0666, 027, 0640},
      {0640, 0, 0640},
  };
  for (const auto& c : cases) {
    TempDir dir;
    write_file(dir.file("in"), bytes_of("\x7F"
                                        "ELF"));
    ASSERT_EQ(::chmod(dir.file("in").c_str(), static_cast<mode_t>(c.source_mode)), 0);
    RunOptions options;
    options.umask = c.umask;
    for (const bool replace : {false, true}) {
      const RunResult r =
          run_program(kOrdtrace, {"--html", dir.file("page.html"), dir.file("in")}, options);
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(mode_of(dir.file("page.html")), c.page_mode)
          << std::oct << c.source_mode << " umask " << c.umask << " replace " << replace;
    }
  }
}

TEST(OrdtraceCli, WindowPastTheEndIsRefusedAndKeepsThePage) {
  TempDir dir;
  write_file(dir.file("in"), bytes_of("abc"));
  const Bytes old_page = bytes_of("<p>an earlier page</p>");
  write_file(dir.file("page.html"), old_page);
  for (const char* from : {"3", "1000"}) {
    const RunResult r =
        run_program(kOrdtrace, {"--from", from, "--html", dir.file("page.html"), dir.file("in")});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, std::string("--from: ") + from + " is past the end of the input (3 bytes)\n");
    EXPECT_EQ(read_file(dir.file("page.html")), old_page);
    EXPECT_EQ(list_dir(dir.path()), (std::vector<std::string>{"in", "page.html"}));
  }
  // The last byte starts a window of one byte and END_OF_STREAM.
  const PageRun last = run_page(bytes_of("abc"), {"--from", "2"});
  EXPECT_EQ(last.result.status, 0);
  EXPECT_EQ(details_rows(last.page).size(), 2u);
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
  EXPECT_EQ(t.values.at("stream bytes"), std::to_string(pack(input).size()));
  EXPECT_EQ(t.values.at("halvings"), "7");
}

}  // namespace
}  // namespace ordpack_test
