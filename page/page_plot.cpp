// The plot of bits per byte and of the overhead along the whole input.
#include "trace_page.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include "page_bounds.h"
#include "page_style.h"
#include "page_text.h"
#include "svg_draw.h"

namespace ordpack {

// Turns the points recorded along the input into an SVG figure of two stacked panels, followed by
// a paragraph that explains them. The upper panel takes differences between points k apart to get
// moving rates; the lower one draws running totals, the bits written minus the ideal cost. Both
// use the horizontal mapping px, so a position lines up in the two. The ranges have to be settled
// before any drawing, because px, pr and po are built on them. The closing text works from the
// finished stream instead of the points.
std::string TracePage::plot_section(const TraceSummary& summary, const TraceEnd& end,
                                    const Bounds& bounds) const {
  std::string s;
  const PlotPoint& last = points_.back();
  // An empty input leaves here, since px would otherwise divide by a last position of zero. Its
  // stream is FF 00 00 00, so the sentence reports 8 * 4 = 32 bits.
  if (last.position == 0) {
    return s + format(
                   "<p>Nothing to plot: the input is empty, and END_OF_STREAM with the "
                   "termination and the fill makes all %llu bits.</p>\n",
                   static_cast<unsigned long long>(8 * summary.stream_bytes()));
  }
  // The moving window: about a fiftieth of the file, at least 32 bytes, in
  // whole points.
  const std::size_t n = points_.size();
  // With 1,001 points this starts at 1000 / 50 = 20 steps. At a stride of 1 that is only 20 bytes,
  // so the next loop raises k to 32; at a stride of 8 it is 160 bytes and k stays. The bound n - 1
  // ends the loop on short files: 11 points at a stride of 1 stop at k = 10.
  std::size_t k = std::max<std::size_t>(1, (n - 1) / 50);
  while (k * stride_ < 32 && k < n - 1) ++k;
  const std::uint64_t window_bytes = std::min<std::uint64_t>(k * stride_, last.position);

  std::vector<double> written(n, 0), ideal(n, 0);
  double rate_top = 8.5;
  for (std::size_t i = 1; i < n; ++i) {
    // The points before the k-th have no full window behind them, so they measure from the first
    // point and average over fewer bytes. Positions have to rise strictly from point to point, or
    // the divisions below would meet zero.
    const PlotPoint& a = points_[i >= k ? i - k : 0];
    const PlotPoint& b = points_[i];
    const double bytes = static_cast<double>(b.position - a.position);
    written[i] = static_cast<double>(b.bits - a.bits) / bytes;
    ideal[i] = (b.ideal - a.ideal) / bytes;
    rate_top = std::max({rate_top, written[i], ideal[i]});
  }
  // The start value of 8.5 rounds up to 9, which asks for room above the 8-bit reference line even
  // on input that compresses well. A peak of 12.3 gives 13, and one of 20 is held at 16 so that it
  // does not squash the rest of the curve.
  rate_top = std::min(std::ceil(rate_top), 16.0);
  // Both limits start at zero, so zero lies within the range even if the overhead never changes
  // sign.
  double over_lo = 0, over_hi = 0;
  for (const PlotPoint& p : points_) {
    over_lo = std::min(over_lo, p.overhead_low);
    over_hi = std::max(over_hi, p.overhead_high);
  }

  // The plot area is 960 - 70 - 44 = 846 wide. The lower panel starts at 58 + 250 + 46 = 354, and
  // the picture is 354 + 140 + 46 = 540 high.
  constexpr double width = 960, left = 70, right = 44, w = width - left - right;
  constexpr double legend_y = 16, rate_top_y = 58, rate_h = 250;
  constexpr double over_top_y = rate_top_y + rate_h + 46, over_h = 140;
  constexpr double height = over_top_y + over_h + 46;
  // The axis ends where the file does; the ticks are the round values in it.
  const double x_max = static_cast<double>(last.position);
  std::vector<double> xt;
  for (const double x : nice_ticks(0, x_max, 6)) {
    // Positions are whole bytes: a short file keeps the whole ones.
    if (x <= x_max && x == std::floor(x)) xt.push_back(x);
  }
  const auto px = [&](double x) { return left + x / x_max * w; };
  const std::vector<double> rt = nice_ticks(0, rate_top, 8);
  const double r_max = rt.back();
  // In SVG y grows downwards, so the value is subtracted from the panel's foot. If the last tick
  // is 10, a rate of 8 lands at 58 + 250 - 0.8 * 250 = 108. Rates beyond the last tick run along
  // the top edge instead of leaving the frame.
  const auto pr = [&](double r) {
    return rate_top_y + rate_h - std::min(r, r_max) / r_max * rate_h;
  };
  const std::vector<double> ot = nice_ticks(over_lo, over_hi, 4);
  // Unlike pr, this scale need not start at zero: the lowest tick sits on the foot and the highest
  // at the top, and the two must differ for the division to hold.
  const auto po = [&](double v) {
    return over_top_y + over_h - (v - ot.front()) / (ot.back() - ot.front()) * over_h;
  };

  Svg svg(width, height,
          "Bits per byte written and ideal over a moving window, and the coder's overhead, "
          "against the input position");
  // The window shown below, in both panels: at least 4 units wide, edged,
  // and marked above the panel, so that it shows on the longest file.
  const double wx0 = px(static_cast<double>(options_.from));
  // In a file of 10,000,000 bytes a window of 400 is 400 / 10,000,000 * 846 = 0.03 units wide, so
  // the minimum of 4 applies. The end is clipped to the file first, for a window that would run
  // past it.
  const double wx1 = std::max(px(static_cast<double>(std::min<std::uint64_t>(
                                  options_.from + options_.bytes, last.position))),
                              wx0 + 4);
  for (const auto& [y0, h] :
       {std::pair<double, double>{rate_top_y, rate_h}, {over_top_y, over_h}}) {
    // Painted before the grid and the curves, so that they stay visible on top of the shading.
    svg.rect(wx0, y0, wx1 - wx0, h, "fill=\"#ffe9a8\" stroke=\"#b38600\" stroke-width=\"1\"");
  }
  const double mid = (wx0 + wx1) / 2;
  svg.polygon(format("%.1f,%.1f %.1f,%.1f %.1f,%.1f", mid - 6, rate_top_y - 12, mid + 6,
                     rate_top_y - 12, mid, rate_top_y - 2),
              "fill=\"#b38600\"");
  // Past the centre at 70 + 423 = 493 the label ends to the left of the marker, since text
  // starting there could run off the right side.
  const bool label_left = mid > left + w / 2;
  svg.text(label_left ? mid - 10 : mid + 10, rate_top_y - 4, "the window shown on this page",
           format("fill=\"#6b5400\" text-anchor=\"%s\"", label_left ? "end" : "start"));
  // The grid, the frames and the axes.
  for (const double x : xt) {
    for (const auto& [y0, h] :
         {std::pair<double, double>{rate_top_y, rate_h}, {over_top_y, over_h}}) {
      svg.line(px(x), y0, px(x), y0 + h, "stroke=\"#e4e4e4\"");
    }
    svg.text(px(x), over_top_y + over_h + 16, thousands(static_cast<long long>(x)),
             "text-anchor=\"middle\"");
  }
  svg.text(left + w / 2, height - 8, "input position (bytes)", "text-anchor=\"middle\"");
  for (const double r : rt) {
    svg.line(left, pr(r), left + w, pr(r), "stroke=\"#e4e4e4\"");
    svg.text(left - 6, pr(r) + 4, format("%g", r), "text-anchor=\"end\"");
  }
  for (const double v : ot) {
    svg.line(left, po(v), left + w, po(v), v == 0 ? "stroke=\"#999\"" : "stroke=\"#e4e4e4\"");
    svg.text(left - 6, po(v) + 4,
             v == std::floor(v) ? thousands(static_cast<long long>(v)) : format("%g", v),
             "text-anchor=\"end\"");
  }
  svg.rect(left, rate_top_y, w, rate_h, "fill=\"none\" stroke=\"#888\"");
  svg.rect(left, over_top_y, w, over_h, "fill=\"none\" stroke=\"#888\"");
  svg.raw(
      format("<text transform=\"translate(18 %.1f) rotate(-90)\" text-anchor=\"middle\">"
             "bits per byte</text>\n",
             rate_top_y + rate_h / 2));
  svg.raw(
      format("<text transform=\"translate(18 %.1f) rotate(-90)\" text-anchor=\"middle\">"
             "bits</text>\n",
             over_top_y + over_h / 2));

  // The reference lines: no compression, and the two entropies, labelled
  // at the right end with the labels kept 13 units apart.
  const double n_bytes = static_cast<double>(bounds.bytes);
  const double order0 = bounds.order0 / n_bytes, order1 = bounds.order1 / n_bytes;
  svg.line(left, pr(8), left + w, pr(8), "stroke=\"#666\" stroke-dasharray=\"6 4\"");
  svg.text(left + 6, pr(8) - 4, "8 bits per byte: no compression", "fill=\"#444\"");
  svg.line(left, pr(order0), left + w, pr(order0),
           "stroke=\"#756bb1\" stroke-dasharray=\"2 3\" stroke-width=\"1.5\"");
  svg.line(left, pr(order1), left + w, pr(order1),
           "stroke=\"#54278f\" stroke-dasharray=\"8 3\" stroke-width=\"1.5\"");
  // An order-0 entropy close to 8 gets its label below its own line, away from the 8-bit line. If
  // the last tick is 10, entropies of 7.5 and 7.4 put the lines at 120.5 and 123 and the labels at
  // 134.5 and 137; those are 2.5 apart, so the second moves to 147.5.
  double y0 = pr(order0) + (order0 > 7.3 ? 14 : -4);
  double y1 = pr(order1) + 14;
  if (std::fabs(y1 - y0) < 13) y1 = y0 + 13;
  svg.text(left + w - 6, y0, format("order-0 entropy of the file: %.3f", order0),
           "text-anchor=\"end\" fill=\"#54278f\"");
  // A very low order-1 entropy would put its label under the panel's foot at 308, so the baseline
  // stops at 304.
  svg.text(left + w - 6, std::min(y1, rate_top_y + rate_h - 4),
           format("order-1 entropy (a byte given the one before): %.3f", order1),
           "text-anchor=\"end\" fill=\"#3f007d\"");

  std::string written_points, ideal_points, over_line, band_top, band_bottom;
  // Entry 0 of both rates is only the initial zero, with no window behind it, so these curves
  // start at point 1.
  for (std::size_t i = 1; i < n; ++i) {
    const double x = px(static_cast<double>(points_[i].position));
    append_point(written_points, x, pr(written[i]));
    append_point(ideal_points, x, pr(ideal[i]));
  }
  for (std::size_t i = 0; i < n; ++i) {
    const PlotPoint& p = points_[i];
    const double x = px(static_cast<double>(p.position));
    append_point(over_line, x, po(static_cast<double>(p.bits) - p.ideal));
    append_point(band_top, x, po(p.overhead_high));
  }
  // The lower edge is walked backwards, so that joined to the upper edge it makes one closed
  // outline. The test comes before the decrement, which lets the unsigned index reach 0 and still
  // stop.
  for (std::size_t i = n; i-- > 0;) {
    append_point(band_bottom, px(static_cast<double>(points_[i].position)),
                 po(points_[i].overhead_low));
  }
  svg.polyline(written_points, format("stroke=\"%s\" stroke-width=\"2.5\"", kWrittenColour));
  // Drawn thinner and after the written line, so that both can be seen where they coincide.
  svg.polyline(ideal_points, format("stroke=\"%s\" stroke-width=\"1.2\"", kIdealColour));
  svg.polygon(band_top + band_bottom, "fill=\"#fcbba1\" stroke=\"none\"");
  svg.polyline(over_line, format("stroke=\"%s\" stroke-width=\"1.2\"", kOverheadColour));

  // The legends, above each panel.
  const auto key = [&](double x, double y, const char* colour, const std::string& label) {
    svg.line(x, y - 4, x + 24, y - 4, format("stroke=\"%s\" stroke-width=\"2.5\"", colour));
    svg.text(x + 30, y, label);
  };
  key(left, legend_y + 10, kWrittenColour,
      format("bits written per byte, over the last %s bytes",
             thousands(static_cast<long long>(window_bytes)).c_str()));
  key(left + 420, legend_y + 10, kIdealColour, "the model's ideal cost per byte, the same way");
  key(left, over_top_y - 12, kOverheadColour,
      "overhead: bits written minus the ideal cost so far (light: its range between points)");
  std::string out = s + "<div class=\"scroll wide\">" + svg.done() + "</div>\n";

  // The whole run's overhead: END_OF_STREAM, the termination and the fill
  // come after the last point.
  const double all_ideal = last.ideal + end_ideal_;
  // Counting whole stream bytes takes in the fill. For the one-byte input a, the stream has 5
  // bytes and its two symbols cost log2(257) = 8.006 bits each, which makes 40 - 16.01 = 24.0 bits
  // of overhead.
  const double all_overhead = 8.0 * static_cast<double>(summary.stream_bytes()) - all_ideal;
  // Below zero the overhead is information still held by the interval: its
  // width is at least 16,386 of 65,536, which holds at most 2 bits, and
  // each owed bit is one more; the rounding moves it a little either way.
  const std::int32_t owed = end.owed;
  // The arguments follow the order of the placeholders in the text and must move with them. The
  // strings made by the inner calls live until the whole statement ends, so their c_str() pointers
  // hold during the outer call. With 3 bits owed the bracket says 16 + 3 = 19 bits.
  out += format(
      "<p>The top panel shows how fast the stream grows: where the lines rise the data is "
      "harder to predict. The written and ideal lines nearly coincide, so their difference is "
      "drawn below on its own scale. It dips below zero while a byte's information still sits "
      "in the interval rather than in the stream: by the bits owed at the time, plus at most "
      "2 bits (the interval is always at least 16,386 of the 65,536 values wide), give or take "
      "the rounding; and it creeps up with the rounding of the 16-bit narrowing. After the "
      "last byte, END_OF_STREAM (%s bit%s), the termination's 16 bits%s and the fill's %zu "
      "bit%s bring the overhead to %s in all, against an ideal cost of %s bits.",
      thousands(static_cast<long long>(end_bits_)).c_str(), end_bits_ == 1 ? "" : "s",
      owed == 0 ? ""
                : format(" (with the %d owed bit%s they pay after their first, %d bits in the "
                         "summary's termination row)",
                         owed, owed == 1 ? "" : "s", 16 + owed)
                      .c_str(),
      end.fill.size(), end.fill.size() == 1 ? "" : "s",
      bits_either_way(all_overhead, "", "").c_str(), thousands(std::llround(all_ideal)).c_str());
  if (stride_ > 1) {
    out += format(" One point every %s bytes.", thousands(static_cast<long long>(stride_)).c_str());
  }
  return out + "</p>\n";
}

}  // namespace ordpack
