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

std::string interval_figure(const TraceStep& st, const std::string& id,
                            const std::string& caption) {
  // 480 units wide with 12-unit text: at a phone's 370 pixels the text is
  // still above 9 pixels high.
  constexpr double width = 480, margin = 8, bar_w = width - 2 * margin, bar_h = 16;
  constexpr double label_h = 18, gap = 34;
  const int rows = 1 + (st.settled > 0 ? 1 : 0) + (st.straddles > 0 ? 1 : 0);
  const double height = 18 + rows * (label_h + bar_h) + (rows - 1) * gap + 10;
  const auto px = [&](double v) { return margin + v / 65536.0 * bar_w; };

  std::string s = "<figure class=\"step\" id=\"" + id + "\"><figcaption>" + caption +
                  "</figcaption>\n";
  Svg svg(width, height, html_escape(byte_title(st)));
  svg.raw("<g font-size=\"12\">\n");
  for (const unsigned v : {0x0000u, 0x4000u, 0x8000u, 0xC000u, 0x10000u}) {
    const char* anchor = v == 0 ? "start" : v == 0x10000u ? "end" : "middle";
    svg.text(px(v), 12, hex4(v == 0x10000u ? 0xFFFFu : v),
             format("text-anchor=\"%s\" class=\"mono\"", anchor));
  }
  // One bar: the code space, the middle half, an interval and maybe a share.
  const auto bar = [&](double y, unsigned lo, unsigned hi, int share_lo, int share_hi,
                       const std::string& label) {
    svg.text(margin, y - 5, label);
    svg.rect(px(0), y, bar_w, bar_h, "fill=\"#f2f2f2\" stroke=\"#999\" stroke-width=\"0.5\"");
    svg.rect(px(lo), y, std::max(px(hi + 1.0) - px(lo), 1.5), bar_h,
             format("fill=\"%s\"", kIntervalColour));
    if (share_lo >= 0) {
      svg.rect(px(share_lo), y + 2, std::max(px(share_hi + 1.0) - px(share_lo), 2.0), bar_h - 4,
               format("fill=\"%s\"", kShareColour));
    }
    // The middle half: a strip under the bar and its edges across it, so
    // that it stays visible behind any interval.
    svg.rect(px(0x4000), y + bar_h + 1, px(0xC000) - px(0x4000), 3,
             format("fill=\"%s\"", kMiddleColour));
    for (const unsigned edge : {0x4000u, 0xC000u}) {
      svg.line(px(edge), y, px(edge), y + bar_h + 4,
               format("stroke=\"%s\" stroke-dasharray=\"2 2\"", kMiddleColour));
    }
  };
  // A frame on the bar at y around [lo, lo + size), magnified to the bar
  // below it.
  const auto zoom = [&](double y, unsigned lo, unsigned size) {
    const double x0 = px(lo), x1 = std::max(px(lo + size), x0 + 3);
    const double below = y + bar_h + gap + label_h;
    svg.polygon(format("%.2f,%.1f %.2f,%.1f %.2f,%.1f %.2f,%.1f", x0, y + bar_h + 4, x1,
                       y + bar_h + 4, px(0x10000), below, px(0), below),
                "fill=\"#fdae6b\" opacity=\"0.18\"");
    svg.line(x0, y + bar_h + 4, px(0), below, format("stroke=\"%s\"", kFrameColour));
    svg.line(x1, y + bar_h + 4, px(0x10000), below, format("stroke=\"%s\"", kFrameColour));
    svg.rect(x0, y - 3, x1 - x0, bar_h + 6,
             format("fill=\"none\" stroke=\"%s\" stroke-width=\"1.8\"", kFrameColour));
  };

  double y = 18 + label_h;
  const double share = (st.narrowed_high + 1.0 - st.narrowed_low) / (st.high + 1.0 - st.low);
  std::string label = format("before %s&#8211;%s; the share %s&#8211;%s is %s of it",
                             hex4(st.low).c_str(), hex4(st.high).c_str(),
                             hex4(st.narrowed_low).c_str(), hex4(st.narrowed_high).c_str(),
                             percent_text(share, 1).c_str());
  if (st.settled == 0 && st.straddles == 0) label += "; nothing settles";
  bar(y, st.low, st.high, st.narrowed_low, st.narrowed_high, label);
  // The interval as it becomes: settled bits shifted out, then expansions.
  std::uint16_t lo = st.narrowed_low, hi = st.narrowed_high;
  if (st.settled > 0) {
    const unsigned block = 0x10000u >> st.settled;
    zoom(y, st.narrowed_low / block * block, block);
    shift_settled(lo, hi, st.settled);
    y += bar_h + gap + label_h;
    std::string text = format("%d settled bit%s ", st.settled, st.settled == 1 ? "" : "s");
    text += "<tspan class=\"mono\">" + st.bits.substr(0, 1);
    const auto paid = static_cast<std::size_t>(st.owed_paid);
    if (paid > 0) {
      text += "<tspan fill=\"#666\" text-decoration=\"underline\">" + st.bits.substr(1, paid) +
              "</tspan>";
    }
    text += st.bits.substr(1 + paid) + "</tspan>";
    if (paid > 0) text += format(" (%zu owed paid, underlined)", paid);
    text += format(": &#215;%u", 1u << st.settled);
    bar(y, lo, hi, -1, -1, text);
  }
  if (st.straddles > 0) {
    const unsigned half = 0x8000u >> st.straddles;
    zoom(y, 0x8000u - half, 2 * half);
    y += bar_h + gap + label_h;
    bar(y, st.low_after, st.high_after, -1, -1,
        format("&#215;%u about the middle: %d more owed, %d in all", 1u << st.straddles,
               st.straddles, st.owed_after));
  }
  svg.raw("</g>\n");
  s += svg.done();
  return s + "</figure>\n";
}

}  // namespace ordpack
