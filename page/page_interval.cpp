// A step's interval drawn to scale: the code space, the interval before
// the step with the symbol's share in it, then the share magnified as its
// settled bits go out and as it is expanded about the middle. Labels sit on
// lines of their own above the bars, so that they never leave the figure.
#include <algorithm>

#include "interval.h"
#include "page_figures.h"
#include "page_style.h"
#include "page_text.h"
#include "svg_draw.h"

namespace ordpack {

namespace {

// The owed bits of a step's output, underlined; a long run is written as
// its first bits and its length, so that a label stays inside its figure.
std::string bits_label(const TraceStep& st) {
  const auto paid = static_cast<std::size_t>(st.owed_paid);
  std::string owed = st.bits.substr(1, paid);
  if (paid > 6) owed = owed.substr(0, 3) + format("&#8230;(%zu)", paid);
  std::string text = "<tspan class=\"mono\">" + st.bits.substr(0, 1);
  if (paid > 0) {
    text += "<tspan fill=\"#666\" text-decoration=\"underline\">" + owed + "</tspan>";
  }
  return text + st.bits.substr(1 + paid) + "</tspan>";
}

}  // namespace

std::string interval_figure(const TraceStep& st, const std::string& id,
                            const std::string& caption) {
  // 460 units wide with 13-unit text: in a phone's narrowest column, about
  // 340 pixels, the text is still above 9 pixels high. Every label is a
  // line of its own, at most about 60 characters, above or below its bar.
  constexpr double width = 460, margin = 8, bar_w = width - 2 * margin, bar_h = 16;
  constexpr double line_h = 17, gap = 30;
  struct Row {
    unsigned lo, hi;
    int share_lo, share_hi;
    std::vector<std::string> above, below;
  };
  std::vector<Row> rows;
  const double share = (st.narrowed_high + 1.0 - st.narrowed_low) / (st.high + 1.0 - st.low);
  Row first{st.low,
            st.high,
            st.narrowed_low,
            st.narrowed_high,
            {format("before %s&#8211;%s; the share %s&#8211;%s is %s", hex4(st.low).c_str(),
                    hex4(st.high).c_str(), hex4(st.narrowed_low).c_str(),
                    hex4(st.narrowed_high).c_str(), percent_text(share, 1).c_str())},
            {}};
  if (st.settled == 0 && st.straddles == 0) {
    first.below.push_back("nothing settles: the share's ends differ in their first bit");
  }
  rows.push_back(first);
  std::uint16_t lo = st.narrowed_low, hi = st.narrowed_high;
  if (st.settled > 0) {
    shift_settled(lo, hi, st.settled);
    Row r{lo, hi, -1, -1, {}, {}};
    r.above.push_back(format("%d settled bit%s, magnified &#215;%u; sent ", st.settled,
                             st.settled == 1 ? "" : "s", 1u << st.settled) +
                      bits_label(st));
    if (st.owed_paid > 0) {
      r.above.push_back(format("(underlined: %d owed bit%s paid, which magnify nothing)",
                               st.owed_paid, st.owed_paid == 1 ? "" : "s"));
    }
    rows.push_back(r);
  }
  if (st.straddles > 0) {
    rows.push_back(
        {st.low_after,
         st.high_after,
         -1,
         -1,
         {format("&#215;%u about the middle: %d more bit%s owed, %d in all", 1u << st.straddles,
                 st.straddles, st.straddles == 1 ? "" : "s", st.owed_after)},
         {}});
  }
  double height = 16 + 8;
  for (const Row& r : rows) height += (r.above.size() + r.below.size()) * line_h + bar_h + 4;
  height += static_cast<double>(rows.size() - 1) * gap;
  const auto px = [&](double v) { return margin + v / 65536.0 * bar_w; };

  std::string s =
      "<figure class=\"step\" id=\"" + id + "\"><figcaption>" + caption + "</figcaption>\n";
  Svg svg(width, height, html_escape(byte_title(st)));
  svg.raw("<g font-size=\"13\">\n");
  for (const unsigned v : {0x0000u, 0x4000u, 0x8000u, 0xC000u, 0x10000u}) {
    const char* anchor = v == 0 ? "start" : v == 0x10000u ? "end" : "middle";
    svg.text(px(v), 12, hex4(v == 0x10000u ? 0xFFFFu : v),
             format("text-anchor=\"%s\" class=\"mono\"", anchor));
  }
  double y = 16;
  double previous_bar = -1;  // the y of the bar above, for the magnification
  unsigned frame_lo = 0, frame_size = 0;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const Row& r = rows[i];
    if (i > 0) y += gap;
    // The magnification lands on the labels' top, so that its lines cross
    // no text.
    const double lands = y;
    for (const std::string& line : r.above) {
      y += line_h;
      svg.text(margin, y - 4, line);
    }
    const double bar_y = y;
    if (previous_bar >= 0) {
      // The frame on the bar above, magnified to this bar.
      const double x0 = px(frame_lo), x1 = std::max(px(frame_lo + frame_size), x0 + 3);
      const double from_y = previous_bar + bar_h + 4;
      svg.polygon(format("%.2f,%.1f %.2f,%.1f %.2f,%.1f %.2f,%.1f", x0, from_y, x1, from_y,
                         px(0x10000), lands, px(0), lands),
                  "fill=\"#fdae6b\" opacity=\"0.18\"");
      svg.line(x0, from_y, px(0), lands, format("stroke=\"%s\"", kFrameColour));
      svg.line(x1, from_y, px(0x10000), lands, format("stroke=\"%s\"", kFrameColour));
      svg.rect(x0, previous_bar - 3, x1 - x0, bar_h + 6,
               format("fill=\"none\" stroke=\"%s\" stroke-width=\"1.8\"", kFrameColour));
    }
    svg.rect(px(0), bar_y, bar_w, bar_h, "fill=\"#f2f2f2\" stroke=\"#999\" stroke-width=\"0.5\"");
    svg.rect(px(r.lo), bar_y, std::max(px(r.hi + 1.0) - px(r.lo), 1.5), bar_h,
             format("fill=\"%s\"", kIntervalColour));
    if (r.share_lo >= 0) {
      svg.rect(px(r.share_lo), bar_y + 2, std::max(px(r.share_hi + 1.0) - px(r.share_lo), 2.0),
               bar_h - 4, format("fill=\"%s\"", kShareColour));
    }
    // The middle half: a strip under the bar and its edges across it, so
    // that it stays visible behind any interval.
    svg.rect(px(0x4000), bar_y + bar_h + 1, px(0xC000) - px(0x4000), 3,
             format("fill=\"%s\"", kMiddleColour));
    for (const unsigned edge : {0x4000u, 0xC000u}) {
      svg.line(px(edge), bar_y, px(edge), bar_y + bar_h + 4,
               format("stroke=\"%s\" stroke-dasharray=\"2 2\"", kMiddleColour));
    }
    y = bar_y + bar_h + 4;
    for (const std::string& line : r.below) {
      y += line_h;
      svg.text(margin, y - 4, line);
    }
    previous_bar = bar_y;
    // What the next bar magnifies: the block the settled bits name, or the
    // middle part that the expansions take to full width.
    if (i == 0 && st.settled > 0) {
      frame_size = 0x10000u >> st.settled;
      frame_lo = st.narrowed_low / frame_size * frame_size;
    } else {
      const unsigned half = 0x8000u >> st.straddles;
      frame_lo = 0x8000u - half;
      frame_size = 2 * half;
    }
  }
  svg.raw("</g>\n");
  s += svg.done();
  return s + "</figure>\n";
}

}  // namespace ordpack
