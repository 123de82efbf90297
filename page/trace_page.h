// The page that teaches a run: one self-contained HTML document with inline
// CSS and SVG, no scripts, built from the observer's steps in bounded memory.
// The plot, the bounds and the summary cover the whole input; the worked
// steps, the text, the narrowings, one context's counts and the details
// cover a window the reader chooses. Each section is drawn in a file of its
// own (page_*.cpp); figures that need only records are in page_figures.h.
#ifndef ORDTRACE_TRACE_PAGE_H
#define ORDTRACE_TRACE_PAGE_H

#include <cstdint>
#include <string>
#include <vector>

#include "coder_trace.h"
#include "page_bounds.h"
#include "page_figures.h"
#include "page_text.h"

namespace ordpack {

// What the reader chooses to see.
struct PageOptions {
  static constexpr std::uint64_t DEFAULT_BYTES = 4096;
  // The window's bytes make most of the page (a link, a tooltip and a
  // details row each); this many keeps any page well under 2 MB.
  static constexpr std::uint64_t MAX_BYTES = 4096;
  static constexpr std::size_t MAX_NARROWINGS = 64;
  static constexpr std::uint64_t NO_POSITION = ~std::uint64_t{0};

  std::uint64_t from = 0;  // the window's first byte
  std::uint64_t bytes = DEFAULT_BYTES;
  std::size_t narrowings = 0;  // consecutive steps to draw; 0: steps chosen to teach
  int context = -1;            // the context whose counts are drawn; -1: the busiest
  // A byte of the window to work in full besides the steps chosen to teach.
  std::uint64_t work = NO_POSITION;
};

class TracePage {
 public:
  // The plot keeps between PLOT_POINTS and 2 * PLOT_POINTS points.
  static constexpr std::size_t PLOT_POINTS = 400;

  TracePage(std::string title, const PageOptions& options);
  // Before the first step: the page reads the first context's row.
  void begin(const CoderObserver& observer);
  // Every step of the run, in order. The observer is the one that made the
  // step: at the window's end the page reads one context's counts from it.
  void add(const TraceStep& step, const CoderObserver& observer);
  std::uint64_t input_bytes() const { return input_bytes_; }
  // Whether the window starts inside the input (an empty input has the
  // empty window at 0). Only known once the run is over.
  bool window_in_input() const { return options_.from == 0 || options_.from < input_bytes_; }
  // Whether the byte the reader asked to be worked (if any) is in the window.
  bool work_in_window() const;
  // The whole page, once the run is over.
  std::string finish(const TraceEnd& end, const TraceSummary& summary);

 private:
  struct PlotPoint {
    std::uint64_t position;  // bytes coded so far
    std::uint64_t bits;      // bits the bytes have sent so far
    double ideal;            // their ideal cost so far
    // The range of bits - ideal after each byte since the previous point.
    double overhead_low;
    double overhead_high;
  };
  // A step worked by hand: the first of the window and the first of each
  // kind it has, with the row it was coded with and what it shows.
  struct Worked {
    std::size_t step;  // index into window_
    std::vector<std::int32_t> counts;
    std::string kinds;
  };
  // A narrowing to draw, and what it shows.
  struct Narrowing {
    std::size_t step;  // index into window_
    std::string role;
  };

  bool in_window(const TraceStep& step) const;
  void close_window(const CoderObserver& observer);
  void add_plot_point();
  void thin_plot_points();           // doubles the stride, keeping every other point
  std::size_t window_bytes() const;  // the window's steps less END_OF_STREAM
  bool window_is_text() const;
  std::vector<Narrowing> chosen_narrowings() const;
  // What the window's step i shows beside its record.
  StepSurroundings surroundings(std::size_t i) const;
  // The decoder's code register before the window's step i, from the bits
  // the stream holds after it; false when they are not all known.
  // read: the bits the step then shifts into it.
  bool code_before(std::size_t i, std::uint16_t& code, std::string& read) const;
  void keep_stream_bits(const std::string& bits);

  // What the sections are drawn from once the run is over.
  struct PageRun {
    const TraceEnd& end;
    const TraceSummary& summary;
    const Bounds& bounds;
  };
  // A section of the page: its id, its title in the contents and its
  // heading, its class, and what draws its body.
  struct Section {
    const char* id;
    const char* title;
    const char* css_class;
    std::string (*draw)(TracePage& page, const PageRun& run);
  };
  static const std::vector<Section>& sections();

  // The sections' bodies; sections() gives their order.
  std::string onramp_section() const;
  std::string rules_section(const TraceEnd& end) const;
  std::string primer_section(double overhead, double ideal) const;
  std::string worked_section() const;
  std::string owing_section() const;
  std::string bounds_section(const TraceEnd& end, const TraceSummary& summary,
                             const Bounds& bounds) const;
  std::string plot_section(const TraceSummary& summary, const TraceEnd& end,
                           const Bounds& bounds) const;
  std::string input_section();  // fills anchor_ for the details
  std::string text_view();
  std::string hex_view();
  std::string narrowing_section() const;
  std::string narrowing_figure(const Narrowing& n) const;
  std::string plot_svg(const TraceSummary& summary) const;
  std::string counts_section() const;
  std::string details_section() const;
  std::string summary_section(const TraceEnd& end, const TraceSummary& summary) const;

  std::string title_;
  PageOptions options_;
  std::uint64_t input_bytes_ = 0;

  std::vector<TraceStep> window_;  // the steps of the window's bytes (and END_OF_STREAM)
  bool window_closed_ = false;
  // For each window step, the position whose glyph or hex cell shows it.
  std::vector<std::uint64_t> anchor_;
  // For each window step, the stream bits sent before it.
  std::vector<std::uint64_t> bits_before_;
  // The row the next step will be coded with, read after each step of the
  // window (and before its first); kept for the steps worked by hand.
  std::vector<std::int32_t> next_row_;
  std::vector<Worked> worked_;
  const Worked* worked_at(std::size_t i) const;
  // The stream's bits from the window's first step on, kept until every
  // window step's code register is known: kept_bits_from_ is the offset of
  // the first, kept_bits_until_ the offset the last register needs.
  std::string kept_bits_;
  std::uint64_t kept_bits_from_ = 0;
  std::uint64_t kept_bits_until_ = 0;
  std::uint64_t bits_sent_ = 0;  // every step's bits so far
  std::string last_bits_;        // the last of them, for the first worked step

  // The bounds: how often each byte follows each other byte.
  PairCounts pairs_;

  // The counts chart: one context's row at the window's end.
  int chart_context_ = 0;
  std::vector<std::int32_t> chart_counts_;  // by symbol, END_OF_STREAM last
  std::uint64_t chart_halvings_ = 0;
  std::uint64_t row_halvings_[256] = {};  // halvings of each row so far

  // The plot: a point every stride_ bytes, the stride doubling as needed.
  std::vector<PlotPoint> points_;
  std::uint64_t stride_ = 1;
  std::uint64_t bits_ = 0;
  double ideal_ = 0;
  double overhead_low_ = 0;
  double overhead_high_ = 0;
  double end_ideal_ = 0;               // END_OF_STREAM's cost
  std::uint64_t end_bits_ = 0;         // the bits END_OF_STREAM sent
  std::uint32_t final_range_ = 65536;  // the interval's width after it
  bool stream_complete_ = false;       // the termination and fill are kept too
};

}  // namespace ordpack

#endif  // ORDTRACE_TRACE_PAGE_H
