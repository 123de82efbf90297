// One context's counts at the window's end, with its halving gauge.
#include "trace_page.h"

#include <algorithm>
#include <cmath>
#include "page_style.h"
#include "page_text.h"
#include "svg_draw.h"

namespace ordpack {

// Draws one context's row of counts as a bar chart, a gauge of its total and a table of its
// largest counts. The row and its halving count come from members filled beforehand, while the
// uses within the window are recounted here from the window's steps. One ordering by count serves
// both the chart's labels and the table. The row may be non-empty only when the window is too,
// because the last step is read without a further check.
std::string TracePage::counts_section() const {
  std::string s;
  if (chart_counts_.empty()) return "<p>The window is empty.</p>\n";
  const int ctx = chart_context_;
  std::vector<std::uint64_t> coded(TABLE_SIZE - 1, 0);
  std::uint64_t uses = 0;
  for (const TraceStep& st : window_) {
    if (st.context == ctx) {
      // Counts uses within the window alone, whereas the row's own counts also reflect the initial
      // values, earlier bytes and halvings. This tally decides which bars are dark.
      ++coded[static_cast<std::size_t>(st.symbol)];
      ++uses;
    }
  }
  // Starting top at 1 keeps the count axis from having zero height.
  std::int32_t total = 0, top = 1;
  for (const std::int32_t c : chart_counts_) {
    total += c;
    top = std::max(top, c);
  }
  const unsigned long long end_at = window_.back().position;
  s += format(
      "<p>The row of context %s (the counts of what follows the byte %s) as it stands after "
      "%s %s, the end of the window%s. Each symbol's share of the interval is its bar's height "
      "over the total. %s Dark: the %zu symbol%s coded in this context within the window "
      "(%s time%s in all); light: the others, many still at their initial 1.</p>\n",
      name_html(ctx).c_str(), name_html(ctx).c_str(),
      window_.back().symbol == END_OF_STREAM ? "END_OF_STREAM at" : "byte",
      position_text(end_at).c_str(), options_.context < 0 ? ", the context used most there" : "",
      swatch(kShareColour).c_str(),
      static_cast<std::size_t>(
          std::count_if(coded.begin(), coded.end(), [](std::uint64_t c) { return c != 0; })),
      std::count_if(coded.begin(), coded.end(), [](std::uint64_t c) { return c != 0; }) == 1 ? ""
                                                                                             : "s",
      thousands(static_cast<long long>(uses)).c_str(), uses == 1 ? "" : "s");

  constexpr double left = 60, right = 20, width = 960, top_y = 30, h = 220;
  const double bw = (width - left - right) / (TABLE_SIZE - 1);
  const std::vector<double> ticks = nice_ticks(0, top, 5);
  const double y_max = ticks.back();
  // SVG's y grows downwards, so the value is subtracted: 0 lands at y = 250 and the last tick at y
  // = 30.
  const auto py = [&](double v) { return top_y + h - v / y_max * h; };
  Svg svg(width, top_y + h + 40, format("Counts of context %s", name_html(ctx).c_str()));
  for (const double t : ticks) {
    svg.line(left, py(t), width - right, py(t), "stroke=\"#e4e4e4\"");
    svg.text(left - 6, py(t) + 4, thousands(static_cast<long long>(t)), "text-anchor=\"end\"");
  }
  for (int sym = 0; sym < TABLE_SIZE - 1; ++sym) {
    const std::int32_t c = chart_counts_[static_cast<std::size_t>(sym)];
    const bool used = coded[static_cast<std::size_t>(sym)] != 0;
    // A count of 1 beside a large one would be too thin to see, so each bar is at least half a
    // unit high.
    const double bar_h = std::max(py(0) - py(c), 0.5);
    svg.raw(
        format("<rect class=\"bar\" data-symbol=\"%d\" data-count=\"%d\" x=\"%.2f\" "
               "y=\"%.1f\" width=\"%.2f\" height=\"%.1f\" fill=\"%s\"><title>%s: %d of %d"
               "</title></rect>\n",
               sym, c, left + sym * bw, py(0) - bar_h, std::max(bw - 0.6, 0.8), bar_h,
               used ? kShareColour : "#9ecae1", name_html(sym).c_str(), c, total));
  }
  svg.line(left, py(0), width - right, py(0), "stroke=\"#888\"");
  for (const int sym : {0x00, 0x20, 0x30, 0x41, 0x61, 0x80, 0xC0, END_OF_STREAM}) {
    const double x = left + (sym + 0.5) * bw;
    svg.line(x, py(0), x, py(0) + 4, "stroke=\"#888\"");
    // The first label starts at the axis: centred on its tick it would reach
    // under the count axis's "0", whose line box (1.16 em in common fonts)
    // is taller than the 12 units between the two baselines.
    svg.text(sym == 0 ? left : x, py(0) + 16,
             sym == END_OF_STREAM ? "EOS"
             : sym == 0x20        ? "&#39; &#39;"
                                  : name_html(sym),
             sym == 0 ? "" : "text-anchor=\"middle\"");
  }
  svg.text(left + (width - left - right) / 2, py(0) + 34, "symbol (byte value, END_OF_STREAM last)",
           "text-anchor=\"middle\"");
  // The largest counts by name, above their bars: each label inside the
  // chart and clear of the labels placed before it, or left out.
  std::vector<int> order(TABLE_SIZE - 1);
  for (int i = 0; i < TABLE_SIZE - 1; ++i) order[static_cast<std::size_t>(i)] = i;
  // The stable sort leaves equal counts in symbol order, so the same row gives the same labels and
  // table each time.
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
    return chart_counts_[static_cast<std::size_t>(a)] > chart_counts_[static_cast<std::size_t>(b)];
  });
  struct Box {
    double x0, x1, y0, y1;
  };
  std::vector<Box> placed;
  // Counts are in descending order, so the first count of 1 ends the labelling: it and those after
  // it do not stand out.
  for (std::size_t i = 0; i < 5 && chart_counts_[static_cast<std::size_t>(order[i])] > 1; ++i) {
    const int sym = order[i];
    const std::string label = sym == END_OF_STREAM ? "EOS" : symbol_name(sym);
    const double half = 3.6 * static_cast<double>(label.size()) + 2;  // 11-unit monospace
    // Keeps the whole label between the axes: three characters give a half width of 12.8, so the
    // centre stays within 72.8 and 927.2.
    const double x = std::clamp(left + (sym + 0.5) * bw, left + half, width - right - half);
    double y = py(chart_counts_[static_cast<std::size_t>(sym)]) - 4;
    // A label's box reaches from 11 above its baseline to 2 below. That is 13 units against a step
    // of 12, so a label colliding with another on the same baseline moves up twice, to 24 above
    // it.
    const auto clashes = [&](double at) {
      for (const Box& b : placed) {
        if (x - half < b.x1 && b.x0 < x + half && at - 11 < b.y1 && b.y0 < at + 2) return true;
      }
      return false;
    };
    while (clashes(y) && y > 12) y -= 12;
    // Leaving the loop does not prove a free place, since it also stops near the top edge; the
    // position is tested again and the label dropped if it still collides.
    if (y < 12 || clashes(y)) continue;
    placed.push_back({x - half, x + half, y - 11, y + 2});
    svg.text(x, y, html_escape(label), "text-anchor=\"middle\" class=\"mono\"");
  }
  s += "<div class=\"scroll wide\">" + svg.done() + "</div>\n";

  // The total against the halving limit.
  constexpr double gauge_w = 440;
  Svg gauge(460, 42, "The row's total against the halving limit");
  gauge.text(8, 14,
             format("total %s of %s, where the row is halved", thousands(total).c_str(),
                    thousands(HALVING_LIMIT).c_str()),
             "font-size=\"13\"");
  gauge.rect(8, 22, gauge_w, 14, "fill=\"#eee\" stroke=\"#aaa\"");
  // gauge_w is a double and comes first, so the product is fractional before the division; integer
  // division of total by the limit would lose the fraction. A total at half the limit fills 220 of
  // the 440 units.
  gauge.rect(8, 22, gauge_w * total / HALVING_LIMIT, 14, format("fill=\"%s\"", kShareColour));
  s += gauge.done();
  s += format("<p class=\"halvings\">This row was halved %s time%s up to here.</p>\n",
              thousands(static_cast<long long>(chart_halvings_)).c_str(),
              chart_halvings_ == 1 ? "" : "s");

  s += "<table class=\"top\"><tr><th>symbol</th><th>count</th><th>share</th><th>cost</th>"
       "<th>coded here in the window</th></tr>\n";
  // Unlike the chart's labels, the table takes eight symbols whatever their counts, so a fresh row
  // lists symbols still at 1.
  for (std::size_t i = 0; i < 8; ++i) {
    const int sym = order[i];
    const std::int32_t c = chart_counts_[static_cast<std::size_t>(sym)];
    // Share and cost come from the same ratio: a count of 3 in a total of 12 gives 25.0 % and
    // log2(12 / 3) = 2.000 bits. The cost divides by the count, which must therefore be nonzero.
    s += format(
        "<tr><td class=\"mono\">%s</td><td class=\"v\">%s</td><td class=\"v\">%.1f %%"
        "</td><td class=\"v\">%.3f bits</td><td class=\"v\">%s</td></tr>\n",
        name_html(sym).c_str(), thousands(c).c_str(), 100.0 * c / total,
        std::log2(static_cast<double>(total) / c),
        thousands(static_cast<long long>(coded[static_cast<std::size_t>(sym)])).c_str());
  }
  return s + "</table>\n";
}

}  // namespace ordpack
