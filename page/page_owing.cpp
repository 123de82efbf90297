// Why bits are owed: on a step of the reader's file that owes bits, what a
// coder that only shifted out settled bits would do with the same counts.
#include "trace_page.h"

#include <algorithm>
#include <cmath>

#include "interval.h"
#include "page_figures.h"
#include "page_style.h"
#include "page_text.h"
#include "svg_draw.h"

namespace ordpack {

// Replays traced steps through a coder that shifts out settled bits but never doubles about the
// middle, and sets its interval widths beside the traced ones. owing_section tries the steps where
// a debt begins, gives without_owing up to 24 steps from each, and keeps the run that fails or
// else gets narrowest. That run goes to without_owing_figure, and its last entry decides the
// closing text. Both read the run's first or last entry, so they need a run that is not empty,
// which without_owing returns for any non-empty input.
std::vector<NoOwingStep> without_owing(const std::vector<TraceStep>& steps) {
  std::vector<NoOwingStep> run;
  if (steps.empty()) return run;
  // Both coders start from the same traced interval; after that the replay takes only counts,
  // totals, positions and the real widths from the trace. The type is signed because an empty
  // share at low 0 puts the high end at -1, which an unsigned value would wrap to a huge one.
  std::int64_t low = steps[0].low, high = steps[0].high;
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const TraceStep& st = steps[i];
    const std::int64_t range = high - low + 1;
    // Multiplying before dividing keeps the share as fine as integers allow. With low 32752, a
    // range of 32, a total of 100 and counts 10 to 11, the ends are 32752 + 3 = 32755 and 32752 +
    // 3 - 1 = 32754: the share is empty. With counts 10 to 13 the high end is 32755 and one value
    // is left.
    const std::int64_t nlow = low + range * st.cum_low / st.total;
    const std::int64_t nhigh = low + range * st.cum_high / st.total - 1;
    // The width without owing starts at 0 and stays so if the share proves empty; the figure and
    // the text both take 0 to mean that.
    NoOwingStep r{st.position, static_cast<std::uint32_t>(st.high_after - st.low_after + 1), 0,
                  st.total};
    if (nhigh < nlow) {
      run.push_back(r);  // an empty share: the symbol cannot be coded
      break;
    }
    // The casts lose nothing: a share lies within low to high, which are 16-bit values at the
    // start and after each shift.
    auto lo = static_cast<std::uint16_t>(nlow), hi = static_cast<std::uint16_t>(nhigh);
    // Only settled bits widen this interval, by a factor of two each. When the ends lie on either
    // side of the middle none settle, and the interval keeps its narrowed width for the next step.
    shift_settled(lo, hi, settled_bits(lo, hi));
    low = lo;
    high = hi;
    r.range_without = static_cast<std::uint32_t>(high - low + 1);
    // The entry is stored before the stop test, so the step that ends the run is its last entry.
    // The caller relies on this when it judges a run by back().
    run.push_back(r);
    // Too narrow to give each of the row's symbols a share of its own; or
    // back to a width where owing would not have been needed.
    if (high - low + 1 < st.total || high - low + 1 > 0x4000) break;
  }
  return run;
}

// Needs at least one entry, because the axis label reads run.front().
std::string without_owing_figure(const std::vector<NoOwingStep>& run) {
  constexpr double width = 460, left = 38, right = 10, top = 28, h = 180;
  const double w = width - left - right;
  const std::size_t n = std::max<std::size_t>(run.size(), 2);
  // Each step sits in the centre of an equal slot: with 4 steps the slots are 103 units wide and
  // the first point is at 38 + 51.5 = 89.5.
  const auto px = [&](std::size_t i) { return left + (static_cast<double>(i) + 0.5) * w / n; };
  // A log scale of 16 doublings over the plot's height: 65536 values land at y 28, 256 at 118 and
  // 1 at 208. The floor of 1 keeps a width of 0 away from log2, which would give minus infinity.
  const auto py = [&](double width_values) {
    return top + h - std::log2(std::max(width_values, 1.0)) / 16 * h;
  };
  Svg svg(width, top + h + 42,
          "The interval's width with owed bits and without, step by step, on a log scale");
  svg.raw("<g font-size=\"13\">\n");
  for (int b = 0; b <= 16; b += 4) {
    svg.line(left, py(std::ldexp(1.0, b)), width - right, py(std::ldexp(1.0, b)),
             "stroke=\"#e4e4e4\"");
    svg.text(left - 4, py(std::ldexp(1.0, b)) + 4,
             format("2<tspan dy=\"-4\" font-size=\"9\">%d"
                    "</tspan>",
                    b),
             "text-anchor=\"end\"");
  }
  // The line without owing leaves out a width of 0, so it stops one step short of an empty share
  // while the other two run on.
  std::string with, without, floor_line;
  for (std::size_t i = 0; i < run.size(); ++i) {
    append_point(with, px(i), py(run[i].range_with));
    if (run[i].range_without > 0) append_point(without, px(i), py(run[i].range_without));
    append_point(floor_line, px(i), py(run[i].total));
  }
  svg.polyline(floor_line, "stroke=\"#a50f15\" stroke-dasharray=\"4 3\"");
  svg.polyline(with, format("stroke=\"%s\" stroke-width=\"2\"", kShareColour));
  svg.polyline(without, format("stroke=\"%s\" stroke-width=\"2\"", kFrameColour));
  // The squares mark single steps and keep a run of one step visible, since a line through one
  // point has no length.
  for (std::size_t i = 0; i < run.size(); ++i) {
    svg.rect(px(i) - 2.5, py(run[i].range_with) - 2.5, 5, 5, format("fill=\"%s\"", kShareColour));
    if (run[i].range_without > 0) {
      svg.rect(px(i) - 2.5, py(run[i].range_without) - 2.5, 5, 5,
               format("fill=\"%s\"", kFrameColour));
    }
  }
  // The dash argument is pasted straight after the previous attribute, so a non-empty one has to
  // bring its own leading space.
  const auto key = [&](double x, double y, const char* colour, const char* dash,
                       const char* label) {
    svg.line(x, y - 4, x + 20, y - 4, format("stroke=\"%s\" stroke-width=\"2\"%s", colour, dash));
    svg.text(x + 24, y, label);
  };
  key(left, 12, kShareColour, "", "with owed bits");
  key(left + 122, 12, kFrameColour, "", "without");
  key(left + 210, 12, "#a50f15", " stroke-dasharray=\"4 3\"", "the row's total");
  svg.text(left + w / 2, top + h + 19,
           format("steps from byte %s on", position_text(run.front().position).c_str()),
           "text-anchor=\"middle\"");
  svg.text(left + w / 2, top + h + 36, "width of the interval after each step (values)",
           "text-anchor=\"middle\"");
  svg.raw("</g>\n");
  return svg.done();
}

std::string TracePage::owing_section() const {
  std::string s;
  // Every step of the window where owing begins is tried: the figure shows
  // the one where a coder without owing fails, or else comes nearest to.
  constexpr std::size_t kSteps = 24;
  std::vector<NoOwingStep> run;
  std::size_t first = window_.size();
  // Testing the last entry is enough, as without_owing stops at the first width below the total;
  // an empty share counts too, its width being 0.
  const auto fails = [](const std::vector<NoOwingStep>& r) {
    return r.back().range_without < static_cast<std::uint32_t>(r.back().total);
  };
  const auto narrowest = [](const std::vector<NoOwingStep>& r) {
    std::uint32_t least = 65536;
    for (const NoOwingStep& x : r) least = std::min(least, x.range_without);
    return least;
  };
  for (std::size_t i = 0; i < window_.size(); ++i) {
    // A debt must begin here: a step that already owed bits would start the replay from an
    // interval that owing had widened.
    if (window_[i].owed_before != 0 || window_[i].straddles == 0) continue;
    // Near the window's end the slice is shorter: from step 90 of 100 it holds 10 steps. It always
    // holds step i itself, so the candidate has an entry to judge.
    const std::vector<TraceStep> steps(
        window_.begin() + static_cast<std::ptrdiff_t>(i),
        window_.begin() + static_cast<std::ptrdiff_t>(std::min(window_.size(), i + kSteps)));
    std::vector<NoOwingStep> candidate = without_owing(steps);
    // A failing run beats one that does not fail, even if the latter got narrower. As the loop
    // ends at the first failure, the widths are compared only between runs that do not fail, and
    // on a tie the earlier stays.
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
                             "here.</p>\n"
                           : "<p>No step of the window owes a bit, so there is nothing to show "
                             "here; another part of the file may have some.</p>\n");
  }
  const TraceStep& start = window_[first];
  // The interval once the step's settled bits are out: across the middle.
  std::uint16_t lo = start.narrowed_low, hi = start.narrowed_high;
  // lo and hi are copies that the shift changes in place; the trace keeps its values.
  shift_settled(lo, hi, start.settled);
  // The 16,386 follows from when doubling stops. Either low is at most 3FFF with high at least
  // 8000, or low is at most 7FFF with high at least C000; both leave at least 4002 hexadecimal
  // values, which is 16,386.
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
  if (run.empty()) return s;
  s += "<figure>" + without_owing_figure(run) + "</figure>\n";
  const NoOwingStep& last = run.back();
  // The same test as fails(run). Below the total, rounding can leave a symbol nothing: with 250
  // values for a total of 300, a first symbol of count 1 gets 250 / 300 = 0 values.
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
    // A last width above 0x4000 means the replay stopped because it had left the middle; otherwise
    // the steps ran out first. The strings made inside the conditional live until the whole
    // statement ends, so their c_str() pointers are still valid when the outer format reads them.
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
  return s;
}

}  // namespace ordpack
