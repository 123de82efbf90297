// The steps worked by hand: the window's first, then the first of each kind
// the window has (cheap, owing, paying, halving) and any the reader asked
// for, each number by number.
#include "trace_page.h"

#include "page_figures.h"
#include "page_text.h"

namespace ordpack {

// Introduces the steps picked for working by hand and joins their blocks in coding order.
// TracePage::add has already chosen them, with the row each was coded with, and surroundings adds
// the sent bits and code values before worked_step draws the block. An empty window returns early,
// since front() needs an element.
std::string TracePage::worked_section() const {
  if (window_.empty()) return "<p>The window is empty.</p>\n";
  std::string s = format(
      "<p>%zu step%s of the window, from %s %s on, with every number needed to redo them by "
      "hand: the first, then the first of each kind the window has, a cheap step (a pair "
      "seen before), one that owes bits, one that pays them and one after which a row is "
      "halved. <code>--work OFFSET</code> adds the byte at OFFSET. Intervals are in hex, as "
      "the trace writes them, with the decimal in brackets; &#8970;x&#8971; rounds down. "
      "First the encoder; then, beside it on a wide screen and below it on a narrow one, the "
      "same interval as a binary fraction and the decoder finding the symbol back.</p>\n",
      worked_.size(), worked_.size() == 1 ? "" : "s",
      window_.front().symbol == END_OF_STREAM ? "END_OF_STREAM at" : "byte",
      position_text(window_.front().position).c_str());
  for (const Worked& w : worked_) {
    // w.step is an index into the window, not a position in the file.
    const TraceStep& st = window_[w.step];
    const std::string heading = format(
        "%s %s: %s after %s &#8212; %s", st.symbol == END_OF_STREAM ? "END_OF_STREAM at" : "Byte",
        position_text(st.position).c_str(), name_html(st.symbol).c_str(),
        st.position == 0 ? "0x00, the imagined byte before the file"
                         : name_html(st.context).c_str(),
        w.kinds.c_str());
    StepSurroundings around = surroundings(w.step);
    // Only the first block carries the long explanations, so the later ones show little more than
    // their numbers.
    around.explain = w.step == worked_.front().step;
    s += worked_step(st, around, heading);
  }
  return s;
}

}  // namespace ordpack
