// The HTML picture: the shaded text, the plot of bits against position, the
// first narrowings as intervals, and the summary table.
#include "trace_page.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "interval.h"

namespace ordpack {

namespace {

// Shades by the cost of a byte in bits: class c<i> for costs below
// kCostBounds[i], the last class for everything above.
constexpr double kCostBounds[] = {1, 2, 3, 4, 5, 6, 8, 10};
constexpr int kCostClasses = sizeof kCostBounds / sizeof kCostBounds[0] + 1;
const char* const kCostColours[kCostClasses] = {"#ffffcc", "#ffeda0", "#fed976",
                                                "#feb24c", "#fd8d3c", "#fc4e2a",
                                                "#e31a1c", "#bd0026", "#800026"};
// From this class on the shade is dark enough to need light text.
constexpr int kFirstDarkClass = 6;

int cost_class(double cost) {
  int i = 0;
  while (i < kCostClasses - 1 && cost >= kCostBounds[i]) ++i;
  return i;
}

std::string byte_title(const TraceStep& s) {
  return format("byte %llu: %s after %s, count %d of %d, %.3f bits, sent %s%s",
                static_cast<unsigned long long>(s.position), symbol_name(s.symbol).c_str(),
                symbol_name(s.context).c_str(), s.count, s.total, s.cost,
                s.bits.empty() ? "no bits" : s.bits.c_str(), s.halved ? ", row halved" : "");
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
  if (index == 1) {
    if (lead == 0xE0) return b >= 0xA0 && b <= 0xBF;
    if (lead == 0xED) return b >= 0x80 && b <= 0x9F;
    if (lead == 0xF0) return b >= 0x90 && b <= 0xBF;
    if (lead == 0xF4) return b >= 0x80 && b <= 0x8F;
  }
  return b >= 0x80 && b <= 0xBF;
}

// Text whose bytes are not known to be UTF-8 (a file name), escaped: valid
// sequences stay, and control bytes and stray bytes become U+FFFD.
std::string escape_name(const std::string& name) {
  std::string out;
  for (std::size_t i = 0; i < name.size();) {
    const auto lead = static_cast<std::uint8_t>(name[i]);
    const std::size_t more = continuation_count(lead);
    std::size_t n = 1;
    while (n <= more && i + n < name.size() &&
           continues(lead, n, static_cast<std::uint8_t>(name[i + n]))) {
      ++n;
    }
    if (lead >= 0x20 && lead < 0x7F) {
      out += html_escape(name.substr(i, 1));
    } else if (more > 0 && n == more + 1) {
      out += name.substr(i, n);
    } else {
      out += "&#xFFFD;";
      n = 1;
    }
    i += n;
  }
  return out;
}

// A round step for about `parts` ticks up to `top`: 1, 2 or 5 times a power of 10.
double tick_step(double top, int parts) {
  const double raw = std::max(top / parts, 1.0);
  const double power = std::pow(10.0, std::floor(std::log10(raw)));
  for (const double m : {1.0, 2.0, 5.0}) {
    if (raw <= m * power) return m * power;
  }
  return 10 * power;
}

const char* const kStyle =
    "body{font-family:sans-serif;font-size:14px;margin:24px;color:#222;max-width:1000px}"
    "h1{font-size:20px;margin-bottom:4px}h2{font-size:16px;margin:28px 0 8px}"
    "p{margin:6px 0}"
    ".text{font-family:monospace;font-size:13px;line-height:1.6;white-space:pre-wrap;"
    "word-break:break-all;border:1px solid #ccc;padding:8px}"
    ".hex,.bad{font-size:9px;border:1px solid #888;border-radius:2px;padding:0 1px;"
    "vertical-align:middle}"
    ".bad{border-color:#c00;border-style:dashed}.ctl{opacity:.7}"
    ".legend{font-size:13px}.legend span{display:inline-block;padding:1px 6px;"
    "font-family:monospace}"
    "table{border-collapse:collapse;font-size:13px}"
    "td,th{border:1px solid #ccc;padding:3px 8px;text-align:left;vertical-align:top}"
    "td.v{text-align:right;font-family:monospace;word-break:break-all;max-width:300px}"
    "svg{display:block;font-family:sans-serif;font-size:11px}"
    ".mono{font-family:monospace}";

}  // namespace

std::string html_escape(const std::string& text) {
  std::string out;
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

TracePage::TracePage(std::string title) : title_(std::move(title)) {
  points_.push_back({0, 0, 0});
}

void TracePage::add(const TraceStep& step) {
  if (narrowings_.size() < NARROWINGS) narrowings_.push_back(step);
  bits_ += step.bits.size();
  ideal_ += step.cost;
  if (step.symbol == END_OF_STREAM) {
    emit_held_as_bytes();  // a sequence cut by the end of the input
    return;
  }
  ++input_bytes_;
  add_text(step);
  if (input_bytes_ % stride_ == 0) {
    points_.push_back({input_bytes_, bits_, ideal_});
    if (points_.size() >= 2 * PLOT_POINTS) {
      // Keep the points on the doubled stride; the first, at 0, is one.
      stride_ *= 2;
      points_.erase(std::remove_if(points_.begin(), points_.end(),
                                   [&](const PlotPoint& p) { return p.position % stride_ != 0; }),
                    points_.end());
    }
  }
}

void TracePage::emit_glyph(const std::string& shown, const char* kind) {
  double cost = 0;
  std::string title;
  for (const HeldByte& h : held_) {
    cost += h.cost;
    if (!title.empty()) title += "&#10;";
    title += html_escape(h.title);
  }
  // A character of several bytes is shaded by its cost per byte.
  const int shade = cost_class(cost / static_cast<double>(held_.size()));
  text_ += format("<span class=\"c%d%s%s\" title=\"", shade, *kind != '\0' ? " " : "", kind);
  text_ += title + "\">" + shown + "</span>";
  shown_bytes_ += held_.size();
  held_.clear();
  held_needed_ = 0;
}

void TracePage::emit_held_as_bytes() {
  std::vector<HeldByte> bytes;
  bytes.swap(held_);
  for (HeldByte& b : bytes) {
    const std::uint8_t value = b.value;
    held_ = {std::move(b)};
    emit_glyph(format("%02X", value), "bad");
  }
}

void TracePage::add_text(const TraceStep& step) {
  const auto b = static_cast<std::uint8_t>(step.symbol);
  if (!held_.empty()) {
    if (continues(held_.front().value, held_.size(), b)) {
      held_.push_back({b, step.cost, byte_title(step)});
      if (--held_needed_ == 0) {
        unsigned cp = held_.front().value & (0x3Fu >> held_.size());
        for (std::size_t i = 1; i < held_.size(); ++i) cp = (cp << 6) | (held_[i].value & 0x3Fu);
        emit_glyph(shown_by_number(cp) ? format("U+%04X", cp) : format("&#x%X;", cp),
                   shown_by_number(cp) ? "hex" : "");
      }
      return;
    }
    emit_held_as_bytes();
  }
  // A sequence begun before the cut is still completed; nothing new starts.
  if (shown_bytes_ >= SHOWN_BYTES) return;
  held_.push_back({b, step.cost, byte_title(step)});
  if (b >= 0x20 && b < 0x7F) {
    emit_glyph(html_escape(std::string(1, static_cast<char>(b))), "");
  } else if (b == '\n') {
    emit_glyph("&#x21B5;\n", "ctl");  // the arrow, and the line break itself
  } else if (b == '\t') {
    emit_glyph("&#x2192;", "ctl");
  } else if (b < 0x80) {
    emit_glyph(format("%02X", b), "hex");
  } else if ((held_needed_ = continuation_count(b)) == 0) {
    emit_glyph(format("%02X", b), "bad");
  }
}

std::string TracePage::text_section() const {
  std::string s = "<section><h2>The input, every byte shaded by its cost</h2>\n";
  if (input_bytes_ == 0) return s + "<p>The input is empty.</p></section>\n";
  s += "<p class=\"legend\">Bits per byte:";
  for (int i = 0; i < kCostClasses; ++i) {
    const std::string range = i == 0 ? format("&lt; %g", kCostBounds[0])
                              : i == kCostClasses - 1
                                  ? format("&#8805; %g", kCostBounds[i - 1])
                                  : format("%g&#8211;%g", kCostBounds[i - 1], kCostBounds[i]);
    s += format(" <span class=\"c%d\">%s</span>", i, range.c_str());
  }
  s += ". Hover over a byte for its details. Boxed: a control byte in hex; dashed: a byte that "
       "is not valid UTF-8.</p>\n";
  s += "<div class=\"text\">" + text_ + "</div>\n";
  if (shown_bytes_ < input_bytes_) {
    s += format(
        "<p class=\"cut\">The first %llu bytes are shown; %llu more are left out. The plot and the "
        "summary cover the whole file.</p>\n",
        static_cast<unsigned long long>(shown_bytes_),
        static_cast<unsigned long long>(input_bytes_ - shown_bytes_));
  }
  return s + "</section>\n";
}

std::string TracePage::plot_section() const {
  constexpr double width = 900, height = 380, left = 80, right = 20, top = 20, bottom = 50;
  constexpr double w = width - left - right, h = height - top - bottom;
  const PlotPoint& last = points_.back();
  const double x_top = std::max<double>(static_cast<double>(last.position), 1);
  const double x_step = tick_step(x_top, 6);
  const double x_max = std::ceil(x_top / x_step) * x_step;
  const double y_top = std::max({8 * x_top, static_cast<double>(last.bits), last.ideal, 1.0});
  const double y_step = tick_step(y_top, 5);
  const double y_max = std::ceil(y_top / y_step) * y_step;
  const auto px = [&](double x) { return left + x / x_max * w; };
  const auto py = [&](double y) { return top + h - y / y_max * h; };

  std::string s = "<section><h2>Bits written against the input position</h2>\n";
  if (last.position == 0) {
    return s + format(
                   "<p>Nothing to plot: the input is empty, and END_OF_STREAM with the "
                   "termination and the fill makes all %llu bits.</p></section>\n",
                   static_cast<unsigned long long>(last.bits));
  }
  s += format(
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%g\" height=\"%g\" "
      "viewBox=\"0 0 %g %g\" role=\"img\"><title>Bits written, ideal cost and 8 bits "
      "per byte against the input position</title>\n",
      width, height, width, height);
  for (double x = 0; x <= x_max + x_step / 2; x += x_step) {
    s += format(
        "<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"#e4e4e4\"/>"
        "<text x=\"%.1f\" y=\"%.1f\" text-anchor=\"middle\">%.0f</text>\n",
        px(x), top, px(x), top + h, px(x), top + h + 16, x);
  }
  for (double y = 0; y <= y_max + y_step / 2; y += y_step) {
    s += format(
        "<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"#e4e4e4\"/>"
        "<text x=\"%.1f\" y=\"%.1f\" text-anchor=\"end\">%.0f</text>\n",
        left, py(y), left + w, py(y), left - 6, py(y) + 4, y);
  }
  s += format(
      "<rect x=\"%g\" y=\"%g\" width=\"%g\" height=\"%g\" fill=\"none\" "
      "stroke=\"#888\"/>\n",
      left, top, w, h);
  s += format("<text x=\"%.1f\" y=\"%.1f\" text-anchor=\"middle\">input position (bytes)</text>\n",
              left + w / 2, height - 8);
  s += format(
      "<text transform=\"translate(16 %.1f) rotate(-90)\" text-anchor=\"middle\">bits"
      "</text>\n",
      top + h / 2);

  // The raw line is straight: 8 bits for every byte.
  s += format(
      "<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"#999\" "
      "stroke-dasharray=\"6 4\" stroke-width=\"1.5\"/>\n",
      px(0), py(0), px(x_top), py(8 * x_top));
  std::string ideal;
  std::string written;
  for (const PlotPoint& p : points_) {
    const double x = px(static_cast<double>(p.position));
    ideal += format("%.1f,%.1f ", x, py(p.ideal));
    written += format("%.1f,%.1f ", x, py(static_cast<double>(p.bits)));
  }
  // The two lines nearly coincide when the coder is close to the ideal: the
  // wide pale one below, the thin one on top, so both stay visible.
  s += "<polyline fill=\"none\" stroke=\"#6baed6\" stroke-width=\"5\" points=\"" + written +
       "\"/>\n";
  s += "<polyline fill=\"none\" stroke=\"#238b45\" stroke-width=\"1.5\" points=\"" + ideal +
       "\"/>\n";

  const struct {
    const char* colour;
    const char* dash;
    const char* label;
    double width;
  } keys[] = {{"#6baed6", "", "bits written (the stream, termination and fill at the end)", 5},
              {"#238b45", "", "the model's ideal cost", 1.5},
              {"#999", "6 4", "8 bits per byte (no compression)", 1.5}};
  double ky = top + 16;
  for (const auto& k : keys) {
    s += format(
        "<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"%s\" "
        "stroke-width=\"%g\" stroke-dasharray=\"%s\"/><text x=\"%.1f\" y=\"%.1f\">%s</text>\n",
        left + 12, ky, left + 40, ky, k.colour, k.width, k.dash, left + 46, ky + 4, k.label);
    ky += 18;
  }
  s += "</svg>\n";
  if (stride_ > 1) {
    s += format("<p>One point every %llu bytes.</p>\n", static_cast<unsigned long long>(stride_));
  }
  return s + "</section>\n";
}

std::string TracePage::narrowing_section() const {
  constexpr double label_width = 190, bar = 540, row = 34, head = 26;
  const double width = label_width + bar + 230;
  const double height = head + row * static_cast<double>(narrowings_.size()) + 8;
  const auto px = [&](double v) { return label_width + v / 65536.0 * bar; };

  std::string s = "<section><h2>The first narrowings</h2>\n";
  s += "<p>Each row is the 16-bit code space from 0000 to FFFF. Light: the interval before the "
       "symbol; dark: the symbol's share of it. The orange frame is the block that the settled "
       "bits name: the share lies wholly inside it, so those bits are sent and the interval is "
       "scaled up to the next row. Grey bits are owed bits paid after the first settled bit.</p>\n";
  s += format(
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%g\" height=\"%g\" "
      "viewBox=\"0 0 %g %g\" role=\"img\"><title>The first narrowings of the interval"
      "</title>\n",
      width, height, width, height);
  for (const unsigned v : {0x0000u, 0x4000u, 0x8000u, 0xC000u, 0x10000u}) {
    s += format(
        "<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"#ddd\"/>"
        "<text x=\"%.1f\" y=\"14\" text-anchor=\"middle\" class=\"mono\">%04X</text>\n",
        px(v), head - 6, px(v), height - 4, px(v), v == 0x10000u ? 0xFFFFu : v);
  }
  double y = head;
  for (const TraceStep& st : narrowings_) {
    const int settled = settled_bits(st.narrowed_low, st.narrowed_high);
    s += "<g><title>" + html_escape(byte_title(st)) + "</title>\n";
    s += format("<text x=\"0\" y=\"%.1f\">%llu: %s after %s</text>\n", y + 15,
                static_cast<unsigned long long>(st.position),
                html_escape(symbol_name(st.symbol)).c_str(),
                html_escape(symbol_name(st.context)).c_str());
    s += format("<rect x=\"%.1f\" y=\"%.1f\" width=\"%.1f\" height=\"14\" fill=\"#f2f2f2\"/>\n",
                px(0), y + 4, bar);
    s += format("<rect x=\"%.2f\" y=\"%.1f\" width=\"%.2f\" height=\"14\" fill=\"#c6dbef\"/>\n",
                px(st.low), y + 4, px(st.high + 1.0) - px(st.low));
    if (settled > 0) {
      const unsigned block = 0x10000u >> settled;
      const unsigned first = st.narrowed_low / block * block;
      s += format(
          "<rect x=\"%.2f\" y=\"%.1f\" width=\"%.2f\" height=\"22\" fill=\"none\" "
          "stroke=\"#e6550d\" stroke-width=\"1.5\"/>\n",
          px(first), y, std::max(px(first + block) - px(first), 1.5));
    }
    s += format("<rect x=\"%.2f\" y=\"%.1f\" width=\"%.2f\" height=\"14\" fill=\"#08519c\"/>\n",
                px(st.narrowed_low), y + 4,
                std::max(px(st.narrowed_high + 1.0) - px(st.narrowed_low), 1.5));
    // The bits as sent: the first settled bit, the owed bits it released,
    // then the other settled bits.
    std::string bits;
    if (st.bits.empty()) {
      bits = "no bits";
    } else {
      const std::size_t owed = settled > 0 ? static_cast<std::size_t>(st.pending_before) : 0;
      bits = st.bits.substr(0, 1);
      if (owed > 0) bits += "<tspan fill=\"#999\">" + st.bits.substr(1, owed) + "</tspan>";
      bits += st.bits.substr(1 + owed);
    }
    s += format("<text x=\"%.1f\" y=\"%.1f\" class=\"mono\">%s%s</text>\n", label_width + bar + 12,
                y + 15, bits.c_str(),
                st.pending_after > 0 ? format(", owes %d", st.pending_after).c_str() : "");
    s += "</g>\n";
    y += row;
  }
  return s + "</svg>\n</section>\n";
}

std::string TracePage::finish(const TraceEnd& end, const TraceSummary& summary) {
  emit_held_as_bytes();
  const std::uint64_t stream_bits = 8 * summary.stream_bytes();
  if (points_.back().position != input_bytes_ || points_.back().bits != stream_bits) {
    points_.push_back({input_bytes_, stream_bits, ideal_});
  }

  std::string s = "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\"/>\n";
  s += "<title>ordtrace: " + escape_name(title_) + "</title>\n";
  s += std::string("<style>") + kStyle;
  for (int i = 0; i < kCostClasses; ++i) {
    s += format(".c%d{background:%s%s}", i, kCostColours[i],
                i >= kFirstDarkClass ? ";color:#fff" : "");
  }
  s += "</style>\n</head>\n<body>\n";
  s += "<h1>ordtrace: " + escape_name(title_) + "</h1>\n";
  s += "<p>How the adaptive order-1 model and the 16-bit arithmetic coder of ordpack code this "
       "file, symbol by symbol.</p>\n";
  s += text_section();
  s += plot_section();
  s += narrowing_section();
  s += "<section><h2>Summary</h2>\n<table>\n";
  const auto add_row = [&](const TraceSummary::Row& r) {
    s += "<tr><th>" + html_escape(r.label) + "</th><td class=\"v\">" + html_escape(r.value) +
         "</td><td>" + html_escape(r.note) + "</td></tr>\n";
  };
  for (const TraceSummary::Row& r : summary.rows(end)) add_row(r);
  for (const TraceSummary::Row& r : termination_rows(end)) add_row(r);
  s += "</table>\n</section>\n</body>\n</html>\n";
  return s;
}

}  // namespace ordpack
