// Why bits are owed: on a step of the reader's file that owes bits, what a
// coder that only shifted out settled bits would do with the same counts.
#include "trace_page.h"

#include <algorithm>

#include "interval.h"
#include "page_figures.h"
#include "page_text.h"

namespace ordpack {

std::string TracePage::owing_section() const {
  std::string s = "<section id=\"owing\"><h2>Why bits are owed</h2>\n";
  // Every step of the window where owing begins is tried: the figure shows
  // the one where a coder without owing fails, or else comes nearest to.
  constexpr std::size_t kSteps = 24;
  std::vector<NoOwingStep> run;
  std::size_t first = window_.size();
  const auto fails = [](const std::vector<NoOwingStep>& r) {
    return r.back().range_without < static_cast<std::uint32_t>(r.back().total);
  };
  const auto narrowest = [](const std::vector<NoOwingStep>& r) {
    std::uint32_t least = 65536;
    for (const NoOwingStep& x : r) least = std::min(least, x.range_without);
    return least;
  };
  for (std::size_t i = 0; i < window_.size(); ++i) {
    if (window_[i].owed_before != 0 || window_[i].straddles == 0) continue;
    const std::vector<TraceStep> steps(
        window_.begin() + static_cast<std::ptrdiff_t>(i),
        window_.begin() + static_cast<std::ptrdiff_t>(std::min(window_.size(), i + kSteps)));
    std::vector<NoOwingStep> candidate = without_owing(steps);
    const bool better = run.empty() || (fails(candidate) && !fails(run)) ||
                        (fails(candidate) == fails(run) && narrowest(candidate) < narrowest(run));
    if (better) {
      run.swap(candidate);
      first = i;
    }
    if (fails(run)) break;
  }
  if (first == window_.size()) {
    // The window may be the whole file, which then owes nothing anywhere.
    const bool whole_file = options_.from == 0 && window_bytes() == input_bytes_;
    return s + (whole_file ? "<p>No step of this file owes a bit, so there is nothing to show "
                             "here.</p></section>\n"
                           : "<p>No step of the window owes a bit, so there is nothing to show "
                             "here; another part of the file may have some.</p></section>\n");
  }
  const TraceStep& start = window_[first];
  // The interval once the step's settled bits are out: across the middle.
  std::uint16_t lo = start.narrowed_low, hi = start.narrowed_high;
  shift_settled(lo, hi, start.settled);
  s += format(
      "<p>At byte %s the share%s is %s&#8211;%s, across the middle: low is below 8000 and "
      "high above, so their first bits differ and no bit can be sent; and with low at 4000 "
      "or more and high below C000, the bit after it cannot settle either. Settling alone "
      "cannot magnify such an interval, however narrow it gets. The coder owes bits instead, "
      "one per doubling about the middle (%d here), and so keeps a width of 16,386 or "
      "more.</p>\n",
      position_text(start.position).c_str(),
      start.settled > 0 ? ", once its settled bits are shifted out," : "", hex4(lo).c_str(),
      hex4(hi).c_str(), start.straddles);
  if (run.empty()) return s + "</section>\n";
  s += "<figure>" + without_owing_figure(run) + "</figure>\n";
  const NoOwingStep& last = run.back();
  if (last.range_without < static_cast<std::uint32_t>(last.total)) {
    const std::string where =
        last.range_without == 0
            ? format("at byte %s it leaves the symbol an empty share",
                     position_text(last.position).c_str())
            : format("at byte %s it is %u values wide for a row whose total is %d",
                     position_text(last.position).c_str(), last.range_without, last.total);
    s += format(
        "<p>Coded with the same counts but without owing, the interval %s: %s. Some symbols no "
        "longer get a share of their own, and the arithmetic can no "
        "longer separate them. Owing one bit per doubling, to be paid when the interval "
        "finally leaves the middle, is what keeps 16 bits enough.</p>\n",
        run.size() == 1 ? "is too narrow at once" : "shrinks step by step", where.c_str());
  } else {
    s += format(
        "<p>Coded with the same counts but without owing, the interval shrinks to %u values "
        "(the real coder's never falls below 16,386) %s. Had the symbols stayed near the "
        "middle a little longer, it would have become narrower than a row's total, and some "
        "symbols would get no share at all; owing is what rules that out.</p>\n",
        narrowest(run),
        last.range_without > 0x4000
            ? format("before it leaves the middle at byte %s", position_text(last.position).c_str())
                  .c_str()
            : format("over these %zu steps", run.size()).c_str());
  }
  return s + "</section>\n";
}

}  // namespace ordpack
