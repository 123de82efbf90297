// ordtrace --compare: the notations and subsets of a trace that are read,
// early ends and extra records, malformed traces, streams, and the
// program's statuses and messages.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>

#include "coder_trace.h"
#include "decoder_trace.h"
#include "test_support.h"
#include "trace_cells.h"
#include "trace_compare.h"

namespace ordpack_test {
namespace {

using ordpack::Comparison;

const std::string kOrdtrace = ORDTRACE_BIN;
// 24 bytes, so a full trace has 25 records: symbols 0 to 23 and END_OF_STREAM at position 24.
// Several expected messages below hold positions, costs and interval ends worked out from this
// text, so changing it means working them out again.
const Bytes kData = bytes_of("hello world, hello there");

using Table = std::vector<std::vector<std::string>>;

// Our trace of kData as cells, the header first.
Table our_table() {
  Table t(1);
  for (std::size_t c = 0; c < ordpack::TRACE_COLUMNS; ++c) {
    t[0].push_back(ordpack::trace_column_name(c));
  }
  ordpack::CoderObserver observer;
  std::vector<std::string> cells(ordpack::TRACE_COLUMNS);
  // Runs one step past the data, so that the last step codes END_OF_STREAM and the table gets a
  // row for it: 24 bytes give 25 record rows, 26 rows with the header.
  for (std::size_t i = 0; i <= kData.size(); ++i) {
    ordpack::trace_cells(observer.step(i < kData.size() ? kData[i] : ordpack::END_OF_STREAM),
                         cells);
    // The row is copied in, so the same cells vector can be filled again for the next symbol.
    t.push_back(cells);
  }
  return t;
}

// The rows after our records that a trace may repeat: the termination and
// the fill, as ordtrace --tsv writes them.
std::string our_end_lines() {
  ordpack::CoderObserver observer;
  for (std::size_t i = 0; i <= kData.size(); ++i) {
    // The records are dropped here. The steps only bring the coder to its state after
    // END_OF_STREAM, which finish() needs in order to give the termination and the fill.
    observer.step(i < kData.size() ? kData[i] : ordpack::END_OF_STREAM);
  }
  std::string text;
  for (const auto& row : ordpack::termination_rows(observer.finish())) {
    text += "# " + row.label + "\t" + row.value + "\t" + row.note + "\n";
  }
  return text;
}

// Finds a column by its header cell, the first match if a name occurs twice. An unknown name fails
// the test but still returns 0, a valid index, so the callers do not read past a row.
std::size_t column(const Table& t, const std::string& name) {
  for (std::size_t c = 0; c < t[0].size(); ++c) {
    if (t[0][c] == name) return c;
  }
  ADD_FAILURE() << name;
  return 0;
}

// Only the named columns, in that order.
Table only(const Table& t, const std::vector<std::string>& names) {
  Table out;
  for (const auto& row : t) {
    std::vector<std::string> cells;
    for (const std::string& name : names) cells.push_back(row[column(t, name)]);
    out.push_back(cells);
  }
  return out;
}

// Tabs go between cells and not after the last one, so an empty last cell shows as a trailing tab
// and the number of cells in a row survives. The line end can be replaced to make a CRLF trace.
std::string text_of(const Table& t, const std::string& end_of_line = "\n") {
  std::string text;
  for (const auto& row : t) {
    for (std::size_t c = 0; c < row.size(); ++c) text += (c != 0 ? "\t" : "") + row[c];
    text += end_of_line;
  }
  return text;
}

// A copy with one cell set: row 0 is the header, row r + 1 is symbol r.
Table with_cell(Table t, std::size_t row, const std::string& name, const std::string& value) {
  t.at(row).at(column(t, name)) = value;
  return t;
}

// Turns a symbol cell of ours into its number. Three characters are a quoted one, so 'h' gives its
// middle byte, 104; otherwise the cell is taken as 0xHH and the digits after 0x are read as hex.
// The cast keeps bytes above 127 from turning negative.
std::string decimal_symbol(const std::string& cell) {
  if (cell == "END_OF_STREAM") return "256";
  if (cell.size() == 3) return std::to_string(static_cast<unsigned char>(cell[1]));
  return std::to_string(std::stoi(cell.substr(2), nullptr, 16));
}

// Rewrites each record without changing a value, so that comparing the result with ours must still
// give "same". The header row is left alone.
Table in_other_notations(Table t) {
  for (std::size_t r = 1; r < t.size(); ++r) {
    for (const char* name : {"ctx", "sym"}) {
      std::string& cell = t[r][column(t, name)];
      cell = decimal_symbol(cell);
    }
    for (const char* name : {"low", "high", "nlow", "nhigh", "low_after", "high_after"}) {
      std::string& cell = t[r][column(t, name)];
      for (char& c : cell) c = static_cast<char>(std::tolower(c));
      // 0x with one to four digits: leading zeros may go.
      cell = "0x" + cell.substr(std::min(cell.find_first_not_of('0'), std::size_t{3}));
    }
  }
  return t;
}

// Compares the given text, as the bytes of a trace file, with our encoding of kData. The text may
// just as well be no trace at all, in which case it is taken as a stream.
Comparison compare_text(const std::string& theirs) {
  return ordpack::compare_encoder(kData.data(), kData.size(),
                                  reinterpret_cast<const std::uint8_t*>(theirs.data()),
                                  theirs.size());
}

TEST(TraceCompare, ReadsEveryNotationAndSubsetAndFindsTheFirstDifference) {
  const Table ours = our_table();
  // The header row is not a record, so this is 26 - 1 = 25, which is also the position that a
  // record after END_OF_STREAM would have.
  const std::size_t n = ours.size() - 1;  // records, END_OF_STREAM included
  Table early = ours;
  // Leaves 22 records, symbols 0 to 21, so the first one missing is symbol 22, which is n - 3.
  early.resize(early.size() - 3);
  Table extra = ours;
  extra.push_back(ours.back());
  // Row 6 is symbol 5. The changes are made to nhigh first and ctx second, and the case below also
  // puts nhigh before ctx in the header, yet the answer must list them in our column order.
  Table two_at_five = with_cell(with_cell(ours, 6, "nhigh", "0000"), 6, "ctx", "'x'");
  // The first symbol is coded with a count of 1 out of 257, so its cost is log2(257) =
  // 8.005624549. A trace may give more digits than ours does.
  const std::string exact_cost = ordpack::format("%.9f", std::log2(257.0));
  // Rows count from the header, so a change in row r is expected at symbol r - 1. The two cost
  // cases bracket the tolerance: 8.0065 is about 0.0009 from 8.0056 and passes, 8.008 is about
  // 0.0024 away and does not. A negative range can be read as a number, so it is a difference and
  // not a malformed trace.
  const struct {
    const char* name;
    std::string theirs;
    std::string first_line;
  } cases[] = {
      {"ours", text_of(ours), "same"},
      {"CRLF, comments and blank lines",
       "# a learner's trace\r\n" + text_of(ours, "\r\n") + "\n# the end\n", "same"},
      {"a subset", text_of(only(ours, {"pos", "sym", "nlow"})), "same"},
      {"a subset in another order", text_of(only(ours, {"nhigh", "bits", "pos"})), "same"},
      {"decimal symbols, 0x intervals", text_of(in_other_notations(ours)), "same"},
      {"cost exact", text_of(with_cell(ours, 1, "cost", exact_cost)), "same"},
      {"cost 0.0009 off", text_of(with_cell(ours, 1, "cost", "8.0065")), "same"},
      {"cost 0.002 off", text_of(with_cell(ours, 2, "cost", "8.008")), "differ at symbol 1: cost"},
      {"halved as 0", text_of(with_cell(ours, 3, "halved", "0")), "same"},
      {"halved as 1", text_of(with_cell(ours, 3, "halved", "1")), "differ at symbol 2: halved"},
      {"a negative range", text_of(with_cell(ours, 4, "range", "-3")), "differ at symbol 3: range"},
      {"two fields, in column order", text_of(only(two_at_five, {"nhigh", "pos", "ctx"})),
       "differ at symbol 5: ctx,nhigh"},
      {"the first of two rows",
       text_of(with_cell(with_cell(ours, 10, "bits", "1"), 8, "low", "0x0")),
       "differ at symbol 7: low"},
      {"an early end", text_of(early), ordpack::format("differ at symbol %zu: pos", n - 3)},
      {"the header alone", text_of(only(ours, {"pos"})).substr(0, 4), "differ at symbol 0: pos"},
      {"a record after END_OF_STREAM", text_of(extra),
       ordpack::format("differ at symbol %zu: pos", n)},
      {"a wrong position", text_of(with_cell(ours, 3, "pos", "3")), "differ at symbol 2: pos"},
  };
  for (const auto& c : cases) {
    const Comparison r = compare_text(c.theirs);
    EXPECT_EQ(r.first_line, c.first_line) << c.name;
    // "same" goes with status 0 and a difference with 1; status 2 is kept for traces that cannot
    // be read, which the next test covers.
    EXPECT_EQ(r.status(), c.first_line == "same" ? 0 : 1) << c.name;
    EXPECT_FALSE(r.stream) << c.name;
  }
  // The cells of a difference are ours as we write them and theirs as given.
  const Comparison r = compare_text(text_of(two_at_five));
  // Cells 1 and 9 are ctx and nhigh, counted from 0, in the same order in which the first line
  // names them.
  EXPECT_EQ(r.ours, (std::vector<std::string>{ours[6][1], ours[6][9]}));
  EXPECT_EQ(r.theirs, (std::vector<std::string>{"'x'", "0000"}));
}

TEST(TraceCompare, MalformedTracesSayWhichLineAndCell) {
  const Table ours = our_table();
  Table short_row = ours;
  short_row[3].pop_back();
  Table twice = ours;
  // Overwrites the third header cell, sym, so that ctx stands in both cells 2 and 3. The message
  // points at the second of them.
  twice[0][2] = "ctx";
  const struct {
    const char* name;
    std::string theirs;
    std::string message;
  } cases[] = {
      {"a letter in an interval", text_of(with_cell(ours, 2, "nlow", "60G9")),
       "line 3, cell 9 (nlow): '60G9' is not an end of the interval (four hex digits, or 0x and "
       "hex digits)"},
      {"an interval in decimal", text_of(with_cell(ours, 1, "low", "247")),
       "line 2, cell 7 (low): '247' is not an end of the interval (four hex digits, or 0x and "
       "hex digits)"},
      {"symbol 257", text_of(with_cell(ours, 4, "sym", "257")),
       "line 5, cell 3 (sym): '257' is not a symbol ('c', 0xHH, a number from 0 to 256, or "
       "END_OF_STREAM)"},
      {"bits", text_of(with_cell(ours, 1, "bits", "01x")),
       "line 2, cell 13 (bits): '01x' is not a string of 0 and 1"},
      {"a count", text_of(with_cell(ours, 1, "count", "1.5")),
       "line 2, cell 4 (count): '1.5' is not a whole number (decimal, or 0x and hex digits)"},
      {"a cost", text_of(with_cell(ours, 1, "cost", "")),
       "line 2, cell 6 (cost): '' is not a "
       "number"},
      {"a mark", text_of(with_cell(ours, 1, "halved", "maybe")),
       "line 2, cell 12 (halved): 'maybe' is not a mark (halved, or empty)"},
      {"a short row", text_of(short_row), "line 4: 18 cells, where the header has 19"},
      {"no pos", text_of(only(ours, {"sym", "nlow"})), "line 1: the header has no column 'pos'"},
      {"a column twice", text_of(twice), "line 1, cell 3: column 'ctx' is named twice"},
  };
  for (const auto& c : cases) {
    const Comparison r = compare_text(c.theirs);
    // Trouble is an outcome of its own: the message takes the place of the first line, and the
    // status is 2 so that a caller can tell an unreadable trace from a wrong one.
    EXPECT_EQ(r.outcome, Comparison::Outcome::trouble) << c.name;
    EXPECT_EQ(r.status(), 2) << c.name;
    EXPECT_EQ(r.first_line, c.message) << c.name;
  }
  // Reading stops at the first difference: what follows it is not read.
  EXPECT_EQ(compare_text(text_of(with_cell(with_cell(ours, 2, "nlow", "0000"), 20, "nlow", "x")))
                .first_line,
            "differ at symbol 1: nlow");
  // Columns that are not ours are only noted, as are the rows after the
  // records that the trace does not repeat.
  const Comparison noted = compare_text(text_of(only(ours, {"pos", "sym"})) + our_end_lines());
  // With both end lines added there is nothing left to note, although only two of the columns are
  // given: a column of ours that their trace leaves out is not worth a note.
  EXPECT_TRUE(noted.notes.empty());
  const std::vector<std::string> not_compared = {
      "the trace has no line '# termination': the termination was not compared",
      "the trace has no line '# fill': the fill was not compared"};
  EXPECT_EQ(compare_text(text_of(ours)).notes, not_compared);
  Table extra_column = only(ours, {"pos", "sym"});
  // The first pass compares the header with itself and so adds "colour". The header then has one
  // cell more than the rows still to come, so none of them can equal it, and they get "blue".
  for (auto& row : extra_column) row.push_back(row == extra_column[0] ? "colour" : "blue");
  const Comparison with_note = compare_text(text_of(extra_column) + our_end_lines());
  EXPECT_EQ(with_note.first_line, "same");
  // The whole list is compared, so the end lines have to be added above; without them the two
  // notes about the termination and the fill would be here too.
  EXPECT_EQ(with_note.notes,
            std::vector<std::string>{
                "column 3 of the header, 'colour', is not one of the trace's; it is ignored"});
}

TEST(TraceCompare, StreamsNameTheSymbolThatSentTheFirstDifferingBit) {
  const Bytes stream = pack(kData);
  // Where each symbol's bits start in the stream.
  std::vector<std::size_t> starts;
  // Counts the bits sent by the records. After the loop it is the offset of the first bit of the
  // termination, since END_OF_STREAM's own bits are included.
  std::size_t bits = 0;
  ordpack::CoderObserver observer;
  for (std::size_t i = 0; i <= kData.size(); ++i) {
    starts.push_back(bits);
    bits += observer.step(i < kData.size() ? kData[i] : ordpack::END_OF_STREAM).bits.size();
  }
  const std::size_t end = kData.size();  // END_OF_STREAM's position
  // Gives a copy of the stream with one bit inverted. Bits count from the most significant, so bit
  // 9 is in byte 1 under the mask 0x80 >> 1 = 0x40. The bit must lie inside the stream.
  const auto flipped = [&](std::size_t bit) {
    Bytes b = stream;
    b[bit / 8] ^= static_cast<std::uint8_t>(0x80 >> (bit % 8));
    return b;
  };
  // Finds the last symbol whose bits start at or before the given bit. A symbol that sends nothing
  // has the same start as the next one and is passed over: with starts 0, 4, 4, bit 4 belongs to
  // symbol 2. Bits after the records, in the termination or the fill, come out as END_OF_STREAM.
  const auto symbol_of = [&](std::size_t bit) {
    std::size_t s = 0;
    while (s + 1 < starts.size() && starts[s + 1] <= bit) ++s;
    return s;
  };
  Bytes longer = stream;
  longer.push_back(0);
  // Expected positions go through symbol_of because starts[9] + 1 is in a later symbol if symbol 9
  // sends fewer than two bits. A stream cut to 10 bytes has bits 0 to 79, so it first differs at
  // bit 80, and an empty one at bit 0.
  const struct {
    const char* name;
    Bytes theirs;
    std::size_t position;  // npos: the same
  } cases[] = {
      {"ours", stream, std::string::npos},
      {"the first bit", flipped(0), 0},
      {"a bit of symbol 9", flipped(starts[9] + 1), symbol_of(starts[9] + 1)},
      {"the last bit before symbol 12's", flipped(starts[12] - 1), symbol_of(starts[12] - 1)},
      {"a termination bit", flipped(bits + 3), end},
      {"the last bit of the fill", flipped(8 * stream.size() - 1), end},
      {"cut to 10 bytes", Bytes(stream.begin(), stream.begin() + 10), symbol_of(80)},
      {"empty", {}, 0},
      {"a byte more", longer, end},
  };
  for (const auto& c : cases) {
    const Comparison r =
        ordpack::compare_encoder(kData.data(), kData.size(), c.theirs.data(), c.theirs.size());
    EXPECT_TRUE(r.stream) << c.name;
    // npos marks the case that must be the same; it has no position to put into the message, so
    // the checks below are skipped.
    if (c.position == std::string::npos) {
      EXPECT_EQ(r.first_line, "same") << c.name;
      continue;
    }
    EXPECT_EQ(r.first_line, ordpack::format("differ at symbol %zu: bits", c.position)) << c.name;
    EXPECT_EQ(r.status(), 1) << c.name;
  }
  // The explanation gives the bit and both bytes; a cut stream, our byte.
  for (const std::size_t bit : {starts[9] + 1, std::size_t{3}, 8 * stream.size() - 1}) {
    const Bytes theirs = flipped(bit);
    const Comparison r =
        ordpack::compare_encoder(kData.data(), kData.size(), theirs.data(), theirs.size());
    // The expected sentence is built from the two streams themselves. For bit 3 that is byte 0
    // shifted right by 7 - 3 = 4, the same bit that flipped() inverts with 0x80 >> 3 = 0x10.
    EXPECT_NE(
        r.explanation.find(ordpack::format(
            "The first differing bit is bit %zu of the stream, ours %d and theirs %d: bit "
            "%zu of byte %zu, counting from the most significant, which is %02X in ours and "
            "%02X in theirs.\n",
            bit, (stream[bit / 8] >> (7 - bit % 8)) & 1, (theirs[bit / 8] >> (7 - bit % 8)) & 1,
            bit % 8, bit / 8, stream[bit / 8], theirs[bit / 8])),
        std::string::npos)
        << r.explanation;
  }
  // Passing 10 as the length cuts the stream without a copy. Bytes 0 to 9 agree, so the difference
  // is the missing bit 80, the first one of our byte 10.
  const Comparison cut = ordpack::compare_encoder(kData.data(), kData.size(), stream.data(), 10);
  EXPECT_NE(cut.explanation.find(ordpack::format("Their stream ends after 10 byte(s), before bit "
                                                 "80 of ours, in our byte 10, %02X.\n",
                                                 stream[10])),
            std::string::npos)
      << cut.explanation;
  // Text that is no trace is a stream too: 'm', 01101101, agrees with the
  // 0110 that 'h' sends, not with the 0 that 'e' sends next.
  const std::string text = "my coder says hello\n";
  EXPECT_EQ(compare_text(text).first_line, "differ at symbol 1: bits");
}

TEST(TraceCompare, DecoderTracesAreComparedWithOurDecoders) {
  const Bytes stream = pack(kData);
  std::string ours;
  ordpack::write_decoder_trace(stream.data(), stream.size(), true, ~0ull,
                               [&](const std::string& t) { ours += t; });
  const auto compare = [&](const Bytes& s, const std::string& theirs) {
    return ordpack::compare_decoder(
        s.data(), s.size(), reinterpret_cast<const std::uint8_t*>(theirs.data()), theirs.size());
  };
  EXPECT_EQ(compare(stream, ours).first_line, "same");
  // Line 6 is symbol 4; its code is column 5, its target column 8.
  std::vector<std::string> lines;
  for (std::size_t at = 0, next; (next = ours.find('\n', at)) != std::string::npos; at = next + 1) {
    lines.push_back(ours.substr(at, next - at));
  }
  // Gives the whole trace as text with one cell replaced; line and cell both count from 0. The
  // other lines, including those after the records, stay as they were.
  const auto changed = [&](std::size_t line, std::size_t cell, const std::string& value) {
    std::vector<std::string> copy = lines;
    std::vector<std::string> cells;
    std::string row = copy[line];
    for (std::size_t at = 0, tab;; at = tab + 1) {
      tab = row.find('\t', at);
      // The rest of the row after the last tab is added even if it is empty, so an empty last cell
      // keeps its place and the row is joined again with the same number of cells.
      cells.push_back(row.substr(at, tab == std::string::npos ? std::string::npos : tab - at));
      if (tab == std::string::npos) break;
    }
    cells[cell] = value;
    row.clear();
    for (std::size_t c = 0; c < cells.size(); ++c) row += (c != 0 ? "\t" : "") + cells[c];
    copy[line] = row;
    std::string text;
    for (const std::string& l : copy) text += l + "\n";
    return text;
  };
  EXPECT_EQ(compare(stream, changed(5, 4, "0x1")).first_line, "differ at symbol 4: code");
  EXPECT_EQ(compare(stream, changed(5, 7, "0")).first_line, "differ at symbol 4: target");
  // Cell 18 is the last of the 19, so this also covers a row that ends in a tab.
  EXPECT_EQ(compare(stream, changed(5, 18, "")).first_line, "differ at symbol 4: read");
  // Our decoder refuses a cut stream where theirs went on.
  const Bytes cut(stream.begin(), stream.end() - 2);
  // Their trace was made from the whole stream and goes on to the end, while our decoder stops at
  // symbol 23 because two bytes are missing. The record that only they have counts as a difference
  // in pos.
  const Comparison r = compare(cut, ours);
  EXPECT_EQ(r.first_line, "differ at symbol 23: pos");
  EXPECT_NE(r.explanation.find("Our decoder: cut, at symbol 23"), std::string::npos)
      << r.explanation;
  // A decoder is compared with a trace only.
  EXPECT_EQ(compare(stream, std::string(stream.begin(), stream.end())).status(), 2);
}

// A trace's text as cells, the header first, without the comment lines.
Table table_of(const std::string& text) {
  Table t;
  for (std::size_t at = 0, next; (next = text.find('\n', at)) != std::string::npos; at = next + 1) {
    const std::string line = text.substr(at, next - at);
    // Leaving out comment and empty lines makes row r + 1 symbol r, as in our_table(), and drops
    // the line that says how the stream ended. Tests use that to get a trace that is silent on the
    // end.
    if (!line.empty() && line[0] != '#') t.push_back(ordpack::split(line, '\t'));
  }
  return t;
}

// Our decoder's trace of a stream as one string, put together from the pieces handed to the
// callback. A stream that our decoder refuses still gives a trace, with the reason at its end.
std::string decoder_text(const Bytes& stream) {
  std::string text;
  ordpack::write_decoder_trace(stream.data(), stream.size(), true, ~0ull,
                               [&](const std::string& t) { text += t; });
  return text;
}

Comparison compare_decoder_text(const Bytes& stream, const std::string& theirs) {
  return ordpack::compare_decoder(stream.data(), stream.size(),
                                  reinterpret_cast<const std::uint8_t*>(theirs.data()),
                                  theirs.size());
}

// Another value in the cell's notation.
std::string changed_cell(ordpack::Notation notation, const std::string& cell) {
  // Each new value must be readable in its notation, or the comparison would answer with trouble
  // and not with a difference.
  switch (notation) {
    case ordpack::Notation::number:
      return std::to_string(std::stoll(cell) + 1);
    case ordpack::Notation::hex4:
      // Flipping the lowest bit cannot leave the range 0000 to FFFF, whereas adding 1 to FFFF
      // would.
      return ordpack::hex4(static_cast<unsigned>(std::stoul(cell, nullptr, 16)) ^ 1);
    case ordpack::Notation::symbol:
      return cell == "'q'" ? "'r'" : "'q'";
    case ordpack::Notation::bits:
      // Flips the first bit and keeps the rest, so "0110" becomes "1110". A symbol that sent
      // nothing gets one bit.
      return cell.empty() ? "0" : (cell[0] == '0' ? "1" : "0") + cell.substr(1);
    case ordpack::Notation::flag:
      return cell.empty() ? "halved" : "";
    case ordpack::Notation::cost:
      // A whole bit more is far beyond the small error that a cost may have.
      return ordpack::format("%.3f", std::stod(cell) + 1);
  }
  return cell;
}

// How the working of a column's value starts.
std::string formula_start(const std::string& name, const std::string& our_cell) {
  if (name == "halved") return our_cell.empty() ? "not halved: " : "halved: ";
  // Both columns come from the same step and share one line of working, so a change in either
  // leads to the same start.
  if (name == "low_after" || name == "high_after") return "low_after, high_after = ";
  return name + " = ";
}

// One changed cell per column of both traces: the first line names that
// symbol and column, and the working of our values starts with that
// column's formula.
TEST(TraceCompare, EveryColumnsDifferenceIsNamedAndWorkedOut) {
  const Bytes stream = pack(kData);
  const struct {
    const char* trace;
    Table table;
    bool decoder;
  } traces[] = {{"encoder", our_table(), false}, {"decoder", table_of(decoder_text(stream)), true}};
  // Both tables have the header as row 0, so one row number names the same symbol in the encoder's
  // and the decoder's trace.
  const std::size_t row = 8;  // symbol 7
  for (const auto& t : traces) {
    for (std::size_t c = 0; c < t.table[0].size(); ++c) {
      const std::string& name = t.table[0][c];
      const ordpack::ColumnInfo* info = ordpack::column_info(name);
      // A column without an entry has no notation to choose a new value by, so the test stops here
      // before info is used.
      ASSERT_NE(info, nullptr) << name;
      Table theirs = t.table;
      theirs[row][c] = changed_cell(info->notation, t.table[row][c]);
      const Comparison r =
          t.decoder ? compare_decoder_text(stream, text_of(theirs)) : compare_text(text_of(theirs));
      EXPECT_EQ(r.first_line, "differ at symbol 7: " + name) << t.trace << " " << name;
      const std::string worked = "worked out (docs/format.md):\n  ";
      const std::size_t at = r.explanation.find(worked);
      ASSERT_NE(at, std::string::npos) << t.trace << " " << name << "\n" << r.explanation;
      // A check that the text after the heading starts with the formula: rfind from position 0
      // gives 0 for a match at the start only. The piece cut out is at least as long as either
      // form for halved, as the length is taken from the longer "not halved: " plus 4.
      EXPECT_EQ(r.explanation.substr(at + worked.size(), formula_start(name, "").size() + 4)
                    .rfind(formula_start(name, t.table[row][c]), 0),
                0u)
          << t.trace << " " << name << "\n"
          << r.explanation;
    }
  }
}

// A value in its column's notation but outside its range is a difference
// at its symbol, with the column's range; only a cell that cannot be read
// is trouble.
TEST(TraceCompare, ValuesOutsideTheirRangeAreDifferences) {
  const Table ours = our_table();
  // Five hex digits, as in 1FFFF or 24735, are read as a number too large for the column. This
  // differs from 247 in the test of malformed traces, which is too short to be read as an interval
  // end at all.
  const struct {
    const char* column;
    std::string value;
    std::string note;
  } cases[] = {
      {"nhigh", "1FFFF",
       "nhigh: theirs, 1FFFF, is outside the column's range, 0000 to FFFF, 16 bits"},
      {"low", "24735", "low: theirs, 24735, is outside the column's range, 0000 to FFFF, 16 bits"},
      {"high_after", "0x10000",
       "high_after: theirs, 0x10000, is outside the column's range, 0000 to FFFF, 16 bits"},
      {"count", "-1", "count: theirs, -1, is outside the column's range, 1 to 16384"},
      {"range", "65537", "range: theirs, 65537, is outside the column's range, 16386 to 65536"},
  };
  for (const auto& c : cases) {
    // Row 4 is symbol 3, and only that one cell is changed, so no other column may appear in the
    // first line.
    const Comparison r = compare_text(text_of(with_cell(ours, 4, c.column, c.value)));
    EXPECT_EQ(r.first_line, std::string("differ at symbol 3: ") + c.column) << c.column;
    EXPECT_NE(r.explanation.find("\n  " + c.note + "\n"), std::string::npos) << r.explanation;
  }
}

// The rows after the records are compared when their trace has them: the
// encoder's termination and fill, the decoder's end and how the stream
// ended.
TEST(TraceCompare, TheEndOfTheStreamIsCompared) {
  const std::size_t end = kData.size();  // END_OF_STREAM's position
  const std::string records = text_of(our_table());
  const std::string tail = our_end_lines();
  // The first line of the tail without its line end; what follows it in the tail is the line end
  // and the fill.
  const std::string termination = tail.substr(0, tail.find('\n'));
  std::string altered = termination;
  // Three places after the tab is the third digit of the value. '0' and '1' differ in their lowest
  // bit only, so this turns one into the other and keeps the length.
  altered[altered.find('\t') + 3] ^= 1;  // one bit of the termination
  const struct {
    const char* name;
    std::string theirs;
    std::string first_line;
  } cases[] = {
      {"the termination and the fill", records + tail, "same"},
      {"an altered termination", records + altered + tail.substr(termination.size()),
       ordpack::format("differ at symbol %zu: termination", end)},
      {"an altered fill", records + termination + "\n# fill\t1111\tfill\n",
       ordpack::format("differ at symbol %zu: fill", end)},
  };
  for (const auto& c : cases) {
    const Comparison r = compare_text(c.theirs);
    EXPECT_EQ(r.first_line, c.first_line) << c.name;
    // Each of these traces has both end lines, so nothing was left uncompared, even in the case
    // that stops at the termination.
    EXPECT_TRUE(r.notes.empty()) << c.name;
  }
  // Their decoder accepts a stream with a byte after its end, which ours
  // refuses as extended: a difference at END_OF_STREAM, with our reason.
  Bytes extended = pack(kData);
  extended.push_back(0x5A);
  const std::string ours = decoder_text(extended);
  // Going through table_of() drops the line about the stream, so the cases below can put their own
  // verdict after the same records or leave it out.
  const std::string their_records = text_of(table_of(ours));
  // Silence counts as a difference here because our decoder refused the stream, and a trace that
  // does not say so disagrees with it. Where both could have accepted it, as at the end of this
  // test, silence is only noted.
  const struct {
    const char* name;
    std::string theirs;
    std::string first_line;
  } decoders[] = {
      {"our own trace, extended", ours, "same"},
      {"accepted", their_records + "# stream\taccepted\n",
       ordpack::format("differ at symbol %zu: stream", end)},
      {"silent on the end", their_records, ordpack::format("differ at symbol %zu: stream", end)},
  };
  for (const auto& c : decoders) {
    const Comparison r = compare_decoder_text(extended, c.theirs);
    EXPECT_EQ(r.first_line, c.first_line) << c.name;
    if (c.first_line == "same") continue;
    // Our side is the word for our decoder's verdict, whether theirs said "accepted" or nothing.
    EXPECT_EQ(r.ours, std::vector<std::string>{"extended"}) << c.name;
    EXPECT_NE(r.explanation.find("Our decoder: extended, "), std::string::npos) << r.explanation;
  }
  // A stream both accept: a trace that does not say so is noted.
  const Bytes stream = pack(kData);
  const Comparison silent = compare_decoder_text(stream, text_of(table_of(decoder_text(stream))));
  EXPECT_EQ(silent.first_line, "same");
  EXPECT_EQ(silent.notes, std::vector<std::string>{
                              "the trace has no line '# stream': the stream was not compared"});
}

// The messages on standard error start with the path of their trace, which is in a folder made for
// the run, so the path is returned along with the result.
struct ProgramRun {
  RunResult result;
  std::string theirs_path;
};

// Writes their trace and kData into a new folder and runs ordtrace on them, with any further
// options in front. The folder is gone once this returns, so theirs_path serves to check messages
// and can no longer be opened.
ProgramRun compare_program(const std::string& theirs,
                           const std::vector<std::string>& options = {}) {
  TempDir dir;
  write_file(dir.file("theirs"), bytes_of(theirs));
  write_file(dir.file("data"), kData);
  std::vector<std::string> args = options;
  args.insert(args.end(), {"--compare", dir.file("theirs"), dir.file("data")});
  return {run_program(kOrdtrace, args), dir.file("theirs")};
}

TEST(OrdtraceCompare, StatusesAndMessagesAsAUserMeetsThem) {
  const Table ours = our_table();
  // Same: one line, status 0; a note on standard error for a column that
  // is not ours.
  Table noted = only(ours, {"pos", "nlow"});
  // As with "colour" above, only the header equals itself at the time of the comparison. Putting
  // the column first also shifts pos to the second place, which must not matter.
  for (auto& row : noted) row.insert(row.begin(), row == noted[0] ? "step" : "x");
  const ProgramRun same = compare_program(text_of(noted) + our_end_lines());
  EXPECT_EQ(same.result.status, 0);
  EXPECT_EQ(same.result.out, "same\n");
  EXPECT_EQ(same.result.err, same.theirs_path +
                                 ": column 1 of the header, 'step', is not one of the trace's; "
                                 "it is ignored\n");
  // A difference: the first line, then the explanation with the formula.
  const ProgramRun differ = compare_program(text_of(with_cell(ours, 6, "nlow", "0000")));
  EXPECT_EQ(differ.result.status, 1);
  EXPECT_EQ(differ.result.err, "");
  EXPECT_EQ(differ.result.out.substr(0, differ.result.out.find('\n')), "differ at symbol 5: nlow");
  EXPECT_NE(differ.result.out.find("\n* nlow        30B0            0000\n"), std::string::npos)
      << differ.result.out;
  // Symbol 5 is the space, 32, coded after 'o' for the first time, so all 257 counts are still 1
  // and cum_low is 32. 32256 * 32 / 257 is 4016.3, cut to 4016, and 0x2100 is 8448, which adds up
  // to 12464.
  EXPECT_NE(differ.result.out.find("nlow = low + range * cum_low / total = 0x2100 + 32256 * 32 / "
                                   "257 = 8448 + 4016 = 12464 = 0x30B0"),
            std::string::npos)
      << differ.result.out;
  // Trouble: status 2, nothing on standard output, the path, line and cell.
  const ProgramRun malformed = compare_program(text_of(with_cell(ours, 2, "sym", "'ab'")));
  EXPECT_EQ(malformed.result.status, 2);
  EXPECT_EQ(malformed.result.out, "");
  EXPECT_EQ(malformed.result.err,
            malformed.theirs_path +
                ": line 3, cell 3 (sym): ''ab'' is not a symbol ('c', 0xHH, a number from 0 to "
                "256, or END_OF_STREAM)\n");
  TempDir dir;
  write_file(dir.file("data"), kData);
  // In the first two cases only one of the two files is at fault, and the message must name that
  // one. The last case gives the option in a shortened form; it takes the only argument as its
  // value, so the from-file is missing.
  const struct {
    std::vector<std::string> args;
    std::string err;
  } troubles[] = {
      {{"--compare", dir.file("none"), dir.file("data")},
       dir.file("none") + ": No such file or directory\n"},
      {{"--compare", dir.file("data"), dir.path()}, dir.path() + ": Is a directory\n"},
      {{"--compare", dir.file("data"), "--tsv", dir.file("data")},
       "--tsv: not with --compare\nUsage: " + kOrdtrace + " [OPTION]... from-file\n"},
      {{"--compare", dir.file("data"), "--html", dir.file("p"), dir.file("data")},
       "--html: not with --compare\nUsage: " + kOrdtrace + " [OPTION]... from-file\n"},
      {{"--comp", dir.file("data")},
       "missing from-file\nUsage: " + kOrdtrace + " [OPTION]... from-file\n"},
  };
  for (const auto& t : troubles) {
    const RunResult r = run_program(kOrdtrace, t.args);
    EXPECT_EQ(r.status, 2) << t.err;
    // The message goes to standard error and the usage line to standard output, so the two are
    // joined for one comparison. Any other output is left out of it.
    EXPECT_EQ(r.err + (r.out.rfind("Usage", 0) == 0 ? r.out : ""), t.err);
  }
  // An answer that cannot be written is trouble too, not a difference.
  write_file(dir.file("ours.tsv"), bytes_of(text_of(ours) + our_end_lines()));
  // Their trace is the same as ours here, so the status would be 0 if the answer could be written.
  // It has the end lines as well, so no note gets into the expected standard error.
  RunOptions full;
  full.output = RunOptions::Output::path;
  full.stdout_path = "/dev/full";
  const RunResult lost =
      run_program(kOrdtrace, {"--compare", dir.file("ours.tsv"), dir.file("data")}, full);
  EXPECT_EQ(lost.status, 2);
  EXPECT_EQ(lost.err, "standard output: No space left on device\n");
}

// Whether the address space of a run can be capped: the sanitizers
// reserve far more than any cap tried here.
constexpr bool kCappable =
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
    // This condition is nested and not joined to the line above with &&, because a preprocessor
    // without __has_feature could not parse the call even where it does not matter.
    false;
#else
    true;
#endif
#else
    true;
#endif

// Puts a path into single quotes for the shell commands below, where spaces and most special
// characters then stand for themselves. The path must not contain a single quote, which would end
// the quoting.
std::string quoted(const std::string& path) {
  return "'" + path + "'";
}

TEST(OrdtraceCompare, HostileTheirsAnswersAtOnceWithTheRightStatus) {
  TempDir dir;
  write_file(dir.file("data"), kData);
  write_file(dir.file("stream"), pack(kData));
  const Table ours = our_table();
  write_file(dir.file("ours.tsv"), bytes_of(text_of(ours)));
  write_file(dir.file("last"), bytes_of(text_of({ours.back()})));
  // The length 4 is needed to keep the NUL, at which a plain literal would end. The bytes go
  // through a file because the argument of a command cannot hold a NUL. The message shows it as
  // \x00.
  write_file(dir.file("nul.tsv"),
             bytes_of(text_of(with_cell(ours, 2, "sym", std::string("'a\0'", 4)))));
  const std::string trace = quoted(dir.file("ours.tsv"));
  const std::string n = std::to_string(ours.size() - 1);
  // Comment or blank lines in a row are read up to 1 MiB of them; a line
  // "# more" is 7 bytes with its line end.
  const std::size_t mib = std::size_t{1} << 20, comments = mib / 7;
  // Builds the expected message from the line that goes over the limit and the line where the run
  // of comment or blank lines began.
  const auto too_many = [](std::size_t line, std::size_t from) {
    return "line " + std::to_string(line) +
           ": more than 1 MiB of comment or blank lines in a row, from line " +
           std::to_string(from) + " on, which no trace needs";
  };
  const std::size_t after = ours.size() + 1;  // the first line after the trace
  const struct {
    const char* name;
    std::string theirs;  // a shell command that writes THEIRS
    bool decoder;
    int status;
    std::string first_line;  // of the answer, or the trouble without the path
  } cases[] = {
      {"endless zero bytes, a stream", "cat /dev/zero", false, 1, "differ at symbol 0: bits"},
      {"endless zero bytes for a decoder", "cat /dev/zero", true, 2,
       "not a trace: its first line that is no comment names no column of ours; with --decoder, "
       "theirs must be a trace"},
      {"endless rows", "printf 'pos\\tsym\\n'; yes \"0\t'x'\"", false, 1,
       "differ at symbol 0: sym"},
      {"a line of 100 MB", "printf 'pos\\tsym\\t'; head -c 100000000 /dev/zero | tr '\\0' x", false,
       2, "line 1 is longer than 1 MiB, which no record needs"},
      {"a correct trace, then endless records",
       "cat " + trace + "; while cat " + quoted(dir.file("last")) + "; do :; done", false, 1,
       "differ at symbol " + n + ": pos"},
      {"endless comment lines", "yes '# more'", false, 2, too_many(comments + 1, 1)},
      {"endless comment lines for a decoder", "yes '# more'", true, 2, too_many(comments + 1, 1)},
      {"a correct trace, then endless comment lines", "cat " + trace + "; yes '# more'", false, 2,
       too_many(after + comments, after)},
      {"a correct trace, then endless blank lines", "cat " + trace + "; yes ''", false, 2,
       too_many(after + mib, after)},
      {"1 MiB of comment lines, then the trace",
       "yes '# more' | head -n " + std::to_string(comments) + "; printf '###\\n'; cat " + trace,
       false, 0, "same"},
      {"a byte-order mark", "printf '\\357\\273\\277'; cat " + trace, false, 0, "same"},
      {"CR-only line ends", "tr '\\n' '\\r' < " + trace, false, 2,
       "line 1: a carriage return inside the line; lines must end with \\n or \\r\\n, not with "
       "\\r alone"},
      {"a NUL in a cell", "cat " + quoted(dir.file("nul.tsv")), false, 2,
       "line 3, cell 3 (sym): ''a\\x00'' is not a symbol ('c', 0xHH, a number from 0 to 256, or "
       "END_OF_STREAM)"},
  };
  RunOptions capped;
  // With this cap a program that tried to gather all of an endless input would run out of memory
  // and fail the case, where without it the test could take up the machine's memory first.
  if (kCappable) capped.address_space_limit = 1ll << 30;
  for (const auto& c : cases) {
    // The status of a pipeline is that of its last command, so the shell returns ordtrace's own. A
    // run that does not end is stopped by timeout after 60 seconds with status 124, which no case
    // expects.
    const std::string command = "(" + c.theirs + ") | exec timeout 60 " + quoted(kOrdtrace) +
                                (c.decoder ? " --decoder" : "") + " --compare /dev/stdin " +
                                quoted(dir.file(c.decoder ? "stream" : "data"));
    const RunResult r = run_program("/bin/sh", {"-c", command}, capped);
    EXPECT_EQ(r.status, c.status) << c.name << "\n" << r.err;
    if (c.status == 2) {
      EXPECT_EQ(r.out, "") << c.name;
      EXPECT_EQ(r.err, "/dev/stdin: " + c.first_line + "\n") << c.name;
    } else {
      // Only the first line is checked, as the explanation may follow it. Standard error is left
      // alone because ours.tsv has no end lines here, so a correct trace brings notes about them.
      EXPECT_EQ(r.out.substr(0, r.out.find('\n')), c.first_line) << c.name;
    }
  }
}

}  // namespace
}  // namespace ordpack_test
