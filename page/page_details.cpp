// The details table of the window's steps and the run's summary.
#include "trace_page.h"

#include "page_style.h"
#include "page_text.h"
#include "svg_draw.h"

namespace ordpack {

namespace {
// The rows of the details that print; the style sheet's print rules hide
// the others (tr:nth-child(n+42): the header row, then these).
constexpr std::size_t kPrintedDetails = 40;
}  // namespace

std::string TracePage::details_section() const {
  std::string s =
      "<p>The trace's columns for each byte of the window: the context, the count and the "
      "total before the byte is counted, the cost, the interval before (low, high) and the "
      "share (nlow, nhigh), the bits owed afterwards, a halving of the new context's row, and "
      "the bits sent (owed bits underlined). <i>after</i> is the interval once the settled bits "
      "are "
      "out and any straddle expanded: the next row's low and high. The position links back "
      "to the byte.</p>\n";
  // The table scrolls in a box of its own, so that its header stays in
  // sight however wide the table is for the screen.
  s += "<div class=\"details-box\"><table class=\"details\"><tr>";
  // The trace's original columns: the added ones would take the page past
  // its size on a full window, and "after" shows the renormalised interval.
  for (std::size_t c = 0; c <= TRACE_BITS_COLUMN; ++c) {
    s += std::string("<th>") + trace_column_name(c) + "</th>";
  }
  s += "<th>after</th></tr>\n";
  std::vector<std::string> cells(TRACE_COLUMNS);
  for (std::size_t i = 0; i < window_.size(); ++i) {
    const TraceStep& st = window_[i];
    trace_cells(st, cells);
    const unsigned long long at = st.position;
    // END_OF_STREAM is no byte of the window's text, so it has no link.
    if (st.symbol == END_OF_STREAM) {
      s += format("<tr id=\"d%llu\"><td>%s</td>", at, cells[0].c_str());
    } else {
      s += format("<tr id=\"d%llu\"><td><a href=\"#b%llu\">%s</a></td>", at,
                  static_cast<unsigned long long>(anchor_[i]), cells[0].c_str());
    }
    for (std::size_t c = 1; c <= TRACE_BITS_COLUMN; ++c) {
      if (c != TRACE_BITS_COLUMN) {
        s += "<td>" + content_escape(cells[c]) + "</td>";
        continue;
      }
      const std::string& bits = cells[c];
      const std::size_t owed = static_cast<std::size_t>(st.owed_paid);
      if (owed > 0) {
        s += "<td>" + bits.substr(0, 1) + "<span class=\"owed\">" + bits.substr(1, owed) +
             "</span>" + bits.substr(1 + owed) + "</td>";
      } else {
        s += "<td>" + bits + "</td>";
      }
    }
    s += "<td>" + hex4(st.low_after) + "&#8211;" + hex4(st.high_after) + "</td></tr>\n";
  }
  s += "</table></div>\n";
  if (window_.size() > kPrintedDetails) {
    s += format(
        "<p class=\"print-note\">On paper the table stops after its first %zu rows; the page "
        "on screen holds all %s, and <code>ordtrace FILE</code> prints the trace of every "
        "byte.</p>\n",
        kPrintedDetails, thousands(static_cast<long long>(window_.size())).c_str());
  }
  return s;
}

std::string TracePage::summary_section(const TraceEnd& end, const TraceSummary& summary) const {
  std::string s = "<table>\n";
  const auto add_row = [&](const TraceSummary::Row& r) {
    s += "<tr><th>" + html_escape(r.label) + "</th><td class=\"v\">" + html_escape(r.value) +
         "</td><td>" + html_escape(r.note) + "</td></tr>\n";
  };
  for (TraceSummary::Row r : summary.rows(end)) {
    // The overhead's share with its significant digits, however small.
    if (r.label == "coder overhead") {
      const double ideal = ideal_ + end_ideal_;
      r.note = "bits, " +
               percent_text(8.0 * static_cast<double>(summary.stream_bytes()) - ideal, ideal) +
               " above the ideal cost";
    }
    add_row(r);
  }
  for (const TraceSummary::Row& r : termination_rows(end)) add_row(r);
  return s + "</table>\n";
}

}  // namespace ordpack
