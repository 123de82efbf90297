// The HTML page: a primer, the rate and the overhead over the whole input,
// the window's bytes as text or hex, narrowings drawn as magnified
// intervals, one context's counts, a details row per byte, and the summary.
// Each section is one method; the pictures share the helpers of svg_draw.h.
#include "trace_page.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "interval.h"
#include "svg_draw.h"

namespace ordpack {

namespace {

// Shades by the cost of a byte in bits: class c<i> for costs below
// kCostBounds[i], the last class for everything above.
constexpr double kCostBounds[] = {1, 2, 3, 4, 5, 6, 8, 10};
// One class more than there are bounds: 8 bounds make 9 classes, the last one open at the top.
constexpr int kCostClasses = sizeof kCostBounds / sizeof kCostBounds[0] + 1;
// The size is fixed by kCostClasses, so a bound added above without a colour here still compiles
// and leaves a null pointer that finish() would hand to the style sheet. Change both lists
// together.
const char* const kCostColours[kCostClasses] = {"#ffffcc", "#ffeda0", "#fed976",
                                                "#feb24c", "#fd8d3c", "#fc4e2a",
                                                "#e31a1c", "#bd0026", "#800026"};
// From this class on the shade is dark enough to need light text.
constexpr int kFirstDarkClass = 6;

// The picture's colours, one meaning each throughout the page.
const char* const kIntervalColour = "#c6dbef";
const char* const kShareColour = "#08519c";
// The same value is written out again in kStyle, for the row a link leads to, and in the legend of
// narrowing_section. A change here has to be made there too, or the legend stops matching the
// frames.
const char* const kFrameColour = "#e6550d";
const char* const kMiddleColour = "#9e9ac8";
const char* const kWrittenColour = "#2171b5";
const char* const kIdealColour = "#31a354";
const char* const kOverheadColour = "#a50f15";

// Bounds belong to the class above them: a cost of exactly 1 gives class 1, and 6.5 passes the six
// bounds up to 6, stops at 8 and gives class 6. The result stays in 0 to kCostClasses - 1, so it
// can index kCostColours and name a c<i> style.
int cost_class(double cost) {
  int i = 0;
  while (i < kCostClasses - 1 && cost >= kCostBounds[i]) ++i;
  return i;
}

// Returns plain text, not HTML: symbol names can hold quotes or angle brackets, so callers pass
// the result through html_escape before it goes into a tooltip or a figure's title.
std::string byte_title(const TraceStep& s) {
  return format("byte %llu: %s after %s, count %d of %d, %.3f bits, sent %s%s",
                static_cast<unsigned long long>(s.position), symbol_name(s.symbol).c_str(),
                symbol_name(s.context).c_str(), s.count, s.total, s.cost,
                s.bits.empty() ? "no bits" : s.bits.c_str(), s.halved ? ", row halved" : "");
}

// For names placed straight into markup. Its result is already escaped and must not be escaped
// again, or the entities themselves would show up as text.
std::string name_html(int symbol) {
  return html_escape(symbol_name(symbol));
}

std::string position_text(std::uint64_t position) {
  return thousands(static_cast<long long>(position));
}

// Code points shown by number rather than as themselves: C1 controls and the
// invisible formatting and direction marks, which would hide or reorder text.
bool shown_by_number(unsigned cp) {
  return (cp >= 0x80 && cp <= 0x9F) || (cp >= 0x200B && cp <= 0x200F) ||
         (cp >= 0x202A && cp <= 0x202E) || (cp >= 0x2060 && cp <= 0x206F) || cp == 0xFEFF;
}

// How many continuation bytes a UTF-8 lead byte announces; 0 for a byte that
// cannot start a sequence of two or more (ASCII, continuations, C0, C1, F5+).
std::size_t continuation_count(std::uint8_t lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return 1;
  if (lead >= 0xE0 && lead <= 0xEF) return 2;
  if (lead >= 0xF0 && lead <= 0xF4) return 3;
  return 0;
}

// Whether b may follow the bytes of a sequence begun with lead, index bytes
// in. The narrowed second-byte ranges exclude overlong forms, surrogates
// and code points above U+10FFFF.
bool continues(std::uint8_t lead, std::size_t index, std::uint8_t b) {
  // Only the second byte has narrowed ranges. E0 80 would begin an overlong form, so E0 needs A0
  // or more; ED A0 would begin a surrogate, so ED stops at 9F; F4 90 would pass U+10FFFF, so F4
  // stops at 8F.
  if (index == 1) {
    if (lead == 0xE0) return b >= 0xA0 && b <= 0xBF;
    if (lead == 0xED) return b >= 0x80 && b <= 0x9F;
    if (lead == 0xF0) return b >= 0x90 && b <= 0xBF;
    if (lead == 0xF4) return b >= 0x80 && b <= 0x8F;
  }
  return b >= 0x80 && b <= 0xBF;
}

// The length of the valid UTF-8 sequence of two or more bytes that starts
// at index i of size bytes, or 0.
template <typename ByteAt>
std::size_t utf8_sequence(std::size_t i, std::size_t size, ByteAt byte_at) {
  // Needs i below size, since the lead byte is read before any check. Bytes come through byte_at
  // so that the same code serves a string in escape_name and the window's steps in window_is_text
  // and text_view.
  const std::uint8_t lead = byte_at(i);
  const std::size_t more = continuation_count(lead);
  // The last continuation byte would sit at i + more, which has to be a valid index. With size 5,
  // i 3 and two continuation bytes due, that index is 5, so the sequence is cut and the answer is
  // 0.
  if (more == 0 || i + more >= size) return 0;
  for (std::size_t n = 1; n <= more; ++n) {
    if (!continues(lead, n, byte_at(i + n))) return 0;
  }
  return more + 1;
}

// Text whose bytes are not known to be UTF-8 (a file name), escaped: valid
// sequences stay, and control bytes and stray bytes become U+FFFD.
std::string escape_name(const std::string& name) {
  // Each turn of the loop consumes n bytes: one for printable ASCII, the whole sequence for valid
  // UTF-8, one for anything else. A run of bad bytes therefore gives one replacement character per
  // byte, and decoding starts afresh right after each.
  std::string out;
  const auto byte_at = [&](std::size_t i) { return static_cast<std::uint8_t>(name[i]); };
  for (std::size_t i = 0; i < name.size();) {
    const std::uint8_t lead = byte_at(i);
    std::size_t n = 1;
    if (lead >= 0x20 && lead < 0x7F) {
      out += html_escape(name.substr(i, 1));
    } else if ((n = utf8_sequence(i, name.size(), byte_at)) != 0) {
      out += name.substr(i, n);
    } else {
      out += "&#xFFFD;";
      // The failed utf8_sequence call left n at 0. Without this reset i would not advance and the
      // loop would not end.
      n = 1;
    }
    i += n;
  }
  return out;
}

// Escapes text for element content only, where quotes may stay as they
// are: the details rows are most of the page, and their cells are full of
// quoted symbol names.
std::string content_escape(const std::string& text) {
  // Must not be used inside an attribute value, where a quote left as it is would end the
  // attribute; html_escape is for that. Each input character is looked at once, so the ampersands
  // of the entities written here are not escaped again.
  std::string out;
  for (const char c : text) {
    if (c == '&') {
      out += "&amp;";
    } else if (c == '<') {
      out += "&lt;";
    } else if (c == '>') {
      out += "&gt;";
    } else {
      out += c;
    }
  }
  return out;
}

// A 16-bit interval value as the trace writes it.
std::string hex4(unsigned v) {
  // Four digits hold values up to FFFF. The end of the code space, 10000, would take five, so the
  // axis labels replace it with FFFF before calling this.
  return format("%04X", v);
}

// Holds the fixed rules; finish() appends the shades c0 to c8 from kCostColours. The class names
// are repeated as literals in the section methods, so a rename has to be made in both places. The
// :target rules do the highlighting when a link between a byte and its details row is followed,
// without any script. The pre-wrap and pre settings matter as well: the line breaks of the text
// view and the column alignment of the hex view are plain characters.
const char* const kStyle =
    "body{font-family:sans-serif;font-size:14px;margin:24px;color:#222;max-width:1000px;"
    "line-height:1.45}"
    "h1{font-size:21px;margin-bottom:4px}h2{font-size:17px;margin:30px 0 8px;"
    "border-bottom:1px solid #ddd;padding-bottom:3px}"
    "p{margin:6px 0}code,.mono{font-family:monospace}"
    "nav ol{margin:6px 0;padding-left:22px;columns:2}"
    ".primer{background:#f7f7f7;border:1px solid #e2e2e2;padding:6px 14px}"
    ".text{font-family:monospace;font-size:13px;line-height:1.6;white-space:pre-wrap;"
    "word-break:break-all;border:1px solid #ccc;padding:8px}"
    ".text a,.hexview a{color:inherit;text-decoration:none}"
    ".hex,.bad{font-size:9px;border:1px solid #888;border-radius:2px;padding:0 1px;"
    "vertical-align:middle}"
    ".bad{border-color:#c00;border-style:dashed}.ctl{opacity:.7}"
    ".hexview{font-family:monospace;font-size:13px;line-height:1.55;white-space:pre;"
    "border:1px solid #ccc;padding:8px;overflow-x:auto}"
    ".hexview .off{color:#777}.hexview .asc{color:#444}"
    "a:focus span,a:target span{outline:2px solid #08519c;outline-offset:1px}"
    ".legend{font-size:13px}.legend span{display:inline-block;padding:1px 6px;"
    "font-family:monospace}"
    "table{border-collapse:collapse;font-size:13px}"
    "td,th{border:1px solid #ccc;padding:3px 8px;text-align:left;vertical-align:top}"
    "td.v{text-align:right;font-family:monospace;word-break:break-all;max-width:300px}"
    ".details td{font-family:monospace;padding:1px 6px;white-space:nowrap}"
    ".details th{position:sticky;top:0;background:#eee}"
    ".details tr:target{background:#fff3b0;outline:2px solid #e6550d}"
    ".details tr:target td{font-weight:bold}"
    ".owed{color:#999}"
    "figure{margin:14px 0}figcaption{font-size:13px;margin-bottom:2px}"
    "figcaption strong{color:#a63603}"
    "svg{display:block;font-family:sans-serif;font-size:11px;max-width:100%;height:auto}"
    ".swatch{display:inline-block;width:12px;height:12px;vertical-align:-1px;margin:0 3px}";

// A coloured square for a legend.
std::string swatch(const char* colour, const char* extra = "") {
  // The extra text is pasted inside the style attribute right after the colour, so it has to begin
  // with a semicolon, as in ";border:2px solid #e6550d".
  return format("<span class=\"swatch\" style=\"background:%s%s\"></span>", colour, extra);
}

}  // namespace

// Escapes both kinds of quote as well, so the result fits in element content and in attribute
// values quoted either way. Other bytes pass through unchanged, including control bytes and
// invalid UTF-8; escape_name deals with those for file names.
std::string html_escape(const std::string& text) {
  std::string out;
  // A lower bound only: entities make the output longer than the input.
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

TracePage::TracePage(std::string title, const PageOptions& options)
    : title_(std::move(title)), options_(options) {
  // The point at position 0 is a fixed part of the design. It makes points_.back() valid before
  // any byte arrives, gives the first moving averages a start to subtract from, and survives
  // thinning because 0 is a multiple of any stride.
  points_.push_back({0, 0, 0, 0, 0});
}

// Half-open range: from 100 with 50 bytes takes positions 100 to 149. The first test keeps the
// unsigned subtraction from wrapping, and comparing the distance instead of from + bytes means
// that a very large bytes value cannot overflow.
bool TracePage::in_window(const TraceStep& step) const {
  return step.position >= options_.from && step.position - options_.from < options_.bytes;
}

// Takes the steps in stream order, END_OF_STREAM last. Halvings are counted first, so that a
// window closed by this very step includes its halving. The window is handled next, while the
// observer still holds the counts as of this step. The running totals behind the plot come last
// and cover the whole input, not just the window. Only the window's steps are stored, so memory
// does not grow with the file.
void TracePage::add(const TraceStep& step, const CoderObserver& observer) {
  // A halving of the new context's row; END_OF_STREAM's row is never halved.
  if (step.halved && step.symbol != END_OF_STREAM) ++row_halvings_[step.symbol];
  if (!window_closed_ && in_window(step)) {
    window_.push_back(step);
    // With from 100 and 50 bytes this is position 149. If bytes is 0 the subtraction wraps, but
    // in_window has then let no step get this far. A window reaching past the end of the input is
    // closed by END_OF_STREAM instead.
    const bool last_byte = step.position - options_.from == options_.bytes - 1;
    if (last_byte || step.symbol == END_OF_STREAM) close_window(observer);
  }
  if (step.symbol == END_OF_STREAM) {
    // No byte: the plot leaves it out, and its note counts it with the
    // termination and the fill.
    end_ideal_ = step.cost;
    // Returning here keeps input_bytes_ equal to the number of real bytes and leaves the stream's
    // end out of the overhead range.
    return;
  }
  ++input_bytes_;
  // The string has one character per bit sent, so its length is the bit count. A byte that sends
  // nothing adds 0 here but still adds its ideal cost, which is how the overhead can fall below
  // zero for a while.
  bits_ += step.bits.size();
  ideal_ += step.cost;
  const double overhead = static_cast<double>(bits_) - ideal_;
  // The range is updated on each byte, not just on those that become points, so a short spike
  // between two points still shows in the light band of the plot.
  overhead_low_ = std::min(overhead_low_, overhead);
  overhead_high_ = std::max(overhead_high_, overhead);
  if (input_bytes_ % stride_ == 0) {
    // Thinning begins once there are more than 2 * PLOT_POINTS points and leaves about half of
    // them. The plot's memory and the size of its polylines thus stay bounded for a file of any
    // length.
    add_plot_point();
    if (points_.size() > 2 * PLOT_POINTS) thin_plot_points();
  }
}

// Records the totals so far with the range collected since the previous point. The order matters:
// the range has to be stored before it is restarted below.
void TracePage::add_plot_point() {
  points_.push_back({input_bytes_, bits_, ideal_, overhead_low_, overhead_high_});
  const double overhead = static_cast<double>(bits_) - ideal_;
  // The new range starts at the current overhead instead of 0, so neighbouring ranges share a
  // value and the band has no gaps.
  overhead_low_ = overhead_high_ = overhead;
}

// Relies on the points being consecutive multiples of the old stride, which holds because finish()
// adds its off-stride point only after the last step. Going from stride 1 to 2, the points 0, 1,
// 2, 3, 4 become 0, 2, 4, where 2 takes in the range of 1 and 4 that of 3.
void TracePage::thin_plot_points() {
  // Keep the points on the doubled stride; the first, at 0, is one. A kept
  // point's range takes in the range of the point dropped before it.
  stride_ *= 2;
  std::vector<PlotPoint> kept;
  for (std::size_t i = 0; i < points_.size(); ++i) {
    if (points_[i].position % stride_ != 0) continue;
    PlotPoint p = points_[i];
    // Between two kept points exactly one is dropped, so looking one place back is enough. No
    // dropped range is lost at the end either: add() thins when it has 2 * PLOT_POINTS + 1 points,
    // so the last index is even and that point is kept.
    if (i > 0 && points_[i - 1].position % stride_ != 0) {
      p.overhead_low = std::min(p.overhead_low, points_[i - 1].overhead_low);
      p.overhead_high = std::max(p.overhead_high, points_[i - 1].overhead_high);
    }
    kept.push_back(p);
  }
  points_.swap(kept);
}

// Freezes what counts_section needs at the moment the window ends. The coder goes on changing its
// counts afterwards, so the row is copied here, and the number of halvings is taken at the same
// moment to match it.
void TracePage::close_window(const CoderObserver& observer) {
  window_closed_ = true;
  chart_context_ = options_.context;
  if (chart_context_ < 0) {
    // The busiest context of the window; the lowest byte among equals.
    std::uint64_t uses[256] = {};
    // add() has just pushed a step, so at least one context has a use. max_element returns the
    // first of equal maxima, which is the lowest byte.
    for (const TraceStep& s : window_) ++uses[s.context];
    chart_context_ = static_cast<int>(std::max_element(uses, uses + 256) - uses);
  }
  const CountRow& row = observer.counts_of(chart_context_);
  // Entry 0 of the row is skipped, which shifts the rest so that chart_counts_[symbol] is the
  // count of that symbol. The copy has TABLE_SIZE - 1 entries, END_OF_STREAM's among them.
  chart_counts_.assign(row + 1, row + TABLE_SIZE);
  chart_halvings_ = row_halvings_[chart_context_];
}

// Fixed prose. The numbers of the model and the coder are written out in it, so a change to the
// halving limit, the starting counts or the width of the interval has to be carried over by hand.
std::string TracePage::primer_section() const {
  return "<section id=\"primer\" class=\"primer\"><h2>What this page shows</h2>\n"
         "<p><strong>Context.</strong> ordpack codes each byte in the <i>context</i> of the byte "
         "before "
         "it (the first byte after an imagined 0x00). Each of the 256 contexts has its own row "
         "of <i>counts</i>, one per byte value and one for END_OF_STREAM, all starting at 1. "
         "After a byte is coded its count in that context grows by one. That is the whole "
         "model: order 1, adaptive.</p>\n"
         "<p><strong>Count and total.</strong> A byte's probability is its count divided by the "
         "row's "
         "<i>total</i>. When a total reaches 16,384 every count of the row is halved, which "
         "keeps the arithmetic in 32 bits and lets the model forget old habits.</p>\n"
         "<p><strong>Interval.</strong> The coder holds an interval of the 16-bit code space 0000 "
         "to "
         "FFFF. Coding a byte narrows it to the byte's <i>share</i>, in proportion to count "
         "over total. Once low and high agree on their top bits those bits are settled: they "
         "are sent, and the interval is magnified back to full size. An interval caught in the "
         "middle half (4000 to C000) cannot settle its next bit yet; it is magnified about the "
         "middle and <i>owes</i> a bit, paid later as the opposite of the next settled bit.</p>\n"
         "<p><strong>Cost.</strong> A share of count/total costs "
         "&#8722;log<sub>2</sub>(count/total) bits: "
         "the model's <i>ideal cost</i>. A likely byte costs a fraction of a bit; a byte new to "
         "its context about 8 bits or more. The coder writes within a few bits of the ideal over "
         "the whole file; the plot shows how close.</p>\n"
         "<p>The first few thousand bytes of a file are the model's learning phase and cost "
         "more than the rest. Use <code>--from</code> and <code>--bytes</code> to look "
         "elsewhere; every byte in the text below links to its row of details.</p>\n"
         "</section>\n";
}

// Turns the cumulative points into two panels with a common horizontal axis: rates over a moving
// window above, bits minus ideal cost below. finish() has to add the closing point first, because
// the axis, the rates and the totals in the text all end at points_.back().
std::string TracePage::plot_section(const TraceSummary& summary, const TraceEnd& end) const {
  std::string s = "<section id=\"plot\"><h2>Bits per byte along the file</h2>\n";
  const PlotPoint& last = points_.back();
  // Past this check last.position is above 0, so there are at least two points, and the divisions
  // by x_max and by the window's bytes have something to divide by.
  if (last.position == 0) {
    return s + format(
                   "<p>Nothing to plot: the input is empty, and END_OF_STREAM with the "
                   "termination and the fill makes all %llu bits.</p></section>\n",
                   static_cast<unsigned long long>(8 * summary.stream_bytes()));
  }
  // The moving window: about a fiftieth of the file, at least 32 bytes, in
  // whole points.
  const std::size_t n = points_.size();
  // The width is counted in points. With 501 points at stride 1, k starts at 10, which is only 10
  // bytes, and grows to 32; at stride 4 the same 10 points cover 40 bytes and stay. In a file of
  // 20 bytes k stops at 20, the whole file.
  std::size_t k = std::max<std::size_t>(1, (n - 1) / 50);
  while (k * stride_ < 32 && k < n - 1) ++k;
  const std::uint64_t window_bytes = std::min<std::uint64_t>(k * stride_, last.position);

  std::vector<double> written(n, 0), ideal(n, 0);
  double rate_top = 8.5;
  for (std::size_t i = 1; i < n; ++i) {
    // Near the start there are fewer than k points behind i, so the average runs from position 0
    // and widens until it reaches its full length. Both ends hold cumulative totals, so one
    // subtraction gives the bits of the span without adding up steps.
    const PlotPoint& a = points_[i >= k ? i - k : 0];
    const PlotPoint& b = points_[i];
    const double bytes = static_cast<double>(b.position - a.position);
    written[i] = static_cast<double>(b.bits - a.bits) / bytes;
    ideal[i] = (b.ideal - a.ideal) / bytes;
    rate_top = std::max({rate_top, written[i], ideal[i]});
  }
  // The start value of 8.5 rounds up to 9, which leaves room for the reference line at 8 bits and
  // its label. The cap at 16 stops a few very dear bytes at the start from flattening the rest of
  // the curve; rates above the axis are clamped in pr.
  rate_top = std::min(std::ceil(rate_top), 16.0);
  // Starting both at 0 keeps the zero line inside the lower panel even when the overhead stays on
  // one side of it.
  double over_lo = 0, over_hi = 0;
  for (const PlotPoint& p : points_) {
    over_lo = std::min(over_lo, p.overhead_low);
    over_hi = std::max(over_hi, p.overhead_high);
  }

  constexpr double width = 960, left = 70, right = 44, w = width - left - right;
  constexpr double legend_y = 16, rate_top_y = 40, rate_h = 250;
  // The 46 units between the panels hold the lower legend. The panel starts at 40 + 250 + 46 =
  // 336, and the figure is 336 + 140 + 46 = 522 high, the last 46 being for the position labels
  // and the axis title.
  constexpr double over_top_y = rate_top_y + rate_h + 46, over_h = 140;
  constexpr double height = over_top_y + over_h + 46;
  // The axis ends where the file does; the ticks are the round values in it.
  const double x_max = static_cast<double>(last.position);
  std::vector<double> xt = nice_ticks(0, x_max, 6);
  while (xt.back() > x_max) xt.pop_back();
  const auto px = [&](double x) { return left + x / x_max * w; };
  const std::vector<double> rt = nice_ticks(0, rate_top, 8);
  const double r_max = rt.back();
  // Clamped at the top, since a rate may exceed the last tick. SVG's y grows downwards, so a rate
  // of 0 lands on the panel's lower edge and r_max on its upper one.
  const auto pr = [&](double r) {
    return rate_top_y + rate_h - std::min(r, r_max) / r_max * rate_h;
  };
  const std::vector<double> ot = nice_ticks(over_lo, over_hi, 4);
  // The scale runs from the first tick to the last, and the first may be negative because the
  // overhead can be.
  const auto po = [&](double v) {
    return over_top_y + over_h - (v - ot.front()) / (ot.back() - ot.front()) * over_h;
  };

  Svg svg(width, height,
          "Bits per byte written and ideal over a moving window, and the coder's overhead, "
          "against the input position");
  // The window shown below, in both panels.
  const double wx0 = px(static_cast<double>(options_.from));
  // The shaded part ends at the file's end when the window asks for more bytes than there are.
  const double wx1 = px(
      static_cast<double>(std::min<std::uint64_t>(options_.from + options_.bytes, last.position)));
  for (const auto& [y0, h] :
       {std::pair<double, double>{rate_top_y, rate_h}, {over_top_y, over_h}}) {
    // Drawn before the grid and the curves, because later SVG elements cover earlier ones. The
    // plot is 846 units wide, so 1,000 bytes of a million would be less than one unit; the minimum
    // of 3 keeps such a window visible.
    svg.rect(wx0, y0, std::max(wx1 - wx0, 3.0), h, "fill=\"#ffe9a8\" opacity=\"0.8\"");
  }
  svg.text(std::max(wx0 + 3, left + 3), rate_top_y + 12, "the window shown below",
           "fill=\"#8a6d00\"");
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
    svg.text(left - 6, po(v) + 4, thousands(static_cast<long long>(std::lround(v))),
             "text-anchor=\"end\"");
  }
  svg.rect(left, rate_top_y, w, rate_h, "fill=\"none\" stroke=\"#888\"");
  svg.rect(left, over_top_y, w, over_h, "fill=\"none\" stroke=\"#888\"");
  // Written raw because the text is turned: the translation puts the origin beside the panel's
  // middle, here at y 40 + 125 = 165, and the rotation then turns the text about that point.
  svg.raw(
      format("<text transform=\"translate(18 %.1f) rotate(-90)\" text-anchor=\"middle\">"
             "bits per byte</text>\n",
             rate_top_y + rate_h / 2));
  svg.raw(
      format("<text transform=\"translate(18 %.1f) rotate(-90)\" text-anchor=\"middle\">"
             "bits</text>\n",
             over_top_y + over_h / 2));

  // The reference lines: no compression, and what byte frequencies alone give.
  const double order0 = summary.order0_entropy();
  svg.line(left, pr(8), left + w, pr(8), "stroke=\"#666\" stroke-dasharray=\"6 4\"");
  svg.text(left + 6, pr(8) - 4, "8 bits per byte: no compression", "fill=\"#444\"");
  svg.line(left, pr(order0), left + w, pr(order0),
           "stroke=\"#756bb1\" stroke-dasharray=\"2 3\" stroke-width=\"1.5\"");
  // The label normally sits above its line. For an entropy over 7.3 it goes below, or it would run
  // into the line at 8 bits.
  svg.text(left + w - 6, pr(order0) + (order0 > 7.3 ? 14 : -4),
           format("order-0 entropy of the file: %.2f", order0),
           "text-anchor=\"end\" fill=\"#54278f\"");

  std::string written_points, ideal_points, over_line, band_top, band_bottom;
  // The rate lines begin at the first point after 0, because no rate was computed for position 0.
  // The overhead has a value there, so its line and band below begin at index 0.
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
  // The lower edge is listed from right to left, so that appending it to the upper edge traces the
  // band's outline in one turn without crossing itself. The test decrements after comparing, which
  // lets the unsigned index reach 0 and then stop.
  for (std::size_t i = n; i-- > 0;) {
    append_point(band_bottom, px(static_cast<double>(points_[i].position)),
                 po(points_[i].overhead_low));
  }
  // The order and the widths belong together: the thin ideal line goes on top of the thicker
  // written one, so both can be seen where they coincide, and the band goes under the overhead
  // line.
  svg.polyline(written_points, format("stroke=\"%s\" stroke-width=\"2.5\"", kWrittenColour));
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
  std::string out = s + svg.done();

  // The whole run's overhead: END_OF_STREAM, the termination and the fill
  // come after the last point.
  const double all_ideal = last.ideal + end_ideal_;
  // Counts whole bytes of the finished stream, so the termination and the fill are in it. A stream
  // of 100 bytes with an ideal cost of 780 bits gives 800 - 780 = 20 bits of overhead.
  const double all_overhead = 8.0 * static_cast<double>(summary.stream_bytes()) - all_ideal;
  out += format(
      "<p>The top panel shows how fast the stream grows: where the lines rise the data is "
      "harder to predict. The written and ideal lines nearly coincide, so their difference is "
      "drawn below on its own scale. It dips by up to 16 bits and the owed bits while a "
      "byte's information still sits in the interval rather than in the stream, and it creeps "
      "up with the rounding of the 16-bit narrowing. After the last byte, END_OF_STREAM, the "
      "16 termination bits and %zu fill bits bring the overhead to %.1f bits in all, against "
      "an ideal cost of %s bits.",
      end.fill.size(), all_overhead, thousands(std::llround(all_ideal)).c_str());
  if (stride_ > 1) {
    out += format(" One point every %s bytes.", thousands(static_cast<long long>(stride_)).c_str());
  }
  return out + "</p>\n</section>\n";
}

// The number of real bytes in the window. END_OF_STREAM can only be its last step, because add()
// closes the window on it, so looking at the back is enough. Code that turns a symbol into a byte
// stays below this bound, since END_OF_STREAM is not a byte value.
std::size_t TracePage::window_bytes() const {
  return window_.empty() || window_.back().symbol != END_OF_STREAM ? window_.size()
                                                                   : window_.size() - 1;
}

// Decides between text_view and hex_view in one pass, stepping over whole UTF-8 sequences so that
// a valid character of three bytes counts as three good bytes. A single NUL settles the matter at
// once.
bool TracePage::window_is_text() const {
  // Text: printable ASCII, tabs, line ends and valid UTF-8, with at most one
  // byte in 10 of anything else (control bytes, Latin-1 letters, which the
  // text view marks) and no NUL at all, which text never holds.
  std::size_t bytes = 0, other = 0;
  const auto byte_at = [&](std::size_t i) { return static_cast<std::uint8_t>(window_[i].symbol); };
  const std::size_t size = window_bytes();
  for (std::size_t i = 0; i < size;) {
    const std::uint8_t b = byte_at(i);
    std::size_t n = 1;
    if (b == 0) return false;
    if ((b < 0x20 && b != '\t' && b != '\n' && b != '\r') || b == 0x7F) {
      ++other;
    } else if (b >= 0x80) {
      n = utf8_sequence(i, size, byte_at);
      if (n == 0) {
        // utf8_sequence returned 0; the byte is counted as one bad byte, and the loop still moves
        // on.
        n = 1;
        ++other;
      }
    }
    bytes += n;
    i += n;
  }
  // Multiplying avoids the rounding of an integer division: 3 odd bytes in 30 still count as text,
  // 4 in 30 do not. A window without bytes passes as text.
  return other * 10 <= bytes;
}

// Not const, because it prepares anchor_, which details_section reads for its links back. It
// therefore has to run before that method, and finish() calls it only for a window with at least
// one step, as front() and back() are used here and in the views.
std::string TracePage::input_section() {
  anchor_.assign(window_.size(), 0);
  // To begin with each byte is its own link target, which is right for the hex view. The text view
  // then redirects the later bytes of a character to its first byte.
  for (std::size_t i = 0; i < window_.size(); ++i) anchor_[i] = window_[i].position;
  const bool text = window_is_text();
  std::string s =
      format("<section id=\"input\"><h2>The window, every byte shaded by its cost%s</h2>\n",
             text ? "" : " (hex view)");
  const std::size_t bytes = window_bytes();
  if (input_bytes_ == 0) return s + "<p>The input is empty.</p></section>\n";
  s += "<p class=\"legend\">Bits per byte:";
  for (int i = 0; i < kCostClasses; ++i) {
    // The labels follow cost_class: below 1 for the first, 1–2 up to 8–10 in between, and 10 or
    // more for the last. A cost equal to a bound belongs to the range that starts with it.
    const std::string range = i == 0 ? format("&lt; %g", kCostBounds[0])
                              : i == kCostClasses - 1
                                  ? format("&#8805; %g", kCostBounds[i - 1])
                                  : format("%g&#8211;%g", kCostBounds[i - 1], kCostBounds[i]);
    s += format(" <span class=\"c%d\">%s</span>", i, range.c_str());
  }
  s += ". Every byte links to its row in the <a href=\"#details\">details</a> (Tab and Enter "
       "work too); hover for a summary.";
  if (text) {
    s += " Boxed: a control byte in hex, or a character cut by the window's edge; dashed: a "
         "byte that is not valid UTF-8.";
  }
  s += "</p>\n";
  s += text ? text_view() : hex_view();
  const std::uint64_t first = window_.front().position;
  if (bytes < input_bytes_) {
    s += format(
        "<p class=\"cut\">Bytes %s to %s are shown, %s of the file's %s; the plot and the "
        "summary cover all of them. <code>--from</code> and <code>--bytes</code> choose others."
        "</p>\n",
        position_text(first).c_str(), position_text(first + bytes - 1).c_str(),
        position_text(bytes).c_str(), position_text(input_bytes_).c_str());
  }
  return s + "</section>\n";
}

// Walks the window by glyph, where a glyph is one byte or one whole UTF-8 sequence, and wraps each
// in a link to its details row. Bytes that cannot be shown as themselves appear as two hex digits,
// with the class telling a control byte or a cut character from an invalid byte.
std::string TracePage::text_view() {
  std::string text;
  const std::size_t size = window_bytes();
  // When END_OF_STREAM is in the window the file really ends there, so an incomplete sequence at
  // the end is invalid and not merely cut off.
  const bool cut_at_end = window_.back().symbol != END_OF_STREAM;
  const auto byte_at = [&](std::size_t i) { return static_cast<std::uint8_t>(window_[i].symbol); };
  // A glyph of n bytes from index i: one link to the first byte's details,
  // the tooltips of all of them, shaded by the cost per byte.
  const auto glyph = [&](std::size_t i, std::size_t n, const std::string& shown, const char* kind) {
    double cost = 0;
    std::string title;
    // Gathers one tooltip line per byte; &#10; is a line break inside the attribute. The names are
    // escaped here, while the shown text has to arrive as finished markup.
    for (std::size_t k = i; k < i + n; ++k) {
      cost += window_[k].cost;
      if (!title.empty()) title += "&#10;";
      title += html_escape(byte_title(window_[k]));
      // Only the first byte of a glyph gets an element with an id, so the details rows of the
      // others have to link to that one.
      anchor_[k] = window_[i].position;
    }
    const unsigned long long at = window_[i].position;
    // The shade comes from the average, so long characters do not look dear just for their length:
    // two bytes costing 9 and 1 bits give 5 and class 5. The blank before kind is written only
    // when there is a second class.
    text += format("<a id=\"b%llu\" href=\"#d%llu\"><span class=\"c%d%s%s\" title=\"", at, at,
                   cost_class(cost / static_cast<double>(n)), *kind != '\0' ? " " : "", kind);
    text += title + "\">" + shown + "</span></a>";
  };
  std::size_t i = 0;
  // Continuation bytes of a character begun before the window.
  while (i < size && i < 3 && window_[0].position > 0 && byte_at(i) >= 0x80 && byte_at(i) <= 0xBF) {
    // Three is the most that can be left over, as a sequence has at most four bytes. At the very
    // start of the file nothing can precede the window, so such bytes go to the main loop and are
    // marked as invalid.
    glyph(i, 1, format("%02X", byte_at(i)), "hex");
    ++i;
  }
  while (i < size) {
    const std::uint8_t b = byte_at(i);
    if (b >= 0x20 && b < 0x7F) {
      glyph(i, 1, html_escape(std::string(1, static_cast<char>(b))), "");
    } else if (b == '\n') {
      glyph(i, 1, "&#x21B5;\n", "ctl");  // the arrow, and the line break itself
    } else if (b == '\t') {
      glyph(i, 1, "&#x2192;", "ctl");
    } else if (b < 0x80) {
      glyph(i, 1, format("%02X", b), "hex");
    } else if (const std::size_t n = utf8_sequence(i, size, byte_at); n != 0) {
      unsigned cp = b & (0x3Fu >> n);
      for (std::size_t k = 1; k < n; ++k) cp = (cp << 6) | (byte_at(i + k) & 0x3Fu);
      glyph(i, n, shown_by_number(cp) ? format("U+%04X", cp) : format("&#x%X;", cp),
            shown_by_number(cp) ? "hex" : "");
      // The whole sequence has been consumed, so the increment at the end of the loop must be
      // skipped.
      i += n;
      continue;
    } else {
      // A lead byte whose sequence the window's end cuts is boxed, not
      // marked as invalid: the rest of it follows in the file.
      const std::size_t more = continuation_count(b);
      const bool cut = cut_at_end && more != 0 && i + more >= size;
      glyph(i, 1, format("%02X", b), cut ? "hex" : "bad");
    }
    ++i;
  }
  return "<div class=\"text\">" + text + "</div>\n";
}

// Relies on the window holding consecutive positions: the step for a file offset is found by
// subtracting the first one. Each byte has its own element and id, so anchor_ can stay as
// input_section filled it.
std::string TracePage::hex_view() {
  const std::size_t size = window_bytes();
  std::string s;
  // Rows start at multiples of 16 of the file's offsets.
  const std::uint64_t first = window_.front().position;
  // A window that starts at 37 begins with the row of offset 32, and its first five cells are
  // blank.
  const std::uint64_t row_start = first / 16 * 16;
  s += "<div class=\"hexview\"><span class=\"off\">  offset  </span>";
  // Each heading takes three characters, like two hex digits and a blank in the rows below, with
  // an extra blank before column 8 in both. The offset heading is ten characters wide to match
  // eight digits and two blanks.
  for (int c = 0; c < 16; ++c) s += format("%s%X ", c == 8 ? " " : "", c) + " ";
  s += " text\n";
  for (std::uint64_t row = row_start; row < first + size; row += 16) {
    s += format("<span class=\"off\">%08llX</span>  ", static_cast<unsigned long long>(row));
    std::string ascii;
    for (std::uint64_t at = row; at < row + 16; ++at) {
      if (at == row + 8) s += " ";
      // Cells outside the window are filled with blanks in both columns, so that the first and
      // last rows stay aligned with the others.
      if (at < first || at >= first + size) {
        s += "   ";
        ascii += ' ';
        continue;
      }
      const TraceStep& st = window_[at - first];
      const auto b = static_cast<unsigned>(st.symbol);
      s += format("<a id=\"b%llu\" href=\"#d%llu\"><span class=\"c%d\" title=\"",
                  static_cast<unsigned long long>(at), static_cast<unsigned long long>(at),
                  cost_class(st.cost));
      s += html_escape(byte_title(st)) + format("\">%02X</span></a> ", b);
      ascii += b >= 0x20 && b < 0x7F ? html_escape(std::string(1, static_cast<char>(b))) : ".";
    }
    s += " <span class=\"asc\">" + ascii + "</span>\n";
  }
  return s + "</div>\n";
}

// Returns indices into window_ with a caption for each. The captions are inserted into the page as
// markup, so a symbol name has to go in through name_html.
std::vector<TracePage::Narrowing> TracePage::chosen_narrowings() const {
  std::vector<Narrowing> chosen;
  // A number given in the options replaces the selection by the first steps of the window, as many
  // as there are; 0 means that the steps are chosen by what they show.
  if (options_.narrowings != 0) {
    const std::size_t n = std::min(options_.narrowings, window_.size());
    for (std::size_t i = 0; i < n; ++i) {
      chosen.push_back({i, format("step %zu of %zu", i + 1, n)});
    }
    return chosen;
  }
  if (window_.empty()) return chosen;
  const auto add = [&](std::size_t i, const std::string& role) {
    // One step can fill several roles, say dearest and also first to owe. Joining the captions
    // draws it once and keeps the figure ids, which are made from the position, unique.
    for (Narrowing& c : chosen) {
      if (c.step == i) {
        c.role += "; " + role;
        return;
      }
    }
    chosen.push_back({i, role});
  };
  std::size_t cheap = 0, dear = 0;
  // Strict comparisons keep the earliest step among equals. With a single step in the window cheap
  // and dear are both 0, and the captions are joined.
  for (std::size_t i = 1; i < window_.size(); ++i) {
    if (window_[i].cost < window_[cheap].cost) cheap = i;
    if (window_[i].cost > window_[dear].cost) dear = i;
  }
  const TraceStep& c = window_[cheap];
  add(cheap, format("cheap: count %d of %d is %.0f %% of the interval, %.3f bits", c.count, c.total,
                    100.0 * c.count / c.total, c.cost));
  const TraceStep& d = window_[dear];
  add(dear, format("expensive: count %d of %d, %.3f bits", d.count, d.total, d.cost));
  // The first step that owes bits and has them paid within the window;
  // failing that, the first that owes any.
  std::size_t owes = window_.size(), pays = window_.size();
  // Takes the first step that expands about the middle and looks for the next payment after it:
  // with an expansion at step 4 and the next payment at step 7, owes is 4 and pays is 7. If no
  // payment follows that step, none can follow a later one either, so there is no point in trying
  // further. window_.size() means "not found" for both indices.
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
    if (pays == window_.size()) break;  // no later payment inside the window
  }
  if (owes < window_.size()) {
    add(owes, format("owes: the interval lands in the middle half, %d bit%s owed",
                     window_[owes].owed_after, window_[owes].owed_after == 1 ? "" : "s"));
  }
  if (pays < window_.size()) {
    add(pays, format("pays: %d owed bit%s sent after the first settled bit",
                     window_[pays].owed_paid, window_[pays].owed_paid == 1 ? "" : "s"));
  }
  for (std::size_t i = 0; i < window_.size(); ++i) {
    if (window_[i].halved) {
      add(i, format("halving: the row of the new context %s reached 16,384 and was halved",
                    name_html(window_[i].symbol).c_str()));
      break;
    }
  }
  // The roles were collected by kind; sorting puts the figures in the order of the file. No two
  // entries share a step, so there are no ties to settle.
  std::sort(chosen.begin(), chosen.end(),
            [](const Narrowing& a, const Narrowing& b) { return a.step < b.step; });
  return chosen;
}

std::string TracePage::narrowing_section() const {
  std::string s = "<section id=\"narrowings\"><h2>How the interval narrows</h2>\n";
  // The four swatches fill the %s places in order: interval, share, middle strip, frame. The last
  // is a white square with an orange border, because the frame is drawn hollow.
  s += format(
      "<p>Each bar is the 16-bit code space from 0000 to FFFF. %s light blue: the interval "
      "before the byte; %s dark blue: the byte's share of it; %s purple strip: the middle half, "
      "4000 to C000. The %s orange frame is the block that the settled bits name: the share lies "
      "wholly inside it, so those bits are sent, and the lines show the frame magnified to "
      "become the next bar. An interval inside the middle half is magnified about the "
      "middle in the same way and owes one bit per doubling. Grey bits are owed bits paid "
      "after the first settled bit.</p>\n",
      swatch(kIntervalColour).c_str(), swatch(kShareColour).c_str(), swatch(kMiddleColour).c_str(),
      swatch("#fff", ";border:2px solid #e6550d").c_str());
  const std::vector<Narrowing> chosen = chosen_narrowings();
  if (chosen.empty()) return s + "<p>The window is empty.</p></section>\n";
  if (options_.narrowings == 0) {
    s += "<p>These steps of the window were chosen to show the mechanism: the cheapest, the "
         "most expensive, one that owes bits and the one that pays them, and a halving, where "
         "the window has them. <code>--narrowings N</code> shows N steps in a row instead.</p>\n";
  }
  for (const Narrowing& n : chosen) s += narrowing_figure(n);
  return s + "</section>\n";
}

// Draws one to three bars from a single recorded step: the interval with the share in it, the
// interval after the settled bits went out, and the one after the expansions. The last two appear
// only if the step has them. The trace does not store the middle state, so it is worked out here
// with shift_settled.
std::string TracePage::narrowing_figure(const Narrowing& n) const {
  const TraceStep& st = window_[n.step];
  constexpr double label_w = 104, bar_w = 600, bar_h = 16, gap = 38, width = 960;
  const double text_x = label_w + bar_w + 14;
  const int rows = 1 + (st.settled > 0 ? 1 : 0) + (st.straddles > 0 ? 1 : 0);
  // With all three bars this is 22 + 48 + 76 + 8 = 154 units, with one bar 46. The row count has
  // to follow the same conditions as the drawing below, or bars would fall outside the figure.
  const double height = 22 + rows * bar_h + (rows - 1) * gap + 8;
  // Scales by 65536, not 65535, so that the exclusive end 10000 falls exactly on the bar's right
  // edge and 8000 on its middle, at 104 + 300 = 404.
  const auto px = [&](double v) { return label_w + v / 65536.0 * bar_w; };
  const unsigned long long at = st.position;

  std::string s = format("<figure class=\"step\" id=\"n%llu\"><figcaption>", at);
  s += format(
      "<a href=\"#d%llu\">%s %s</a>: %s after %s &#8212; <strong>%s</strong></figcaption>\n", at,
      st.symbol == END_OF_STREAM ? "END_OF_STREAM at" : "Byte", position_text(st.position).c_str(),
      name_html(st.symbol).c_str(), name_html(st.context).c_str(), n.role.c_str());
  Svg svg(width, height, html_escape(byte_title(st)));
  for (const unsigned v : {0x0000u, 0x4000u, 0x8000u, 0xC000u, 0x10000u}) {
    svg.text(px(v), 12, hex4(v == 0x10000u ? 0xFFFFu : v), "text-anchor=\"middle\" class=\"mono\"");
  }
  // One bar: the code space, the middle half, an interval and maybe a share.
  const auto bar = [&](double y, unsigned lo, unsigned hi, int share_lo, int share_hi,
                       const std::string& label, const std::string& note) {
    svg.rect(px(0), y, bar_w, bar_h, "fill=\"#f2f2f2\"");
    // Bounds are inclusive, so the right edge is at hi + 1. A narrow interval may be far less than
    // a unit wide, and the minimum keeps it visible. A negative share_lo means that the bar has no
    // share to draw.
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
    svg.text(0, y + 12, label);
    svg.text(text_x, y + 12, note, "class=\"mono\"");
  };
  // A frame on the bar at y around [lo, lo + size), magnified to the bar
  // below it.
  const auto zoom = [&](double y, unsigned lo, unsigned size) {
    // The minimum of 3 units keeps a frame around a tiny block from collapsing into a line. The
    // wedge and the two lines then run from the frame's corners to the full width of the next bar.
    const double x0 = px(lo), x1 = std::max(px(lo + size), x0 + 3);
    svg.polygon(format("%.2f,%.1f %.2f,%.1f %.2f,%.1f %.2f,%.1f", x0, y + bar_h + 3, x1,
                       y + bar_h + 3, px(0x10000), y + bar_h + gap, px(0), y + bar_h + gap),
                "fill=\"#fdae6b\" opacity=\"0.18\"");
    svg.line(x0, y + bar_h + 3, px(0), y + bar_h + gap,
             format("stroke=\"%s\" stroke-width=\"1\"", kFrameColour));
    svg.line(x1, y + bar_h + 3, px(0x10000), y + bar_h + gap,
             format("stroke=\"%s\" stroke-width=\"1\"", kFrameColour));
    svg.rect(x0, y - 3, x1 - x0, bar_h + 6,
             format("fill=\"none\" stroke=\"%s\" stroke-width=\"1.8\"", kFrameColour));
  };

  double y = 20;
  // Both widths need the + 1, as the bounds are inclusive: a share of 4000 to 5FFF in an interval
  // of 4000 to BFFF is 8,192 of 32,768 values, 25 %.
  const double share = (st.narrowed_high + 1.0 - st.narrowed_low) / (st.high + 1.0 - st.low);
  std::string note = format("share %s&#8211;%s (%.3g %%)", hex4(st.narrowed_low).c_str(),
                            hex4(st.narrowed_high).c_str(), 100 * share);
  if (st.settled == 0 && st.straddles == 0) note += "; nothing settles";
  bar(y, st.low, st.high, st.narrowed_low, st.narrowed_high,
      format("%s&#8211;%s", hex4(st.low).c_str(), hex4(st.high).c_str()), note);
  // The interval as it becomes: settled bits shifted out, then expansions.
  std::uint16_t lo = st.narrowed_low, hi = st.narrowed_high;
  if (st.settled > 0) {
    // The values that share their top settled bits form a block of this size. With 3 settled bits
    // it is 2000, and a share starting at 6A00 lies in the block at 6000, found by the division
    // and multiplication below. Low and high agree on those bits, so the whole share is inside.
    const unsigned block = 0x10000u >> st.settled;
    zoom(y, st.narrowed_low / block * block, block);
    // Changes the local copies, not the recorded step. The bar below shows these values, before
    // any expansion about the middle.
    shift_settled(lo, hi, st.settled);
    y += bar_h + gap;
    // The order in st.bits is the first settled bit, then the owed bits it releases, then the
    // remaining settled ones. With 3 settled and 2 owed, "10001" splits into 1, 00 and 01. Here
    // settled is above 0, so there is at least one bit to take.
    std::string bits = st.bits.substr(0, 1);
    if (st.owed_paid > 0) {
      bits += "<tspan fill=\"#999\">" + st.bits.substr(1, static_cast<std::size_t>(st.owed_paid)) +
              "</tspan>";
    }
    bits += st.bits.substr(1 + static_cast<std::size_t>(st.owed_paid));
    bar(y, lo, hi, -1, -1,
        format("sends %d bit%s", st.settled + st.owed_paid,
               st.settled + st.owed_paid == 1 ? "" : "s"),
        "sent " + bits + format(", &#215;%u", 1u << st.settled));
  }
  if (st.straddles > 0) {
    // Each expansion doubles the interval about 8000, so the part that grows to full size halves
    // each time: one expansion magnifies 4000 to C000, two magnify 6000 to A000.
    const unsigned half = 0x8000u >> st.straddles;
    zoom(y, 0x8000u - half, 2 * half);
    y += bar_h + gap;
    bar(y, st.low_after, st.high_after, -1, -1, format("owes %d more", st.straddles),
        format("&#215;%u about the middle, %d owed", 1u << st.straddles, st.owed_after));
  }
  s += svg.done();
  return s + "</figure>\n";
}

// Shows the row that close_window copied, not the coder's present one, so the chart, the total and
// the number of halvings all belong to the end of the window. What was coded in this context is
// counted again from the window's steps, to tell used symbols from the rest.
std::string TracePage::counts_section() const {
  std::string s = "<section id=\"counts\"><h2>One context's counts</h2>\n";
  // The copy is made when the window closes, so it is missing if no step fell into the window.
  if (chart_counts_.empty()) return s + "<p>The window is empty.</p></section>\n";
  const int ctx = chart_context_;
  // One place per symbol, END_OF_STREAM included, with the same index as chart_counts_.
  std::vector<std::uint64_t> coded(TABLE_SIZE - 1, 0);
  std::uint64_t uses = 0;
  for (const TraceStep& st : window_) {
    if (st.context == ctx) {
      ++coded[static_cast<std::size_t>(st.symbol)];
      ++uses;
    }
  }
  std::int32_t total = 0, top = 1;
  for (const std::int32_t c : chart_counts_) {
    // The total is summed from the copy, so the shares and costs shown below add up for exactly
    // these counts.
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

  constexpr double left = 60, right = 20, width = 960, top_y = 16, h = 220;
  const double bw = (width - left - right) / (TABLE_SIZE - 1);
  const std::vector<double> ticks = nice_ticks(0, top, 5);
  const double y_max = ticks.back();
  const auto py = [&](double v) { return top_y + h - v / y_max * h; };
  Svg svg(width, top_y + h + 40, format("Counts of context %s", name_html(ctx).c_str()));
  for (const double t : ticks) {
    svg.line(left, py(t), width - right, py(t), "stroke=\"#e4e4e4\"");
    svg.text(left - 6, py(t) + 4, thousands(static_cast<long long>(t)), "text-anchor=\"end\"");
  }
  for (int sym = 0; sym < TABLE_SIZE - 1; ++sym) {
    const std::int32_t c = chart_counts_[static_cast<std::size_t>(sym)];
    const bool used = coded[static_cast<std::size_t>(sym)] != 0;
    // On an axis up to 5,000 a count of 1 would be 0.04 units high. The floor of 0.5 keeps a trace
    // of it, and the tooltip still gives the true count.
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
    svg.text(x, py(0) + 16,
             sym == END_OF_STREAM ? "EOS"
             : sym == 0x20        ? "&#39; &#39;"
                                  : name_html(sym),
             "text-anchor=\"middle\"");
  }
  svg.text(left + (width - left - right) / 2, py(0) + 34, "symbol (byte value, END_OF_STREAM last)",
           "text-anchor=\"middle\"");
  // The largest counts by name, above their bars.
  std::vector<int> order(TABLE_SIZE - 1);
  for (int i = 0; i < TABLE_SIZE - 1; ++i) order[static_cast<std::size_t>(i)] = i;
  // A stable sort leaves equal counts in byte order, so the same input gives the same labels and
  // table. The order is used twice: for the names above the bars and for the table at the end.
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
    return chart_counts_[static_cast<std::size_t>(a)] > chart_counts_[static_cast<std::size_t>(b)];
  });
  // Stops early at a count of 1, because naming symbols that still have their starting count would
  // say nothing.
  for (std::size_t i = 0; i < 5 && chart_counts_[static_cast<std::size_t>(order[i])] > 1; ++i) {
    const int sym = order[i];
    svg.text(left + (sym + 0.5) * bw, py(chart_counts_[static_cast<std::size_t>(sym)]) - 4,
             name_html(sym), "text-anchor=\"middle\" class=\"mono\"");
  }
  s += svg.done();

  // The total against the halving limit.
  constexpr double gauge_w = 600;
  Svg gauge(width, 34, "The row's total against the halving limit");
  gauge.rect(left, 4, gauge_w, 14, "fill=\"#eee\" stroke=\"#aaa\"");
  // gauge_w is a double, so the product and the quotient keep their fractions: a total of half the
  // limit fills 300 of the 600 units.
  gauge.rect(left, 4, gauge_w * total / HALVING_LIMIT, 14, format("fill=\"%s\"", kShareColour));
  gauge.text(left + gauge_w + 10, 15,
             format("total %s of %s, where the row is halved", thousands(total).c_str(),
                    thousands(HALVING_LIMIT).c_str()));
  s += gauge.done();
  s += format("<p class=\"halvings\">This row was halved %s time%s up to here.</p>\n",
              thousands(static_cast<long long>(chart_halvings_)).c_str(),
              chart_halvings_ == 1 ? "" : "s");

  s += "<table class=\"top\"><tr><th>symbol</th><th>count</th><th>share</th><th>cost</th>"
       "<th>coded here in the window</th></tr>\n";
  // The first eight in the sorted order, including symbols still at 1 if the row has few others.
  // The cost is log2(total / count), so a count of 64 in a total of 512 costs 3 bits; the count
  // must not be 0.
  for (std::size_t i = 0; i < 8; ++i) {
    const int sym = order[i];
    const std::int32_t c = chart_counts_[static_cast<std::size_t>(sym)];
    s += format(
        "<tr><td class=\"mono\">%s</td><td class=\"v\">%s</td><td class=\"v\">%.1f %%"
        "</td><td class=\"v\">%.3f bits</td><td class=\"v\">%s</td></tr>\n",
        name_html(sym).c_str(), thousands(c).c_str(), 100.0 * c / total,
        std::log2(static_cast<double>(total) / c),
        thousands(static_cast<long long>(coded[static_cast<std::size_t>(sym)])).c_str());
  }
  return s + "</table>\n</section>\n";
}

// One table row per step, with the id that the links of the byte views and the narrowings point
// to. input_section has to have run before, since the links back use anchor_.
std::string TracePage::details_section() const {
  std::string s = "<section id=\"details\"><h2>Details of every step in the window</h2>\n";
  s += "<p>The trace's columns for each byte of the window: the context, the count and the "
       "total before the byte is counted, the cost, the interval before (low, high) and the "
       "share (nlow, nhigh), the bits owed afterwards, a halving of the new context's row, and "
       "the bits sent (owed bits grey). <i>after</i> is the interval once the settled bits are "
       "out and any straddle expanded: the next row's low and high. The position links back "
       "to the byte.</p>\n";
  s += "<table class=\"details\"><tr>";
  // The trace's original columns: the added ones would take the page past
  // its size on a full window, and "after" shows the renormalised interval.
  for (std::size_t c = 0; c <= TRACE_BITS_COLUMN; ++c) {
    s += std::string("<th>") + trace_column_name(c) + "</th>";
  }
  s += "<th>after</th></tr>\n";
  // One set of cells is reused for all rows, which saves allocating a vector per step.
  std::vector<std::string> cells(TRACE_COLUMNS);
  for (std::size_t i = 0; i < window_.size(); ++i) {
    const TraceStep& st = window_[i];
    trace_cells(st, cells);
    const unsigned long long at = st.position;
    // END_OF_STREAM is no byte of the window's text, so it has no link.
    if (st.symbol == END_OF_STREAM) {
      s += format("<tr id=\"d%llu\"><td>%s</td>", at, cells[0].c_str());
    } else {
      // The row's id is the byte's own position, but the link back goes through anchor_: for the
      // third byte of a character it leads to the glyph's first byte.
      s += format("<tr id=\"d%llu\"><td><a href=\"#b%llu\">%s</a></td>", at,
                  static_cast<unsigned long long>(anchor_[i]), cells[0].c_str());
    }
    for (std::size_t c = 1; c <= TRACE_BITS_COLUMN; ++c) {
      if (c != TRACE_BITS_COLUMN) {
        s += "<td>" + content_escape(cells[c]) + "</td>";
        continue;
      }
      // Not escaped, unlike the other cells, because the cell may be cut into pieces with markup
      // between them.
      const std::string& bits = cells[c];
      const std::size_t owed = static_cast<std::size_t>(st.owed_paid);
      // The split is the one used in the narrowing figures. Owed bits go out only behind a settled
      // one, so with owed above 0 the string has at least 1 + owed characters and the last substr
      // stays in range.
      if (owed > 0) {
        s += "<td>" + bits.substr(0, 1) + "<span class=\"owed\">" + bits.substr(1, owed) +
             "</span>" + bits.substr(1 + owed) + "</td>";
      } else {
        s += "<td>" + bits + "</td>";
      }
    }
    s += "<td>" + hex4(st.low_after) + "&#8211;" + hex4(st.high_after) + "</td></tr>\n";
  }
  return s + "</table>\n</section>\n";
}

std::string TracePage::summary_section(const TraceEnd& end, const TraceSummary& summary) const {
  std::string s = "<section id=\"summary\"><h2>Summary</h2>\n<table>\n";
  // The rows come as plain text, so label, value and note are all escaped here, for both sources
  // of rows.
  const auto add_row = [&](const TraceSummary::Row& r) {
    s += "<tr><th>" + html_escape(r.label) + "</th><td class=\"v\">" + html_escape(r.value) +
         "</td><td>" + html_escape(r.note) + "</td></tr>\n";
  };
  for (const TraceSummary::Row& r : summary.rows(end)) add_row(r);
  for (const TraceSummary::Row& r : termination_rows(end)) add_row(r);
  return s + "</table>\n</section>\n";
}

// To be called once, after the last add(). It first completes the plot's data and then joins the
// sections in page order. That order matters in one place: input_section fills anchor_ for
// details_section.
std::string TracePage::finish(const TraceEnd& end, const TraceSummary& summary) {
  // The last point, off the stride, ends the plot at the last byte.
  if (points_.back().position != input_bytes_) add_plot_point();

  std::string s = "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\"/>\n";
  s += "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\"/>\n";
  s += "<title>ordtrace: " + escape_name(title_) + "</title>\n";
  s += std::string("<style>") + kStyle;
  // Generates the shades from the same table that cost_class indexes, so classes and rules cannot
  // drift apart. Classes 6 and up get white text.
  for (int i = 0; i < kCostClasses; ++i) {
    s += format(".c%d{background:%s%s}", i, kCostColours[i],
                i >= kFirstDarkClass ? ";color:#fff" : "");
  }
  s += "</style>\n</head>\n<body>\n";
  s += "<h1>ordtrace: " + escape_name(title_) + "</h1>\n";
  s += "<p>How the adaptive order-1 model and the 16-bit arithmetic coder of ordpack code this "
       "file, symbol by symbol.</p>\n";
  s += "<nav id=\"contents\"><strong>Contents</strong><ol>"
       "<li><a href=\"#primer\">What this page shows</a></li>"
       "<li><a href=\"#plot\">Bits per byte along the file</a></li>"
       "<li><a href=\"#input\">The window's bytes</a></li>"
       "<li><a href=\"#narrowings\">How the interval narrows</a></li>"
       "<li><a href=\"#counts\">One context's counts</a></li>"
       "<li><a href=\"#details\">Details of every step</a></li>"
       "<li><a href=\"#summary\">Summary</a></li></ol></nav>\n";
  s += primer_section();
  s += plot_section(summary, end);
  // The byte views and input_section read the window's first and last step, so an empty window
  // gets its own short section. The anchor of the contents list still has a target that way, and
  // details_section has no rows that would need anchor_.
  if (window_.empty()) {
    s += "<section id=\"input\"><h2>The window</h2><p>The window is empty.</p></section>\n";
  } else {
    s += input_section();
  }
  s += narrowing_section();
  s += counts_section();
  s += details_section();
  s += summary_section(end, summary);
  s += "</body>\n</html>\n";
  return s;
}

}  // namespace ordpack
