// The narrowings: steps of the window chosen to teach, or in a row, each
// drawn as the interval, the share and its magnification.
#include "trace_page.h"

#include <algorithm>
#include "interval.h"
#include "page_figures.h"
#include "page_style.h"
#include "page_text.h"
#include "svg_draw.h"

namespace ordpack {

// Picks steps of the traced window and turns each into a captioned figure with its worked numbers.
// narrowing_section writes the legend, asks chosen_narrowings for pairs of step and role, and
// passes each pair to narrowing_figure. A pair's step is an index into window_, not a file
// position, so the pairs hold only while window_ stays unchanged. With a count set in the options
// the first steps are taken in a row; otherwise steps are picked for their roles, one entry per
// step, in step order.
std::vector<TracePage::Narrowing> TracePage::chosen_narrowings() const {
  std::vector<Narrowing> chosen;
  if (options_.narrowings != 0) {
    // Asking for more steps than the window holds shows them all, and the label counts what is
    // shown: 5 asked of a window of 3 ends with "step 3 of 3". An empty window gives an empty
    // list.
    const std::size_t n = std::min(options_.narrowings, window_.size());
    for (std::size_t i = 0; i < n; ++i) {
      chosen.push_back({i, format("step %zu of %zu", i + 1, n)});
    }
    return chosen;
  }
  // The searches below read window_[0] before comparing anything, so an empty window has to leave
  // here.
  if (window_.empty()) return chosen;
  // One step can fill several roles. A repeated step gets its new role appended after "; " instead
  // of a second entry, so no step is drawn twice and the sort at the end has no equal keys.
  const auto add = [&](std::size_t i, const std::string& role) {
    for (Narrowing& c : chosen) {
      if (c.step == i) {
        c.role += "; " + role;
        return;
      }
    }
    chosen.push_back({i, role});
  };
  // The comparisons are strict, so the earliest of equal costs wins. If every cost is the same, or
  // there is one step, both indices stay 0 and that step carries both roles.
  std::size_t cheap = 0, dear = 0;
  for (std::size_t i = 1; i < window_.size(); ++i) {
    if (window_[i].cost < window_[cheap].cost) cheap = i;
    if (window_[i].cost > window_[dear].cost) dear = i;
  }
  const TraceStep& c = window_[cheap];
  // The share of the interval is the rounded one, not count over total.
  const unsigned share = unsigned{c.narrowed_high} - c.narrowed_low + 1u;
  add(cheap,
      format("cheap: the window's cheapest step, count %d of %d, a share of %u of the "
             "interval's %d values (%s), %.3f bits",
             c.count, c.total, share, c.range, percent_text(share, c.range).c_str(), c.cost));
  const TraceStep& d = window_[dear];
  add(dear, format("expensive: the window's dearest step, count %d of %d, %.3f bits", d.count,
                   d.total, d.cost));
  // The first step that owes bits and has them paid within the window;
  // failing that, the first that owes any.
  std::size_t owes = window_.size(), pays = window_.size();
  // With doublings at steps 2 and 5 and a payment at 7, this gives owes = 2 and pays = 7. The
  // search for a payment starts at i + 1 because a step settles before it doubles: what step i
  // itself pays was owed earlier.
  for (std::size_t i = 0; i < window_.size() && pays == window_.size(); ++i) {
    if (window_[i].straddles == 0) continue;
    if (owes == window_.size()) owes = i;
    for (std::size_t j = i + 1; j < window_.size(); ++j) {
      if (window_[j].owed_paid > 0) {
        owes = i;
        pays = j;
        break;
      }
    }
    // A later owing step has even fewer steps after it, so if nothing is paid after this one,
    // going on cannot find a payment either.
    if (pays == window_.size()) break;  // no later payment inside the window
  }
  // An index equal to window_.size() means that no such step was found. The label gives the whole
  // debt after the step: 2 bits owed before it and 1 doubling read as 3 owed.
  if (owes < window_.size()) {
    add(owes, format("owes: the interval lands in the middle half, %d bit%s owed",
                     window_[owes].owed_after, window_[owes].owed_after == 1 ? "" : "s"));
  }
  if (pays < window_.size()) {
    add(pays, format("pays: %d owed bit%s sent after the first settled bit",
                     window_[pays].owed_paid, window_[pays].owed_paid == 1 ? "" : "s"));
  }
  // The first halving is enough to show the mechanism, hence the break. The label names the step's
  // symbol, not its context, because the symbol is the context of the step that follows.
  for (std::size_t i = 0; i < window_.size(); ++i) {
    if (window_[i].halved) {
      add(i, format("halving: the row of the new context %s reached 16,384 and was halved",
                    name_html(window_[i].symbol).c_str()));
      break;
    }
  }
  // Roles were added in order of kind, and the page reads better in coding order. The sort need
  // not be stable, since add keeps the steps distinct.
  std::sort(chosen.begin(), chosen.end(),
            [](const Narrowing& a, const Narrowing& b) { return a.step < b.step; });
  return chosen;
}

std::string TracePage::narrowing_section() const {
  std::string s = format(
      "<p>Each bar is the 16-bit code space from 0000 to FFFF. %s light blue: the interval "
      "before the byte; %s dark blue: the byte's share of it; %s purple strip: the middle half, "
      "4000 to C000. The %s orange frame is the block that the settled bits name: the share lies "
      "wholly inside it, so those bits are sent, and the lines show the frame magnified to "
      "become the next bar. An interval inside the middle half is magnified about the "
      "middle in the same way and owes one bit per doubling. Underlined bits are owed bits, "
      "paid right after the first settled bit; they are sent but magnify nothing.</p>\n",
      swatch(kIntervalColour).c_str(), swatch(kShareColour).c_str(), swatch(kMiddleColour).c_str(),
      swatch("#fff", ";border:2px solid #e6550d").c_str());
  // With a non-empty window both ways of choosing yield at least one step, so an empty list means
  // an empty window.
  const std::vector<Narrowing> chosen = chosen_narrowings();
  if (chosen.empty()) return s + "<p>The window is empty.</p>\n";
  if (options_.narrowings == 0) {
    s += "<p>These steps of the window were chosen to show the mechanism: the cheapest, the "
         "most expensive, one that owes bits and the one that pays them, and a halving, where "
         "the window has them. <code>--narrowings N</code> shows N steps in a row instead.</p>\n";
  }
  for (const Narrowing& n : chosen) s += narrowing_figure(n);
  return s;
}

std::string TracePage::narrowing_figure(const Narrowing& n) const {
  const TraceStep& st = window_[n.step];
  // The anchors use the step's position in the file rather than its index in the window; the local
  // is unsigned long long to match %llu in the format strings.
  const unsigned long long at = st.position;
  const std::string caption = format(
      "<a href=\"#d%llu\">%s %s</a>: %s after %s &#8212; <strong>%s</strong>", at,
      st.symbol == END_OF_STREAM ? "END_OF_STREAM at" : "Byte", position_text(st.position).c_str(),
      name_html(st.symbol).c_str(), name_html(st.context).c_str(), n.role.c_str());
  std::string s = interval_figure(st, format("n%llu", at), caption);
  // The steps worked in full above link there; the others fold theirs away.
  if (worked_at(n.step) != nullptr) {
    return s + format("<p class=\"see\">Worked in full <a href=\"#w%llu\">above</a>.</p>\n", at);
  }
  return s + "<details><summary>The numbers of this step, worked</summary>\n" +
         worked_step(st, surroundings(n.step), caption) + "</details>\n";
}

}  // namespace ordpack
