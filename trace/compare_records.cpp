// Their trace against our records, line by line as it is read: the header,
// each record's cells, the rows after the records, and the explanation of
// the first difference. Reading stops as soon as the answer is known.
#include <algorithm>
#include <deque>

#include "compare_steps.h"
#include "explanations.h"
#include "trace_cells.h"

namespace ordpack {

namespace {

// Their header: for each of their cells, our column or none.
struct Header {
  std::vector<std::string> names;
  std::vector<int> column;              // index in our layout, -1: ignored
  std::vector<const ColumnInfo*> info;  // nullptr where ignored
  std::vector<std::size_t> order;       // their known cells in our column order
  std::size_t line = 0;
};

// A record before the difference, which agrees: our cells of their columns,
// and their line.
struct Before {
  std::vector<std::string> ours;
  std::string theirs;
};

// The labels of the rows after the records that are compared when their
// trace has them ("# termination<TAB>bits...").
const char* const kEndLabels[] = {"termination", "fill", "start", "end", "stream"};

// A comparison of traces as it goes.
struct Run {
  Header header;
  Comparison result;
  std::deque<Before> before;  // at most three
  std::string their_line;     // at the difference
  StepValues our_step;
  std::vector<std::string> our_cells;
  std::vector<std::string> range_notes;  // their values outside their columns' ranges
  std::vector<std::pair<std::string, std::string>> their_end;  // label, value
  std::string end_explanation;
  bool differs = false;
  bool our_last_was_end = false;
  std::uint64_t records = 0;  // theirs so far
};

std::string padded(const std::string& text, std::size_t width) {
  return text.size() >= width ? text : text + std::string(width - text.size(), ' ');
}

// Reads the header; "" or what is wrong with it.
std::string read_header(TheirLines& lines, const TableLayout& layout, Run& run) {
  std::string line;
  while (lines.next(line) && (line.empty() || line[0] == '#')) {
  }
  if (!lines.bytes().trouble().empty()) return lines.bytes().trouble();
  Header& h = run.header;
  h.names = split(line, '\t');
  h.line = lines.number();
  h.column.assign(h.names.size(), -1);
  h.info.assign(h.names.size(), nullptr);
  std::vector<bool> seen(layout.count, false);
  for (std::size_t c = 0; c < h.names.size(); ++c) {
    for (std::size_t k = 0; k < layout.count; ++k) {
      if (h.names[c] == layout.columns[k].name) h.column[c] = static_cast<int>(k);
    }
    if (h.column[c] < 0) {
      run.result.notes.push_back(
          format("column %zu of the header, '%s', is not one of the trace's; it is ignored", c + 1,
                 shown(h.names[c]).c_str()));
      continue;
    }
    const std::size_t k = static_cast<std::size_t>(h.column[c]);
    if (seen[k]) {
      return format("line %zu, cell %zu: column '%s' is named twice", h.line, c + 1,
                    shown(h.names[c]).c_str());
    }
    seen[k] = true;
    h.info[c] = column_info(h.names[c]);
    h.order.push_back(c);
  }
  if (!seen[0]) return format("line %zu: the header has no column 'pos'", h.line);
  std::sort(h.order.begin(), h.order.end(),
            [&](std::size_t a, std::size_t b) { return h.column[a] < h.column[b]; });
  return "";
}

// Reads a record's cells; "" or what is wrong with them.
std::string read_cells(const Header& h, const std::string& line, std::size_t number,
                       std::vector<std::string>& cells, std::vector<CellValue>& values) {
  cells = split(line, '\t');
  if (cells.size() != h.names.size()) {
    return format("line %zu: %zu cells, where the header has %zu", number, cells.size(),
                  h.names.size());
  }
  values.resize(cells.size());
  std::string why;
  for (std::size_t c = 0; c < cells.size(); ++c) {
    if (h.info[c] == nullptr) continue;
    if (!parse_cell(h.info[c]->notation, cells[c], values[c], why)) {
      return format("line %zu, cell %zu (%s): '%s' %s", number, c + 1, h.names[c].c_str(),
                    shown(cells[c]).c_str(), why.c_str());
    }
  }
  return "";
}

// A row after the records, kept when it is one that is compared.
void note_end_row(Run& run, const std::string& line) {
  std::size_t from = 1;
  while (from < line.size() && line[from] == ' ') ++from;
  const std::vector<std::string> cells = split(line.substr(from), '\t');
  for (const char* label : kEndLabels) {
    if (cells[0] != label) continue;
    const std::string value = cells.size() > 1 ? cells[1] : "";
    for (auto& row : run.their_end) {
      if (row.first == label) row.second = value;
    }
    if (std::none_of(run.their_end.begin(), run.their_end.end(),
                     [&](const auto& row) { return row.first == label; })) {
      run.their_end.emplace_back(label, value);
    }
  }
}

void set_difference(Run& run, std::uint64_t position, std::vector<std::string> fields) {
  run.differs = true;
  run.result.position = position;
  run.result.fields = std::move(fields);
}

// Their record against our next one; true once they differ.
bool compare_record(Run& run, OurRecords& ours, bool& ours_left, const std::string& line,
                    const std::vector<std::string>& cells, const std::vector<CellValue>& values) {
  const Header& h = run.header;
  const std::uint64_t i = run.records++;
  if (ours_left) ours_left = ours.next();
  if (!ours_left) {
    // Their trace runs on past our END_OF_STREAM (or our refusal).
    set_difference(run, i, {"pos"});
    run.result.ours = {""};
    for (std::size_t c = 0; c < h.names.size(); ++c) {
      if (h.column[c] == 0) run.result.theirs = {cells[c]};
    }
    run.their_line = line;
    return true;
  }
  run.our_last_was_end = ours.values().last;
  std::vector<std::string> fields;
  for (const std::size_t c : h.order) {
    const ColumnInfo& info = *h.info[c];
    const std::string& our_cell = ours.cells()[static_cast<std::size_t>(h.column[c])];
    CellValue our;
    std::string ignored;
    parse_cell(info.notation, our_cell, our, ignored);
    if (info.notation == Notation::cost) our.real = ours.values().cost;  // the exact cost
    if (same_value(info.notation, our, values[c])) continue;
    fields.push_back(h.names[c]);
    run.result.ours.push_back(our_cell);
    run.result.theirs.push_back(cells[c]);
    if (!in_range(info, values[c])) {
      run.range_notes.push_back(format("%s: theirs, %s, is outside the column's range, %s",
                                       info.name, shown(cells[c]).c_str(),
                                       range_text(info).c_str()));
    }
  }
  if (!fields.empty()) {
    set_difference(run, i, fields);
    run.our_step = ours.values();
    run.our_cells = ours.cells();
    run.their_line = line;
    return true;
  }
  Before b;
  for (const std::size_t c : h.order) {
    b.ours.push_back(ours.cells()[static_cast<std::size_t>(h.column[c])]);
  }
  b.theirs = line;
  run.before.push_back(b);
  if (run.before.size() > 3) run.before.pop_front();
  return false;
}

// With every record the same: the rows after them, ours against theirs.
void compare_end(Run& run, OurRecords& ours) {
  for (const EndRow& row : ours.end_rows()) {
    const auto theirs = std::find_if(run.their_end.begin(), run.their_end.end(),
                                     [&](const auto& r) { return r.first == row.label; });
    if (theirs == run.their_end.end()) {
      if (row.noted_when_missing) {
        run.result.notes.push_back(format("the trace has no line '# %s': the %s was not compared",
                                          row.label.c_str(), row.label.c_str()));
      }
      if (!row.owed_when_missing) continue;
    } else if (theirs->second == row.value) {
      continue;
    }
    const std::string their_value = theirs == run.their_end.end() ? "" : theirs->second;
    set_difference(run, ours.end_position(), {row.label});
    run.result.ours = {row.value};
    run.result.theirs = {their_value};
    run.end_explanation =
        format("After the records, their '# %s' differs from ours:\n", row.label.c_str()) +
        "  ours    " + row.value + (row.note.empty() ? "" : "  (" + row.note + ")") + "\n" +
        "  theirs  " +
        (theirs == run.their_end.end() ? "none: their trace does not have the line"
                                       : shown(their_value, MAX_LINE)) +
        "\n";
    return;
  }
}

// The differing record, ours and theirs side by side, then our values
// worked out with each differing column's formula.
std::string explain_fields(const Run& run) {
  const Header& h = run.header;
  const Comparison& r = run.result;
  std::string e = format("Symbol %llu, ours and theirs (* where they differ):\n",
                         static_cast<unsigned long long>(r.position));
  const std::vector<std::string> theirs = split(run.their_line, '\t');
  std::size_t width = 6;
  for (const std::size_t c : h.order) width = std::max(width, h.names[c].size() + 2);
  e += "  " + padded("", width) + padded("ours", 16) + "theirs\n";
  for (const std::size_t c : h.order) {
    const bool differing =
        std::find(r.fields.begin(), r.fields.end(), h.names[c]) != r.fields.end();
    std::string row = (differing ? "* " : "  ") + padded(h.names[c], width) +
                      padded(run.our_cells[static_cast<std::size_t>(h.column[c])], 16) +
                      shown(theirs[c], MAX_LINE);
    while (row.back() == ' ') row.pop_back();  // empty cells leave no blanks at the end
    e += row + "\n";
  }
  for (const std::string& note : run.range_notes) e += "  " + note + "\n";
  e += "\nThe step's inputs, ours: " + inputs_line(run.our_step) + "\n";
  e += "\nOur values, worked out (docs/format.md):\n";
  std::vector<std::string (*)(const StepValues&)> told;
  for (const std::string& field : r.fields) {
    const auto formula = column_info(field)->formula;
    // Columns that share one working (low_after, high_after) show it once.
    if (std::find(told.begin(), told.end(), formula) != told.end()) continue;
    told.push_back(formula);
    e += "  " + formula(run.our_step) + "\n";
  }
  return e;
}

// The records before the difference, which agree: ours then theirs, each
// column as wide as its widest cell.
std::string explain_before(const Run& run) {
  const Header& h = run.header;
  std::vector<std::vector<std::string>> rows(1);
  for (const std::size_t c : h.order) rows[0].push_back(h.names[c]);
  for (const Before& b : run.before) {
    rows.push_back(b.ours);
    const std::vector<std::string> cells = split(b.theirs, '\t');
    std::vector<std::string> known;
    for (const std::size_t c : h.order) known.push_back(shown(cells[c], MAX_LINE));
    rows.push_back(known);
  }
  std::vector<std::size_t> widths(rows[0].size(), 0);
  for (const auto& row : rows) {
    for (std::size_t c = 0; c < row.size(); ++c) widths[c] = std::max(widths[c], row[c].size());
  }
  std::string e = "\nThe steps before it, which agree, ours then theirs:\n";
  for (std::size_t r = 0; r < rows.size(); ++r) {
    std::string text = r == 0 ? "        " : r % 2 == 1 ? "ours    " : "theirs  ";
    for (std::size_t c = 0; c < rows[r].size(); ++c) text += padded(rows[r][c], widths[c] + 1);
    while (!text.empty() && text.back() == ' ') text.pop_back();
    e += "  " + text + "\n";
  }
  return e;
}

std::string explain(const Run& run) {
  const Comparison& r = run.result;
  const bool position = r.fields[0] == "pos";
  std::string e;
  if (position && r.theirs[0].empty()) {
    e = format(
        "Their trace ends after %llu record(s); ours goes on with the record of symbol %llu "
        "(%s).\n",
        static_cast<unsigned long long>(run.records), static_cast<unsigned long long>(r.position),
        symbol_name(run.our_step.symbol).c_str());
  } else if (position && r.ours[0].empty()) {
    e = run.our_last_was_end
            ? format("Their trace has a record %llu, after our last one, END_OF_STREAM's.\n",
                     static_cast<unsigned long long>(r.position))
            : format(
                  "Their trace has a record %llu, after our last one: our decoder refuses the "
                  "stream there.\n",
                  static_cast<unsigned long long>(r.position));
    e += "  theirs  " + shown(run.their_line, MAX_LINE) + "\n";
  } else if (!run.end_explanation.empty()) {
    e = run.end_explanation;
  } else {
    e = explain_fields(run);
  }
  if (!run.before.empty()) e += explain_before(run);
  return e;
}

}  // namespace

Comparison compare_trace(OurRecords& ours, TheirLines& lines) {
  Run run;
  const std::string wrong = read_header(lines, ours.layout(), run);
  if (!wrong.empty()) return trouble(wrong);
  std::string line;
  std::vector<std::string> cells;
  std::vector<CellValue> values;
  bool ours_left = true;
  while (!run.differs && lines.next(line)) {
    if (line.empty()) continue;
    if (line[0] == '#') {
      note_end_row(run, line);
      continue;
    }
    const std::string bad = read_cells(run.header, line, lines.number(), cells, values);
    if (!bad.empty()) return trouble(bad);
    compare_record(run, ours, ours_left, line, cells, values);
  }
  if (!lines.bytes().trouble().empty()) return trouble(lines.bytes().trouble());
  if (!run.differs && ours_left && ours.next()) {
    // Their trace ends before ours.
    set_difference(run, run.records, {"pos"});
    run.result.ours = {ours.cells()[0]};
    run.result.theirs = {""};
    run.our_step = ours.values();
    run.our_cells = ours.cells();
  } else if (!run.differs) {
    compare_end(run, ours);
  }
  if (!run.differs) {
    run.result.first_line = "same";
    return run.result;
  }
  run.result.outcome = Comparison::Outcome::differ;
  run.result.first_line = first_line_of(run.result.position, run.result.fields);
  run.result.explanation = explain(run);
  return run.result;
}

}  // namespace ordpack
