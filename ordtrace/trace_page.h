// The picture of a run: one self-contained HTML page with inline CSS and
// SVG, built from the observer's steps in bounded memory.
#ifndef ORDPACK_TRACE_PAGE_H
#define ORDPACK_TRACE_PAGE_H

#include <cstdint>
#include <string>
#include <vector>

#include "coder_trace.h"

namespace ordpack {

// Escapes text for HTML content and attribute values alike.
std::string html_escape(const std::string& text);

class TracePage {
 public:
  // Bytes of the input shown as text; the rest is counted, not shown.
  static constexpr std::uint64_t SHOWN_BYTES = 4096;
  // Narrowings drawn as intervals.
  static constexpr std::size_t NARROWINGS = 12;
  // The plot keeps between PLOT_POINTS and 2 * PLOT_POINTS points.
  static constexpr std::size_t PLOT_POINTS = 400;

  explicit TracePage(std::string title);
  void add(const TraceStep& step);
  // The whole page, once the run is over.
  std::string finish(const TraceEnd& end, const TraceSummary& summary);

 private:
  struct PlotPoint {
    std::uint64_t position;  // bytes coded so far
    std::uint64_t bits;      // stream bits written so far
    double ideal;            // the model's ideal cost so far
  };
  // A byte waiting for the rest of its UTF-8 sequence.
  struct HeldByte {
    std::uint8_t value;
    double cost;
    std::string title;
  };

  void add_text(const TraceStep& step);
  void emit_held_as_bytes();
  void emit_glyph(const std::string& shown, const char* kind);
  std::string text_section() const;
  std::string plot_section() const;
  std::string narrowing_section() const;

  std::string title_;
  std::string text_;  // the shaded spans of the shown bytes
  std::vector<HeldByte> held_;
  std::size_t held_needed_ = 0;  // bytes the held sequence still lacks
  std::uint64_t shown_bytes_ = 0;
  std::uint64_t input_bytes_ = 0;
  std::vector<TraceStep> narrowings_;
  std::vector<PlotPoint> points_;
  std::uint64_t stride_ = 1;  // every stride-th byte becomes a plot point
  std::uint64_t bits_ = 0;
  double ideal_ = 0;
};

}  // namespace ordpack

#endif  // ORDPACK_TRACE_PAGE_H
