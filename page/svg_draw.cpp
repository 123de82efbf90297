// The SVG builder and the number formats of the page's pictures.
#include "svg_draw.h"

#include <cmath>

#include "coder_trace.h"

namespace ordpack {

// Builds SVG markup by appending to one string, and holds the tick and number helpers for the
// pictures. The constructor opens the element and its title, each drawing call adds a shape that
// paints over the earlier ones, and done returns the text with the closing tag. done leaves the
// string itself open, so shapes added later appear only in another call to it.
Svg::Svg(double width, double height, const std::string& title) {
  svg_ = format(
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%g\" height=\"%g\" viewBox=\"0 0 %g %g\" "
      "role=\"img\"><title>",
      width, height, width, height);
  svg_ += title + "</title>\n";
}

void Svg::rect(double x, double y, double width, double height, const std::string& attributes) {
  svg_ +=
      format("<rect x=\"%.2f\" y=\"%.1f\" width=\"%.2f\" height=\"%.1f\" ", x, y, width, height);
  svg_ += attributes + "/>\n";
}

void Svg::line(double x1, double y1, double x2, double y2, const std::string& attributes) {
  svg_ += format("<line x1=\"%.2f\" y1=\"%.1f\" x2=\"%.2f\" y2=\"%.1f\" ", x1, y1, x2, y2);
  svg_ += attributes + "/>\n";
}

void Svg::text(double x, double y, const std::string& content, const std::string& attributes) {
  svg_ += format("<text x=\"%.1f\" y=\"%.1f\"", x, y);
  if (!attributes.empty()) svg_ += " " + attributes;
  svg_ += ">" + content + "</text>\n";
}

void Svg::polyline(const std::string& points, const std::string& attributes) {
  svg_ += "<polyline fill=\"none\" points=\"" + points + "\" " + attributes + "/>\n";
}

void Svg::polygon(const std::string& points, const std::string& attributes) {
  svg_ += "<polygon points=\"" + points + "\" " + attributes + "/>\n";
}

std::string Svg::done() {
  return svg_ + "</svg>\n";
}

void append_point(std::string& points, double x, double y) {
  points += format("%.1f,%.1f ", x, y);
}

std::vector<double> nice_ticks(double lo, double hi, int parts) {
  // An empty or reversed range would give log10 a zero or negative number, so it is widened to 1.
  if (!(hi > lo)) hi = lo + 1;
  const double raw = (hi - lo) / parts;
  const double power = std::pow(10.0, std::floor(std::log10(raw)));
  // Applies when raw is above 5 × power. For 0 to 7 in 5 parts, raw is 1.4 and the step 2, giving
  // ticks 0, 2, 4, 6, 8.
  double step = 10 * power;
  for (const double m : {1.0, 2.0, 5.0}) {
    if (raw <= m * power) {
      step = m * power;
      break;
    }
  }
  std::vector<double> ticks;
  const double first = std::floor(lo / step + 1e-9) * step;
  for (double t = first; t < hi + step - 1e-9 * step; t += step) ticks.push_back(t);
  // Both ends covered: the last tick is at or above hi.
  if (ticks.back() < hi) ticks.push_back(ticks.back() + step);
  return ticks;
}

std::string thousands(long long value) {
  const bool negative = value < 0;
  std::string digits = std::to_string(negative ? -value : value);
  // Working from the right keeps the remaining positions valid, and stopping at 0 avoids a leading
  // comma: 123456 becomes 123,456.
  for (int i = static_cast<int>(digits.size()) - 3; i > 0; i -= 3) {
    digits.insert(static_cast<std::size_t>(i), ",");
  }
  return negative ? "-" + digits : digits;
}

}  // namespace ordpack
