// Reading what ordtrace writes, for the tests of its trace, its page and
// its command line: the tab-separated trace, and the page's tags, text,
// tables and attributes.
#ifndef TEST_SUPPORT_ORDTRACE_OUTPUT_H
#define TEST_SUPPORT_ORDTRACE_OUTPUT_H

#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "test_support.h"

namespace ordpack_test {

// ordtrace --tsv as read back: the header is skipped.
struct TsvTrace {
  std::vector<std::vector<std::string>> rows;  // the symbol lines, split at tabs
  std::map<std::string, std::string> values;   // the rows after them: label -> value
};
TsvTrace parse_tsv(const std::string& text);

// A small checker for the pages: every tag is closed in order (void tags are
// written self-closed), every '&' starts a character reference, and text
// never holds a bare '<' or '>'. Returns what is wrong, or "".
std::string check_well_formed(const std::string& page);

// How many times part occurs in text, overlaps included.
std::size_t occurrences(const std::string& text, const std::string& part);

// Text between tags with its character references undone (named ones and
// numeric ones, as UTF-8).
std::string plain_text(const std::string& html);

// The cells of the details table's rows, as plain text.
std::vector<std::vector<std::string>> details_rows(const std::string& page);

// The values of every name="..." attribute, in page order.
std::vector<std::string> attribute_values(const std::string& page, const std::string& name);

// A run of the program ordtrace on input with --html after options: the
// program's result and the page (empty when it wrote none).
struct PageRun {
  RunResult result;
  std::string page;
};
PageRun run_page(const std::string& ordtrace, const Bytes& input,
                 const std::vector<std::string>& options);

}  // namespace ordpack_test

#endif  // TEST_SUPPORT_ORDTRACE_OUTPUT_H
