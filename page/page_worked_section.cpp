// The first steps of the window, each worked number by number.
#include "trace_page.h"

#include <algorithm>

#include "page_figures.h"
#include "page_text.h"

namespace ordpack {

std::string TracePage::worked_section() const {
  std::string s;
  if (window_.empty()) return "<p>The window is empty.</p>\n";
  const std::size_t n = std::min(window_.size(), PageOptions::WORKED_STEPS);
  s += format(
      "<p>The first %zu step%s of the window, from %s %s, with every number needed to redo "
      "them by hand. Intervals are in hex, as the trace writes them, with the decimal in "
      "brackets; &#8970;x&#8971; rounds down. First the encoder; then, beside it on a wide "
      "screen and below it on a narrow one, the same interval as a binary fraction and the "
      "decoder finding the symbol back.</p>\n",
      n, n == 1 ? "" : "s", window_.front().symbol == END_OF_STREAM ? "END_OF_STREAM at" : "byte",
      position_text(window_.front().position).c_str());
  for (std::size_t i = 0; i < n; ++i) {
    const TraceStep& st = window_[i];
    const std::string heading =
        format("%s %s: %s after %s", st.symbol == END_OF_STREAM ? "END_OF_STREAM at" : "Byte",
               position_text(st.position).c_str(), name_html(st.symbol).c_str(),
               st.position == 0 ? "0x00, the imagined byte before the file"
                                : name_html(st.context).c_str());
    StepSurroundings around = surroundings(i);
    around.explain = i == 0;
    s += worked_step(st, around, heading);
  }
  return s;
}

}  // namespace ordpack
