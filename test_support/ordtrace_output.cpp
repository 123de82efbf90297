// Reading what ordtrace writes (ordtrace_output.h).
#include "ordtrace_output.h"

#include <map>
#include <sstream>

namespace ordpack_test {

// Takes apart what ordtrace writes with plain string searches, so that tests can compare cells,
// attributes and text as strings. A trace is split into rows and labelled values; a page is
// checked for nesting, searched, or reduced to its text. run_page obtains the page by running the
// program, and details_rows passes each cell through plain_text. The functions share no state, and
// the page searches rely on the exact spelling of tags and attributes, so a change in the page's
// markup may need one here.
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
    // The rest after the last tab is a cell too, so even an empty line gives one cell and cells[0]
    // exists. Two tabs in a row give an empty cell between them.
    cells.push_back(line.substr(start));
    // What follows the records is on '#' lines: "# label<TAB>value<TAB>note".
    if (cells[0].rfind("# ", 0) == 0) {
      // at(1) throws if the line has no tab, and a repeated label keeps its last value.
      t.values[cells[0].substr(2)] = cells.at(1);
    } else {
      t.rows.push_back(cells);
    }
  }
  return t;
}

// Scans once from left to right with open as a stack of element names, and returns at the first
// fault.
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
        // A closing tag must match the innermost open element: in "<b><i></b>" the top of the
        // stack is i, so the b is refused.
        if (open.empty() || open.back() != tag.substr(1)) return "unbalanced </" + tag + ">";
        open.pop_back();
        continue;
      }
      // Cutting at a space or slash gives "br" for "br/" and "tr" for a tr with attributes.
      const std::string name = tag.substr(0, tag.find_first_of(" /"));
      if (name == "html") saw_html = true;
      if (tag.back() != '/') open.push_back(name);
      continue;
    }
    if (page[i] == '>') return "bare > at " + std::to_string(i);
    if (page[i] == '&') {
      const std::size_t semi = page.find(';', i);
      // Without a semicolon ref stays empty, which is neither named nor numeric and so is
      // reported.
      const std::string ref = page.substr(i + 1, semi == std::string::npos ? 0 : semi - i - 1);
      const bool named =
          !ref.empty() && ref.find_first_not_of("abcdefghijklmnopqrstuvwxyz") == std::string::npos;
      // At least one digit is required: "#65" and "#x41" pass, "#" and "#x" do not.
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
  // Searching on from at + 1, not from the end of the match, counts overlaps: "aa" occurs twice in
  // "aaa".
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
    ++n;
  }
  return n;
}

std::string plain_text(const std::string& html) {
  std::string text;
  for (std::size_t i = 0; i < html.size(); ++i) {
    if (html[i] == '<') {
      // i is left on the '>' and the loop's own increment steps past it; the ';' of a reference is
      // handled the same way.
      i = html.find('>', i);
      continue;
    }
    if (html[i] == '&') {
      const std::size_t semi = html.find(';', i);
      const std::string ref = html.substr(i + 1, semi - i - 1);
      const std::map<std::string, std::string> named = {
          {"amp", "&"}, {"lt", "<"}, {"gt", ">"}, {"quot", "\""}};
      unsigned cp = 0;
      if (named.count(ref) != 0) {
        text += named.at(ref);
      } else {
        // The digits start after "#x" or "#", so "#x41" and "#65" both give 65.
        cp = ref[1] == 'x' ? std::stoul(ref.substr(2), nullptr, 16) : std::stoul(ref.substr(1));
        // To UTF-8.
        if (cp < 0x80) {
          text += static_cast<char>(cp);
        } else if (cp < 0x800) {
          // Two bytes carry 5 and 6 bits: 0xE9 becomes 0xC3 0xA9.
          text += static_cast<char>(0xC0 | (cp >> 6));
          text += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
          // Three bytes carry 4, 6 and 6 bits: 0x2013 becomes 0xE2 0x80 0x93.
          text += static_cast<char>(0xE0 | (cp >> 12));
          text += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
          text += static_cast<char>(0x80 | (cp & 0x3F));
        }
      }
      i = semi;
      continue;
    }
    text += html[i];
  }
  return text;
}

std::vector<std::vector<std::string>> details_rows(const std::string& page) {
  std::vector<std::vector<std::string>> rows;
  const std::size_t table = page.find("<table class=\"details\">");
  if (table == std::string::npos) return rows;
  const std::size_t table_end = page.find("</table>", table);
  // Only rows whose id starts with d count. npos is the largest size_t, so the comparison also
  // ends the loop when no further row is found.
  for (std::size_t at = page.find("<tr id=\"d", table); at < table_end;
       at = page.find("<tr id=\"d", at + 1)) {
    const std::size_t end = page.find("</tr>", at);
    std::vector<std::string> cells;
    for (std::size_t td = page.find("<td>", at); td < end; td = page.find("<td>", td + 1)) {
      // The 4 is the length of "<td>"; a cell that carries attributes does not match that search.
      cells.push_back(plain_text(page.substr(td + 4, page.find("</td>", td) - td - 4)));
    }
    rows.push_back(cells);
  }
  return rows;
}

std::vector<std::string> attribute_values(const std::string& page, const std::string& name) {
  std::vector<std::string> values;
  // The leading space keeps a short name from matching the end of a longer one, as x would in cx.
  const std::string key = " " + name + "=\"";
  for (std::size_t at = page.find(key); at != std::string::npos; at = page.find(key, at + 1)) {
    const std::size_t start = at + key.size();
    values.push_back(page.substr(start, page.find('"', start) - start));
  }
  return values;
}

PageRun run_page(const std::string& ordtrace, const Bytes& input,
                 const std::vector<std::string>& options) {
  TempDir dir;
  write_file(dir.file("in"), input);
  std::vector<std::string> args = options;
  args.insert(args.end(), {"--html", dir.file("page.html"), dir.file("in")});
  PageRun run;
  run.result = run_program(ordtrace, args);
  if (exists(dir.file("page.html"))) {
    const Bytes page = read_file(dir.file("page.html"));
    run.page.assign(page.begin(), page.end());
  }
  return run;
}

}  // namespace ordpack_test
