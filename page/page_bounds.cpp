// The bounds: entropies and Huffman code lengths from the pair counts, and
// the panel that sets what ordpack wrote against them.
#include "page_bounds.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <queue>

#include "coder_trace.h"
#include "page_style.h"
#include "page_text.h"
#include "svg_draw.h"

namespace ordpack {

// Turns byte-pair counts into entropy and Huffman totals, then reports them beside the written
// size as a table, bars and prose. Pair counts go through bounds_of, which applies the entropy and
// Huffman sums to every context's row and to the byte totals gathered from those rows;
// bounds_panel takes that result with a CodedSize. Sizes stay in bits for the whole input and are
// divided by the byte count just for display. The functions keep no state between calls, so they
// need only their arguments.
std::uint64_t huffman_bits(const std::vector<std::uint64_t>& frequencies) {
  // Each merge of the two lightest trees lengthens every code in them by
  // one bit, so the total length is the sum of the merged weights.
  std::priority_queue<std::uint64_t, std::vector<std::uint64_t>, std::greater<>> trees;
  for (const std::uint64_t f : frequencies) {
    if (f != 0) trees.push(f);
  }
  // A lone tree would never merge and would cost 0 bits, so its weight is returned instead: one
  // bit per occurrence. With no nonzero frequency the queue is empty, this test fails and the
  // result is 0.
  if (trees.size() == 1) return trees.top();
  std::uint64_t bits = 0;
  while (trees.size() > 1) {
    const std::uint64_t a = trees.top();
    trees.pop();
    const std::uint64_t b = trees.top();
    trees.pop();
    // For frequencies 5, 2 and 1 the merges weigh 3 and 8, giving 11 bits, which matches code
    // lengths 1, 2 and 2: 5 + 4 + 2.
    bits += a + b;
    trees.push(a + b);
  }
  return bits;
}

namespace {

// n * H of the frequencies, in bits: the sum of f * log2(n / f).
double entropy_bits(const std::vector<std::uint64_t>& frequencies) {
  std::uint64_t n = 0;
  for (const std::uint64_t f : frequencies) n += f;
  double bits = 0;
  for (const std::uint64_t f : frequencies) {
    // Zero frequencies must be skipped because the quotient would divide by zero; their term
    // counts as 0. For frequencies 3 and 1, n is 4 and the sum is 3 * 0.415 + 1 * 2, about 3.245
    // bits.
    if (f != 0) bits += static_cast<double>(f) * std::log2(static_cast<double>(n) / f);
  }
  return bits;
}

}  // namespace

// Sums over contexts need no extra weighting, since each row's cost is already a total in bits
// rather than an average per byte.
Bounds bounds_of(const PairCounts& pairs) {
  Bounds b;
  std::vector<std::uint64_t> bytes(256, 0), row(256);
  for (int c = 0; c < 256; ++c) {
    for (int s = 0; s < 256; ++s) {
      // The row buffer is reused between contexts, which works because all 256 entries are
      // overwritten before it is measured.
      row[static_cast<std::size_t>(s)] = pairs.at(c, s);
      bytes[static_cast<std::size_t>(s)] += row[static_cast<std::size_t>(s)];
    }
    b.order1 += entropy_bits(row);
    b.huffman1 += huffman_bits(row);
  }
  for (const std::uint64_t f : bytes) b.bytes += f;
  b.order0 = entropy_bits(bytes);
  b.huffman0 = huffman_bits(bytes);
  return b;
}

// The last interval still holds log2(65536 / final_range) bits that no symbol has sent, so they
// are credited to the symbols here. A final width of 16384 holds 2 bits. The width must be
// nonzero.
double CodedSize::rounding() const {
  return static_cast<double>(symbol_bits) + std::log2(65536.0 / final_range) - ideal;
}

// Subtracts the same logarithm that rounding() adds, so it cancels when the parts are summed. With
// 16 termination bits and a final width of 16384 the cost is 16 - 2 = 14 bits.
double CodedSize::termination_cost() const {
  return static_cast<double>(termination) - std::log2(65536.0 / final_range);
}

std::string bounds_panel(const Bounds& b, const CodedSize& c) {
  const double n = static_cast<double>(b.bytes);
  const double written = static_cast<double>(c.written);
  std::string s;
  // Returns before anything divides by n, which is 0 here.
  if (b.bytes == 0) {
    return "<p>The input is empty: there are no bytes to bound. ordpack wrote " +
           thousands(static_cast<long long>(c.written)) +
           " bits, END_OF_STREAM with the termination and the fill.</p>\n";
  }
  const auto per_byte = [&](double bits) { return format("%.3f", bits / n); };
  struct Line {
    const char* name;
    double bits;
    const char* note;
    const char* colour;
  };
  // Each bound is the least that a code of its kind can spend when it is
  // given the file's frequencies before it starts and keeps them to the end.
  const Line lines[] = {
      {"order-0 entropy", b.order0,
       "the least a fixed code of single bytes can spend, knowing the file's byte frequencies "
       "in advance",
       "#756bb1"},
      {"order-1 entropy", b.order1,
       "a byte given the byte before it: the least a fixed order-1 code can spend, knowing the "
       "file's pair frequencies in advance",
       "#54278f"},
      {"order-0 Huffman code", static_cast<double>(b.huffman0),
       "one code for all bytes, without the cost of its table", "#969696"},
      {"Huffman code per context", static_cast<double>(b.huffman1),
       "one code for the bytes after each byte value, without the cost of the 256 tables; a "
       "context that only one byte value follows still spends 1 bit on each",
       "#636363"},
      {"ordpack wrote", written, "the whole stream, END_OF_STREAM, termination and fill included",
       kWrittenColour},
  };
  s += "<div class=\"scroll\"><table class=\"bounds\"><tr><th>measure</th><th>bits</th>"
       "<th>bits per byte</th><th>what it is</th></tr>\n";
  // The exact integer totals and the fractional entropies share one double field, so llround
  // brings them all back to whole bits for display.
  for (const Line& l : lines) {
    s += format("<tr><th>%s</th><td class=\"v\">%s</td><td class=\"v\">%s</td><td>%s</td></tr>\n",
                l.name, thousands(std::llround(l.bits)).c_str(), per_byte(l.bits).c_str(), l.note);
  }
  s += "</table></div>\n";

  // The same as bars per byte, each labelled on its own line.
  constexpr double width = 460, margin = 8, bar_h = 12, row_h = 38;
  // Starting at 8 keeps the plain size of a byte on the scale; a measure above 8 bits per byte, as
  // a very short input can produce, widens it.
  double top = 8;
  for (const Line& l : lines) top = std::max(top, l.bits / n);
  const std::vector<double> ticks = nice_ticks(0, top, 4);
  const double x_max = ticks.back();
  // Maps 0 to x = 8 and the last tick to x = 452, leaving the margin on both sides.
  const auto px = [&](double v) { return margin + v / x_max * (width - 2 * margin); };
  // The 5 here and in the tick lines is the number of entries in lines; adding a measure means
  // changing them together.
  const double height = 10 + 5 * row_h + 24;
  Svg svg(width, height, "Bits per byte of each bound and of what ordpack wrote");
  svg.raw("<g font-size=\"13\">\n");
  for (const double t : ticks) {
    svg.line(px(t), 10, px(t), 10 + 5 * row_h, "stroke=\"#ddd\"");
    // The outer labels are anchored inwards so that they do not run over the drawing's edges.
    const char* anchor = t == 0 ? "start" : t == ticks.back() ? "end" : "middle";
    svg.text(px(t), 10 + 5 * row_h + 16, format("%g", t), format("text-anchor=\"%s\"", anchor));
  }
  double y = 10;
  for (const Line& l : lines) {
    svg.text(margin, y + 15, format("%s: %s bits per byte", l.name, per_byte(l.bits).c_str()));
    // The minimum width of 1 keeps a zero bound visible: a file of one repeated byte value has
    // entropies of 0.
    svg.rect(px(0), y + 21, std::max(px(l.bits / n) - px(0), 1.0), bar_h,
             format("fill=\"%s\"", l.colour));
    y += row_h;
  }
  svg.raw("</g>\n");
  s += "<figure>" + svg.done() + "</figure>\n";

  // Where the written bits go against the order-1 entropy. The entropy
  // bounds a fixed code; the model adapts, and halving lets it forget, so
  // on data whose statistics change its ideal cost can fall below it.
  const double learning = c.ideal - b.order1;
  // Learning and overhead add up to written - order1, the difference stated first. With an entropy
  // of 900, an ideal cost of 1000 and 1015 bits written, they are 100 and 15, together 115.
  const double overhead = written - c.ideal;
  s += format("<p><strong>Against the order-1 entropy</strong> ordpack wrote %s. ",
              bits_either_way(written - b.order1, "more", "fewer").c_str());
  // The sign picks the wording, and the other branch negates the value so that the amount shown is
  // positive.
  if (learning >= 0) {
    s += format(
        "Its model's ideal cost (%s bits, the sum of &#8722;log<sub>2</sub>(count/total) over "
        "the symbols) is %s above the entropy: <strong>the model's learning cost</strong>. The "
        "model starts with every count at 1 and learns the pair frequencies as it goes, and it "
        "codes END_OF_STREAM as well; the entropy assumes the frequencies known. ",
        one_decimal(c.ideal).c_str(), bits_either_way(learning, "", "").c_str());
  } else {
    s += format(
        "Its model's ideal cost (%s bits, the sum of &#8722;log<sub>2</sub>(count/total) over "
        "the symbols) is <strong>%s below the order-1 entropy: a gain</strong>. The entropy "
        "bounds a fixed code that knows the file's pair frequencies in advance and uses them "
        "for the whole file. ordpack's model adapts as it goes, and halving its counts lets it "
        "forget, so on a file whose statistics change, as this one's do, it follows them and "
        "can beat that bound. ",
        one_decimal(c.ideal).c_str(), bits_either_way(-learning, "", "").c_str());
  }
  s +=
      format("The <strong>coder's overhead</strong>, what it wrote %s the ideal cost, is %s:</p>\n",
             overhead < 0 ? "below" : "above", bits_either_way(overhead, "", "").c_str());
  s += "<div class=\"scroll\"><table class=\"bounds\">\n";
  // The casts to unsigned long long match %llu, whatever type std::uint64_t is on the platform.
  s += format(
      "<tr><th>termination</th><td class=\"v\">%.2f</td><td>the %llu code bits that end the "
      "stream, less the %.2f bits of information that the last interval (width %u) still "
      "held</td></tr>\n",
      c.termination_cost(), static_cast<unsigned long long>(c.termination),
      std::log2(65536.0 / c.final_range), c.final_range);
  s += format("<tr><th>fill</th><td class=\"v\">%llu</td><td>%s</td></tr>\n",
              static_cast<unsigned long long>(c.fill), fill_note(c.fill).c_str());
  // The magnitude is printed and the sign goes into the note, so a negative rounding reads as a
  // gain.
  s += format(
      "<tr><th>rounding</th><td class=\"v\">%.2f</td><td>%sthe 16-bit narrowing: each share is "
      "rounded to whole code values, so its width is not exactly count/total of the "
      "interval</td></tr>\n",
      std::fabs(c.rounding()), c.rounding() < 0 ? "a gain, fewer bits than ideal: " : "");
  s += format("<tr><th>overhead</th><td class=\"v\">%.2f</td><td>%s %s the ideal cost</td></tr>\n",
              std::fabs(overhead), percent_text(std::fabs(overhead), c.ideal).c_str(),
              overhead < 0 ? "below" : "of");
  s += "</table></div>\n";
  // The symbol count is the bytes plus one, because END_OF_STREAM is coded as a symbol too.
  s += format(
      "<p>Arithmetic coding with exact arithmetic needs at most 2 bits above the ideal cost for "
      "the whole file. ordpack's 16-bit coder pays %s that: the termination sends all 16 bits of "
      "low "
      "rather than the 2 or so that would identify the interval, the fill rounds up to a whole "
      "byte, and the rounding %s %s bits over %s symbols.</p>\n",
      bits_either_way(overhead - 2, "above", "below").c_str(),
      c.rounding() < 0 ? "gives back" : "adds", format("%.2f", std::fabs(c.rounding())).c_str(),
      thousands(static_cast<long long>(b.bytes + 1)).c_str());
  if (written < b.order0) {
    s += format(
        "<p>ordpack wrote less than the order-0 entropy (%s against %s bits per byte): that "
        "entropy ignores context, and a byte given the one before it is more predictable.</p>\n",
        per_byte(written).c_str(), per_byte(b.order0).c_str());
  }
  // Fewer bits than bytes means under 1 bit per byte, which no Huffman code of single bytes
  // reaches: 1000 bytes written in 800 bits cost 0.8 each. The weaker comparison with the two
  // computed codes is made only when this one fails.
  if (written < n) {
    s += format(
        "<p><strong>Here arithmetic coding beats every Huffman code of bytes:</strong> such a "
        "code spends a whole number of bits on each byte, at least 1, so at least %s bits for this "
        "file, whatever its contexts or tables. ordpack wrote %s bits, %s bits per byte.</p>\n",
        thousands(static_cast<long long>(b.bytes)).c_str(),
        thousands(static_cast<long long>(c.written)).c_str(), per_byte(written).c_str());
  } else if (written < static_cast<double>(std::min(b.huffman0, b.huffman1))) {
    s += "<p>Here ordpack wrote less than both Huffman codes, although they were given "
         "their tables for free.</p>\n";
  }
  return s;
}

}  // namespace ordpack
