// Why bits are owed: on a step of the reader's file that owes bits, what a
// coder that only shifted out settled bits would do with the same counts.
#include "trace_page.h"

#include "page_figures.h"
#include "page_text.h"

namespace ordpack {

// Works in three passes: find the peak of owing in the window, walk back to where that run began,
// then replay the steps from there through without_owing. The closing paragraph depends on whether
// the replayed interval ended narrower than the row's total.
std::string TracePage::owing_section() const {
  std::string s = "<section id=\"owing\"><h2>Why bits are owed</h2>\n";
  // The step of the window that owes the most, from the start of its run.
  std::size_t most = window_.size();
  // window_.size() stands for "none found yet". The comparison is strict, so among steps that owe
  // equally many bits the earliest is kept.
  for (std::size_t i = 0; i < window_.size(); ++i) {
    if (window_[i].owed_after > 0 &&
        (most == window_.size() || window_[i].owed_after > window_[most].owed_after)) {
      most = i;
    }
  }
  if (most == window_.size()) {
    return s + "<p>No step of the window owes a bit, so there is nothing to show here; a "
               "longer window or another part of the file will have some.</p></section>\n";
  }
  // Stops at a step that started with nothing owed, or at index 0 when the window opens in the
  // middle of a run.
  std::size_t first = most;
  while (first > 0 && window_[first].owed_before > 0) --first;
  std::vector<TraceStep> steps;
  // The copy starts at first and takes at most 24 steps, which bounds the figure. It does not stop
  // when the owed bits are paid.
  for (std::size_t i = first; i < window_.size() && steps.size() < 24; ++i) {
    steps.push_back(window_[i]);
  }
  const std::vector<NoOwingStep> run = without_owing(steps);
  s += format(
      "<p>From byte %s the interval lands across the middle, where neither 0 nor 1 can be "
      "sent: low is just below 8000 and high just above. Without owing, settling alone "
      "cannot magnify such an interval, however narrow it gets. The coder here owes up to %d "
      "bit%s instead, magnifying about the middle, and keeps a width of 16,386 or more.</p>\n",
      position_text(window_[first].position).c_str(), window_[most].owed_after,
      window_[most].owed_after == 1 ? "" : "s");
  if (run.empty()) return s + "</section>\n";
  s += "<figure>" + without_owing_figure(run) + "</figure>\n";
  const NoOwingStep& last = run.back();
  // A row's total is the number of equal slots the interval is divided into. With 200 values for a
  // total of 300, some slots get no value, so a symbol with a small count can end up with an empty
  // share.
  if (last.range_without < static_cast<std::uint32_t>(last.total)) {
    s += format(
        "<p>Coded with the same counts but without owing, the interval shrinks step by step "
        "and, at byte %s, is %u values wide for a row whose total is %d: some symbols no "
        "longer get a share of their own, and the arithmetic can no longer separate them. "
        "Owing one bit per doubling, to be paid when the interval finally leaves the middle, "
        "is what keeps 16 bits enough.</p>\n",
        position_text(last.position).c_str(), last.range_without, last.total);
  } else {
    // Starts at the full 16-bit space so that the first real width replaces it. Widths of 0 are
    // left out, or they would always win the minimum; the last step still counts, since its width
    // is at least its row's total.
    std::uint32_t narrowest = 65536;
    for (const NoOwingStep& r : run) {
      if (r.range_without > 0) narrowest = std::min(narrowest, r.range_without);
    }
    s += format(
        "<p>Coded with the same counts but without owing, the interval shrinks to %u values "
        "(the real coder's never falls below 16,386) before it leaves the middle by chance "
        "here. A few more such steps and it would be narrower than a row's total, and some "
        "symbols would get no share at all; owing is what rules that out.</p>\n",
        narrowest);
  }
  return s + "</section>\n";
}

}  // namespace ordpack
