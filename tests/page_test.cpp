// The page's numbers: the bounds on small inputs worked by hand, and the
// worked steps, whose numbers must be the trace's and the decoder's and
// must give, recomputed, the interval the page shows.
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <set>

#include "decoder_trace.h"
#include "ordtrace_output.h"
#include "page_bounds.h"
#include "page_figures.h"
#include "sample_data.h"
#include "test_support.h"

namespace ordpack_test {
namespace {

const std::string kOrdtrace = ORDTRACE_BIN;

TEST(PageBounds, EntropiesAndHuffmanLengthsOfHandWorkedInputs) {
  // Bits for the whole input. "aaaabbc": the counts 4, 2, 1 give
  // 4 log2(7/4) + 2 log2(7/2) + log2(7) bits and Huffman lengths 1, 2, 2;
  // after 'a' come a, a, a, b (3 log2(4/3) + 2 bits; lengths 1, 1, 1, 1
  // as a 2-symbol code); after 'b' come b, c (2 bits); the first 'a'
  // follows the imagined 0x00 alone (0 bits, but 1 Huffman bit).
  const struct {
    const char* input;
    double order0, order1;
    std::uint64_t huffman0, huffman1;
  } cases[] = {
      {"", 0, 0, 0, 0},
      {"aab", 2.7548875, 2, 3, 3},
      {"aaaabbc", 9.6514844, 5.2451125, 10, 7},
      {"abcd", 8, 0, 8, 4},
      // A single symbol still costs every Huffman code one bit per byte.
      {"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", 0, 0, 40, 40},
  };
  for (const auto& c : cases) {
    ordpack::PairCounts pairs;
    int context = 0;
    for (const char* p = c.input; *p != '\0'; ++p) {
      pairs.add(context, static_cast<unsigned char>(*p));
      context = static_cast<unsigned char>(*p);
    }
    const ordpack::Bounds b = ordpack::bounds_of(pairs);
    EXPECT_EQ(b.bytes, std::string(c.input).size()) << c.input;
    EXPECT_NEAR(b.order0, c.order0, 1e-6) << c.input;
    EXPECT_NEAR(b.order1, c.order1, 1e-6) << c.input;
    EXPECT_EQ(b.huffman0, c.huffman0) << c.input;
    EXPECT_EQ(b.huffman1, c.huffman1) << c.input;
  }
  // Lengths 3, 3, 2, 1 for 1, 1, 2, 4.
  EXPECT_EQ(ordpack::huffman_bits({1, 0, 1, 2, 4}), 14u);
}

TEST(PageBounds, OverheadPartsAddUpToWhatWasWrittenAboveTheIdeal) {
  ordpack::CodedSize c;
  c.written = 96;
  c.ideal = 70.25;
  c.symbol_bits = 73;
  c.final_range = 16384 * 3;  // holds log2(4/3) bits
  c.termination = 16;
  c.fill = 7;
  EXPECT_NEAR(c.termination_cost(), 16 - std::log2(4.0 / 3), 1e-9);
  EXPECT_NEAR(c.rounding(), 73 + std::log2(4.0 / 3) - 70.25, 1e-9);
  EXPECT_NEAR(c.termination_cost() + static_cast<double>(c.fill) + c.rounding(), 96 - 70.25, 1e-9);
}

long hex_value(const std::string& h) {
  return std::stol(h, nullptr, 16);
}

// One worked step as the page writes it, read back from its visible text.
struct WorkedNumbers {
  long low, high, range, cum_low, cum_high, total;
  long nlow_quotient, nlow, nhigh_quotient, nhigh;
  std::string nlow_hex, nhigh_hex, settled;
  long code = -1, target = -1;
  std::string read;
  std::string code_after;
};

WorkedNumbers read_worked(const std::string& text) {
  WorkedNumbers w{};
  std::smatch m;
  const auto find = [&](const std::string& pattern) {
    const bool found = std::regex_search(text, m, std::regex(pattern));
    EXPECT_TRUE(found) << pattern << "\nin\n" << text;
    return found;
  };
  if (find("cum_low = (\\d+), cum_high = (\\d+), total = (\\d+)\\.")) {
    w.cum_low = std::stol(m[1]);
    w.cum_high = std::stol(m[2]);
    w.total = std::stol(m[3]);
  }
  if (find("range = high \u2212 low \\+ 1\\s+= (\\d+) \u2212 (\\d+) \\+ 1 = (\\d+)")) {
    w.high = std::stol(m[1]);
    w.low = std::stol(m[2]);
    w.range = std::stol(m[3]);
  }
  // "= low + floor(range × cum / total) = low + q = HEX (dec)", for each end.
  const std::string mul = "(\\d+) \u00D7 (\\d+) / (\\d+)";
  if (find("nlow  = low .*\\n +\\= (\\d+) \\+ \u230A" + mul +
           "\u230B\\s+= (\\d+) \\+ (\\d+) = ([0-9A-F]{4}) \\((\\d+)\\)")) {
    EXPECT_EQ(std::stol(m[1]), w.low);
    EXPECT_EQ(std::stol(m[2]), w.range);
    EXPECT_EQ(std::stol(m[3]), w.cum_low);
    EXPECT_EQ(std::stol(m[4]), w.total);
    w.nlow_quotient = std::stol(m[6]);
    w.nlow_hex = m[7];
    w.nlow = std::stol(m[8]);
  }
  if (find("nhigh = low .*\\n +\\= (\\d+) \\+ \u230A" + mul +
           "\u230B \u2212 1\\s+= (\\d+) \\+ (\\d+) \u2212 1 = ([0-9A-F]{4}) \\((\\d+)\\)")) {
    EXPECT_EQ(std::stol(m[3]), w.cum_high);
    w.nhigh_quotient = std::stol(m[6]);
    w.nhigh_hex = m[7];
    w.nhigh = std::stol(m[8]);
  }
  if (std::regex_search(text, m, std::regex("settled and sent: ([01]+)\\."))) w.settled = m[1];
  if (find("code   = [0-9A-F]{4} \\((\\d+)\\)")) w.code = std::stol(m[1]);
  if (find("\u2212 1\\) / \\d+\u230B\\s+= (\\d+)")) w.target = std::stol(m[1]);
  if (std::regex_search(text, m, std::regex("reading the stream bits ([01]+) into"))) w.read = m[1];
  if (std::regex_search(text, m, std::regex("code value, which becomes ([0-9A-F]{4})\\."))) {
    w.code_after = m[1];
  }
  return w;
}

struct PageAndTraces {
  std::string page;
  std::vector<std::vector<std::string>> encoder, decoder;
};

PageAndTraces page_and_traces(const Bytes& input, const std::vector<std::string>& options) {
  TempDir dir;
  write_file(dir.file("in"), input);
  write_file(dir.file("stream"), pack(input));
  std::vector<std::string> args = options;
  args.insert(args.end(), {"--tsv", "--html", dir.file("page.html"), dir.file("in")});
  PageAndTraces r;
  const RunResult run = run_program(kOrdtrace, args);
  EXPECT_EQ(run.status, 0) << run.err;
  r.encoder = parse_tsv(run.out).rows;
  const RunResult decoded = run_program(kOrdtrace, {"--decoder", "--tsv", dir.file("stream")});
  EXPECT_EQ(decoded.status, 0) << decoded.err;
  r.decoder = parse_tsv(decoded.out).rows;
  const Bytes page = read_file(dir.file("page.html"));
  r.page.assign(page.begin(), page.end());
  return r;
}

TEST(OrdtracePageWorked, StepsOfEachKindAreTheTracesAndTheirFormulasRecompute) {
  // Inputs of at most 64 bytes from byte 0, and windows later in a file,
  // one of them over a halving.
  const struct {
    const char* name;
    Bytes input;
    std::uint64_t from;
  } cases[] = {
      {"sentence", bytes_of("abracadabra abracadabra"), 0},
      {"one byte", bytes_of("x"), 0},
      {"64 bytes", pseudo_text(64, 3), 0},
      {"zeros owing", repeat(0, 64), 0},
      {"later window", pseudo_text(3000, 8), 2000},
      {"a halving", repeat(0, 20000), 16100},
  };
  for (const auto& c : cases) {
    const PageAndTraces r =
        page_and_traces(c.input, {"--from", std::to_string(c.from), "--bytes", "64"});
    // The window's first step and the first of each kind, from the trace:
    // a pair seen before, an expansion (owed after more than owed before
    // less paid), a payment, a halving.
    std::set<std::uint64_t> expected = {c.from};
    std::uint64_t cheap = ~0ull, owes = ~0ull, pays = ~0ull, halves = ~0ull;
    const std::uint64_t end = std::min<std::uint64_t>(c.from + 64, c.input.size() + 1);
    for (std::uint64_t at = c.from; at < end; ++at) {
      const std::vector<std::string>& t = r.encoder.at(at);
      const long owed_before = at == 0 ? 0 : std::stol(r.encoder.at(at - 1)[10]);
      const auto first = [&](std::uint64_t& kind, bool is) {
        if (is && kind == ~0ull) kind = at;
      };
      first(cheap, std::stol(t[3]) > 1);
      first(owes, std::stol(t[10]) > owed_before - std::stol(t[18]));
      first(pays, std::stol(t[18]) > 0);
      first(halves, t[11] == "halved");
    }
    for (const std::uint64_t kind : {cheap, owes, pays, halves}) {
      if (kind != ~0ull) expected.insert(kind);
    }
    const std::string section = r.page.substr(
        r.page.find("<section id=\"worked\""),
        r.page.find("<section id=\"narrowings\"") - r.page.find("<section id=\"worked\""));
    EXPECT_EQ(occurrences(section, "<div class=\"worked\""), expected.size()) << c.name;
    if (c.from == 16100) {
      EXPECT_NE(halves, ~0ull);
      EXPECT_NE(section.find("<strong>Halving.</strong>"), std::string::npos);
    }
    for (const std::uint64_t at : expected) {
      const std::string id = "<div class=\"worked\" id=\"w" + std::to_string(at) + "\"";
      const std::size_t start = r.page.find(id);
      ASSERT_NE(start, std::string::npos) << c.name << " " << at;
      const std::string html = r.page.substr(start, r.page.find("<figure", start) - start);
      const std::string fraction =
          r.page.substr(start, r.page.find("<div class=\"worked\"", start + 1) - start);
      const WorkedNumbers w = read_worked(plain_text(fraction));
      const std::vector<std::string>& t = r.encoder.at(at);
      const std::vector<std::string>& d = r.decoder.at(at);
      // pos ctx sym count total cost low high nlow nhigh owed halved bits
      // cum_low cum_high range low_after high_after paid
      EXPECT_EQ(w.low, hex_value(t[6])) << c.name << " " << at;
      EXPECT_EQ(w.high, hex_value(t[7])) << c.name << " " << at;
      EXPECT_EQ(w.total, std::stol(t[4])) << c.name << " " << at;
      EXPECT_EQ(w.cum_low, std::stol(t[13])) << c.name << " " << at;
      EXPECT_EQ(w.cum_high, std::stol(t[14])) << c.name << " " << at;
      EXPECT_EQ(w.range, std::stol(t[15])) << c.name << " " << at;
      EXPECT_EQ(w.nlow_hex, t[8]) << c.name << " " << at;
      EXPECT_EQ(w.nhigh_hex, t[9]) << c.name << " " << at;
      // Recomputed from the page's own numbers.
      EXPECT_EQ(w.range, w.high - w.low + 1);
      EXPECT_EQ(w.nlow_quotient, w.range * w.cum_low / w.total) << c.name << " " << at;
      EXPECT_EQ(w.nhigh_quotient, w.range * w.cum_high / w.total) << c.name << " " << at;
      EXPECT_EQ(w.nlow, w.low + w.nlow_quotient) << c.name << " " << at;
      EXPECT_EQ(w.nhigh, w.low + w.nhigh_quotient - 1) << c.name << " " << at;
      EXPECT_EQ(w.nlow, hex_value(w.nlow_hex));
      EXPECT_EQ(w.nhigh, hex_value(w.nhigh_hex));
      // The settled bits are the common top bits, and the first bits sent.
      int common = 0;
      while (common < 16 && ((w.nlow ^ w.nhigh) & (0x8000 >> common)) == 0) ++common;
      EXPECT_EQ(w.settled.size(), static_cast<std::size_t>(common)) << c.name << " " << at;
      if (common > 0) {
        EXPECT_EQ(t[12].substr(0, 1), w.settled.substr(0, 1));
      }
      // The decoder's side: its code value and target, as its trace has them.
      // pos ctx low high code range total target sym ...
      EXPECT_EQ(w.code, hex_value(d[4])) << c.name << " " << at;
      EXPECT_EQ(w.target, std::stol(d[7])) << c.name << " " << at;
      EXPECT_TRUE(w.target >= w.cum_low && w.target < w.cum_high) << c.name << " " << at;
      EXPECT_EQ(w.read, d.size() > 18 ? d[18] : std::string()) << c.name << " " << at;
      if (!w.read.empty() && at + 1 < r.decoder.size()) {
        EXPECT_EQ(w.code_after, d[16]) << c.name << " " << at;
      }
      EXPECT_NE(html.find("<span class=\"mark\">"), std::string::npos) << "the symbol's interval";
    }
  }
}

TEST(PageFigures, WithoutOwingTheIntervalNarrowsUntilItFailsOrLeavesTheMiddle) {
  // From the full interval, with total 257: the share [128, 129) is
  // 7F80-807E, 255 values across the middle, too narrow at once; the share
  // [0, 100) is 0000-639B, which settles a 0 and leaves 0000-C737.
  const struct {
    std::int32_t cum_low, cum_high;
    std::size_t steps;
    std::uint32_t last_width;
  } cases[] = {{128, 129, 1, 255}, {0, 100, 1, 0xC738}};
  for (const auto& c : cases) {
    ordpack::TraceStep st;
    st.low = 0x0000;
    st.high = 0xFFFF;
    st.cum_low = c.cum_low;
    st.cum_high = c.cum_high;
    st.count = c.cum_high - c.cum_low;
    st.total = 257;
    st.low_after = 0x4000;
    st.high_after = 0xBFFF;
    const std::vector<ordpack::NoOwingStep> run = ordpack::without_owing({st, st, st});
    ASSERT_EQ(run.size(), c.steps) << c.cum_low;
    EXPECT_EQ(run.back().range_without, c.last_width) << c.cum_low;
    EXPECT_EQ(run.back().range_with, 0x8000u) << c.cum_low;
  }
}

std::string page_of(const Bytes& input, const std::vector<std::string>& options) {
  TempDir dir;
  write_file(dir.file("in"), input);
  std::vector<std::string> args = options;
  args.insert(args.end(), {"--html", dir.file("page.html"), dir.file("in")});
  const RunResult run = run_program(kOrdtrace, args);
  EXPECT_EQ(run.status, 0) << run.err;
  const Bytes page = read_file(dir.file("page.html"));
  return std::string(page.begin(), page.end());
}

TEST(OrdtracePageBounds, SaysWhenArithmeticCodingBeatsEveryHuffmanCode) {
  const struct {
    const char* name;
    Bytes input;
    bool beats_every_huffman_code;  // under one bit per byte
    bool below_order0;              // written below the order-0 entropy
  } cases[] = {
      {"40,000 a", repeat('a', 40000), true, false},
      {"text", pseudo_text(20000, 4), false, true},
      {"random", pseudo_random(20000, 4), false, false},
  };
  for (const auto& c : cases) {
    const std::string page = page_of(c.input, {});
    const std::size_t at = page.find("<section id=\"bounds\">");
    ASSERT_NE(at, std::string::npos) << c.name;
    const std::string bounds = page.substr(at, page.find("</section>", at) - at);
    EXPECT_EQ(bounds.find("beats every Huffman code") != std::string::npos,
              c.beats_every_huffman_code)
        << c.name;
    EXPECT_EQ(bounds.find("less than the order-0 entropy") != std::string::npos, c.below_order0)
        << c.name;
    EXPECT_NE(bounds.find("without the cost of its table"), std::string::npos) << c.name;
  }
}

// The page's prose as a reader sees it: the pictures left out (their axes
// may run below zero, as the overhead does), the markup stripped and the
// few entities the page writes put back.
std::string prose_of(const std::string& page) {
  std::string text;
  for (std::size_t at = 0; at < page.size();) {
    if (page.compare(at, 4, "<svg") == 0) {
      const std::size_t end = page.find("</svg>", at);
      at = end == std::string::npos ? page.size() : end + 6;
    } else if (page[at] == '<') {
      // A cell or a paragraph ends a run of text; inline markup does not.
      const std::size_t name = page[at + 1] == '/' ? at + 2 : at + 1;
      if (page.compare(name, 2, "td") == 0 || page.compare(name, 2, "th") == 0 ||
          page.compare(name, 2, "p>") == 0 || page.compare(name, 2, "p ") == 0) {
        text += '\n';
      }
      const std::size_t end = page.find('>', at);
      at = end == std::string::npos ? page.size() : end + 1;
    } else {
      text += page[at++];
    }
  }
  for (const auto& [entity, plain] :
       std::vector<std::pair<std::string, std::string>>{{"&#8722;", "\xE2\x88\x92"},
                                                        {"&#8211;", "-"},
                                                        {"&#39;", "'"},
                                                        {"&amp;", "&"},
                                                        {"&lt;", "<"},
                                                        {"&gt;", ">"},
                                                        {"&quot;", "\""}}) {
    for (std::size_t at = 0; (at = text.find(entity, at)) != std::string::npos;) {
      text.replace(at, entity.size(), plain);
      at += plain.size();
    }
  }
  return text;
}

std::string section_of(const std::string& page, const std::string& id) {
  const std::size_t at = page.find("<section id=\"" + id + "\"");
  if (at == std::string::npos) return "";
  return page.substr(at, page.find("</section>", at) - at);
}

TEST(OrdtracePageClaims, EverySentenceHoldsOnInputsChosenToBreakThem) {
  // Each input breaks a claim that an ordinary text keeps: statistics that
  // change take an adaptive model below the order-1 entropy; one byte
  // repeated has a single successor per context; random bytes cost more
  // than 8 bits per byte at first; one byte and the empty input leave the
  // window the whole file with nothing owed; "ab" repeated halves its rows
  // over and over; a sentence owes and pays.
  Bytes change;
  for (int i = 0; i < 50000; ++i) change.insert(change.end(), {'x', 'a'});
  for (int i = 0; i < 50000; ++i) change.insert(change.end(), {'x', 'b'});
  const struct {
    const char* name;
    Bytes input;
    bool below_order1;  // ordpack's ideal cost below the order-1 entropy
  } cases[] = {
      {"statistics that change", change, true},
      {"40,000 a", repeat('a', 40000), false},
      {"64 KB random", pseudo_random(65536, 9), false},
      {"one byte", bytes_of("a"), false},
      {"empty", {}, false},
      {"halves often", alternating(60000), false},
      {"a sentence", bytes_of("abracadabra abracadabra"), false},
  };
  for (const auto& c : cases) {
    const std::string page = page_of(c.input, {});
    const std::string prose = prose_of(page);
    // No count of bits printed negative, in any sentence or table cell.
    std::smatch negative;
    EXPECT_FALSE(std::regex_search(prose, negative, std::regex("(^|[\\s(])(-|\xE2\x88\x92)[0-9]")))
        << c.name << ": " << negative.str(0) << " in ..."
        << prose.substr(static_cast<std::size_t>(std::max<long>(0, negative.position(0) - 80)),
                        160);
    // The bounds say what they bound; the learning cost only when there
    // is one, and a gain called a gain.
    const std::string bounds = prose_of(section_of(page, "bounds"));
    EXPECT_EQ(bounds.find("the bound for an order-1 model"), std::string::npos) << c.name;
    if (!c.input.empty()) {
      EXPECT_EQ(bounds.find("below the order-1 entropy: a gain") != std::string::npos,
                c.below_order1)
          << c.name;
      EXPECT_EQ(bounds.find("learning cost") != std::string::npos, !c.below_order1) << c.name;
      EXPECT_NE(bounds.find("knowing the file's pair frequencies in advance"), std::string::npos);
      EXPECT_NE(bounds.find("only one byte value follows still spends 1 bit"), std::string::npos);
    }
    // The fill is named for what it is: the rest of a byte or a whole one.
    std::smatch fill;
    const std::string summary = section_of(page, "summary");
    ASSERT_TRUE(std::regex_search(
        summary, fill, std::regex("<th>fill</th><td class=\"v\">([01]*)</td><td>([^<]*)")))
        << c.name;
    EXPECT_EQ(fill.str(2).find("whole zero byte") != std::string::npos, fill.str(1).size() == 8)
        << c.name << " " << fill.str(1);
    // The plot's note counts the termination's owed bits as the summary does.
    std::smatch termination;
    ASSERT_TRUE(std::regex_search(summary, termination,
                                  std::regex("<th>termination</th><td class=\"v\">([01]+)</td>")));
    const std::size_t owed = termination.str(1).size() - 16;
    const std::string plot = prose_of(section_of(page, "plot"));
    if (!c.input.empty()) {
      EXPECT_EQ(plot.find(ordpack::format("%zu bits in the summary's termination row",
                                          16 + owed)) != std::string::npos,
                owed > 0)
          << c.name;
      EXPECT_NE(plot.find(ordpack::format("the fill's %zu bit", fill.str(1).size())),
                std::string::npos)
          << c.name;
      EXPECT_EQ(plot.find("up to 16 bits"), std::string::npos) << c.name;
    }
    // Where the window is the whole file, nothing points elsewhere in it.
    const std::string owing = prose_of(section_of(page, "owing"));
    if (c.input.size() <= 1) {
      EXPECT_EQ(owing.find("another part of the file"), std::string::npos) << c.name;
    }
    if (c.input.empty()) {
      EXPECT_EQ(prose_of(section_of(page, "primer")).find("the bounds show"), std::string::npos);
    }
    // The cheapest step's share is the share of the interval it was given.
    std::smatch cheap;
    const std::string narrowings = prose_of(section_of(page, "narrowings"));
    if (std::regex_search(narrowings, cheap,
                          std::regex("a share of ([0-9]+) of the interval's ([0-9]+) values "
                                     "\\(([0-9.]+) %\\)"))) {
      EXPECT_NEAR(std::stod(cheap.str(3)),
                  100.0 * std::stod(cheap.str(1)) / std::stod(cheap.str(2)),
                  0.006 * std::stod(cheap.str(3)))
          << c.name;
    } else {
      EXPECT_TRUE(c.input.empty() && narrowings.find("a share of") == std::string::npos) << c.name;
    }
  }
}

TEST(OrdtracePagePlot, TheWindowShowsOnTheLongestFile) {
  // One byte of two million: a rect at least 4 units wide in each panel,
  // and a marker above it.
  const std::string page = page_of(repeat(0, 2000000), {"--from", "1500000", "--bytes", "1"});
  const std::size_t plot = page.find("<section id=\"plot\">");
  const std::string section = page.substr(plot, page.find("</section>", plot) - plot);
  const std::regex window(
      "<rect x=\"[0-9.]+\" y=\"[0-9.]+\" width=\"([0-9.]+)\" height=\"[0-9.]+\" "
      "fill=\"#ffe9a8\"");
  int panels = 0;
  for (std::sregex_iterator m(section.begin(), section.end(), window), end; m != end; ++m) {
    EXPECT_GE(std::stod((*m)[1]), 4.0);
    ++panels;
  }
  EXPECT_EQ(panels, 2);
  EXPECT_NE(section.find("the window shown on this page"), std::string::npos);
}

}  // namespace
}  // namespace ordpack_test
