// ordtrace's page: every part of it there, well formed and safe, the
// window's rows those of the trace, the sections and their links, the
// narrowings it draws, and its size whatever the input.
#include <gtest/gtest.h>

#include "ordtrace_output.h"
#include "test_support.h"
#include "trace_page.h"

namespace ordpack_test {
namespace {

using ordpack::END_OF_STREAM;

const std::string kOrdtrace = ORDTRACE_BIN;

// ordtrace run on input with --html after options.
PageRun run_page(const Bytes& input, const std::vector<std::string>& options) {
  return ordpack_test::run_page(kOrdtrace, input, options);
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

const char* const kSections[] = {"onramp", "primer", "rules", "worked", "narrowings", "owing",
                                 "plot",   "bounds", "input", "counts", "details",    "summary"};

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
      ASSERT_EQ(row.size(), ordpack::TRACE_COLUMNS) << c.name;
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

}  // namespace
}  // namespace ordpack_test
