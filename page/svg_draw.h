// Small drawing helpers shared by the page's pictures: an SVG builder, round
// axis ticks, and numbers written for reading (thousands separators).
#ifndef ORDTRACE_SVG_DRAW_H
#define ORDTRACE_SVG_DRAW_H

#include <string>
#include <vector>

namespace ordpack {

// Builds one <svg> element. Attributes are passed as written in the markup
// (fill="#abc" stroke-width="2"); text content must be escaped already.
class Svg {
 public:
  Svg(double width, double height, const std::string& title);
  void rect(double x, double y, double width, double height, const std::string& attributes);
  void line(double x1, double y1, double x2, double y2, const std::string& attributes);
  void text(double x, double y, const std::string& content, const std::string& attributes = "");
  // points as "x,y x,y ...".
  void polyline(const std::string& points, const std::string& attributes);
  void polygon(const std::string& points, const std::string& attributes);
  void raw(const std::string& markup) { svg_ += markup; }
  // The finished element.
  std::string done();

 private:
  std::string svg_;
};

// "x,y " with one decimal, for point lists.
void append_point(std::string& points, double x, double y);

// Round values from about lo to hi for about `parts` ticks: multiples of 1,
// 2 or 5 times a power of 10 covering [lo, hi].
std::vector<double> nice_ticks(double lo, double hi, int parts);

// 1234567 as "1,234,567"; negative values keep their sign.
std::string thousands(long long value);

}  // namespace ordpack

#endif  // ORDTRACE_SVG_DRAW_H
