// The page's data, gathered step by step in bounded memory, and the page
// put together from its sections (each drawn in a page_*.cpp of its own).
#include "trace_page.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "page_style.h"
#include "svg_draw.h"

namespace ordpack {

TracePage::TracePage(std::string title, const PageOptions& options)
    : title_(std::move(title)), options_(options) {
  points_.push_back({0, 0, 0, 0, 0});
}

bool TracePage::in_window(const TraceStep& step) const {
  return step.position >= options_.from && step.position - options_.from < options_.bytes;
}

void TracePage::begin(const CoderObserver& observer) {
  if (options_.from == 0) {
    const CountRow& row = observer.counts_of(0);
    next_row_.assign(row + 1, row + TABLE_SIZE);
  }
}

void TracePage::keep_stream_bits(const std::string& bits) {
  if (!window_.empty() && (!window_closed_ || bits_sent_ < kept_bits_until_)) {
    kept_bits_ += bits;
  } else if (window_.empty()) {
    last_bits_ += bits;
    if (last_bits_.size() > 4 * StepSurroundings::kTailBits) {
      last_bits_.erase(0, last_bits_.size() - StepSurroundings::kTailBits);
    }
  }
  bits_sent_ += bits.size();
}

void TracePage::add(const TraceStep& step, const CoderObserver& observer) {
  // A halving of the new context's row; END_OF_STREAM's row is never halved.
  if (step.halved && step.symbol != END_OF_STREAM) ++row_halvings_[step.symbol];
  if (step.symbol != END_OF_STREAM) pairs_.add(step.context, step.symbol);
  if (!window_closed_ && in_window(step)) {
    if (window_.empty()) {
      kept_bits_from_ = bits_sent_;
      if (last_bits_.size() > StepSurroundings::kTailBits) {
        last_bits_.erase(0, last_bits_.size() - StepSurroundings::kTailBits);
      }
    }
    window_.push_back(step);
    bits_before_.push_back(bits_sent_);
    // The steps worked by hand, chosen as they come: the first, the first
    // of each kind and the one asked for, each with the row it was coded
    // with, which was read after the step before.
    std::string kinds;
    const auto first_of = [&](bool is, const char* kind) {
      if (!is) return;
      for (const Worked& w : worked_) {
        if (w.kinds.find(kind) != std::string::npos) return;
      }
      kinds += std::string(kinds.empty() ? "" : "; ") + kind;
    };
    first_of(window_.size() == 1, "the window's first step");
    first_of(step.count > 1, "a cheap step: a pair seen before");
    first_of(step.straddles > 0, "a step that owes bits");
    first_of(step.owed_paid > 0, "a step that pays owed bits");
    first_of(step.halved, "a step after which a row is halved");
    if (step.position == options_.work)
      kinds += std::string(kinds.empty() ? "" : "; ") + "asked for";
    if (!kinds.empty()) worked_.push_back({window_.size() - 1, next_row_, kinds});
    // The code register before the step reads the stream's first unsent
    // bit, skips the owed bits and reads 15 more; the step then reads one
    // more bit per shift.
    kept_bits_until_ = std::max<std::uint64_t>(
        kept_bits_until_, bits_sent_ + static_cast<std::uint64_t>(step.owed_before) + 16 +
                              static_cast<std::uint64_t>(step.settled + step.straddles));
    const bool last_byte = step.position - options_.from == options_.bytes - 1;
    if (last_byte || step.symbol == END_OF_STREAM) close_window(observer);
  }
  // The row the next step is coded with, while the window lasts.
  if (!window_closed_ && step.symbol != END_OF_STREAM && step.position + 1 >= options_.from) {
    const CountRow& row = observer.counts_of(step.symbol);
    next_row_.assign(row + 1, row + TABLE_SIZE);
  }
  keep_stream_bits(step.bits);
  if (step.symbol == END_OF_STREAM) {
    // No byte: the plot leaves it out, and its note counts it with the
    // termination and the fill.
    end_ideal_ = step.cost;
    end_bits_ = step.bits.size();
    final_range_ = static_cast<std::uint32_t>(step.high_after - step.low_after + 1);
    return;
  }
  ++input_bytes_;
  bits_ += step.bits.size();
  ideal_ += step.cost;
  const double overhead = static_cast<double>(bits_) - ideal_;
  overhead_low_ = std::min(overhead_low_, overhead);
  overhead_high_ = std::max(overhead_high_, overhead);
  if (input_bytes_ % stride_ == 0) {
    add_plot_point();
    if (points_.size() > 2 * PLOT_POINTS) thin_plot_points();
  }
}

bool TracePage::code_before(std::size_t i, std::uint16_t& code, std::string& read) const {
  // In the encoder's coordinates the stream's next bit is the first of the
  // register; the owed bits after it are its opposite, folded away by the
  // expansions about the middle, and the 15 bits after them follow.
  const std::uint64_t first = bits_before_[i] - kept_bits_from_;
  const std::uint64_t rest = first + 1 + static_cast<std::uint64_t>(window_[i].owed_before);
  if (rest + 15 > kept_bits_.size() && !stream_complete_) return false;
  const auto bit = [&](std::uint64_t at) {
    return at < kept_bits_.size() && kept_bits_[at] == '1' ? 1u : 0u;
  };
  unsigned v = bit(first);
  for (std::uint64_t k = 0; k < 15; ++k) v = (v << 1) | bit(rest + k);
  code = static_cast<std::uint16_t>(v);
  // Each shift of the step takes the next bit after those into bit 0.
  read.clear();
  const int shifts = window_[i].settled + window_[i].straddles;
  for (int k = 0; k < shifts; ++k) read += static_cast<char>('0' + bit(rest + 15 + k));
  return true;
}

const TracePage::Worked* TracePage::worked_at(std::size_t i) const {
  for (const Worked& w : worked_) {
    if (w.step == i) return &w;
  }
  return nullptr;
}

bool TracePage::work_in_window() const {
  if (options_.work == PageOptions::NO_POSITION) return true;
  for (const Worked& w : worked_) {
    if (window_[w.step].position == options_.work && window_[w.step].symbol != END_OF_STREAM) {
      return true;
    }
  }
  return false;
}

StepSurroundings TracePage::surroundings(std::size_t i) const {
  StepSurroundings a;
  if (const Worked* w = worked_at(i)) a.counts = w->counts;
  a.bits_before = bits_before_[i];
  std::string before = last_bits_ + kept_bits_.substr(0, bits_before_[i] - kept_bits_from_);
  const std::size_t keep = std::min(before.size(), StepSurroundings::kTailBits);
  a.tail_before = before.substr(before.size() - keep);
  a.has_code = code_before(i, a.code, a.read);
  std::string next_read;
  a.has_code_after = i + 1 < window_.size() && code_before(i + 1, a.code_after, next_read);
  return a;
}

void TracePage::add_plot_point() {
  points_.push_back({input_bytes_, bits_, ideal_, overhead_low_, overhead_high_});
  const double overhead = static_cast<double>(bits_) - ideal_;
  overhead_low_ = overhead_high_ = overhead;
}

void TracePage::thin_plot_points() {
  // Keep the points on the doubled stride; the first, at 0, is one. A kept
  // point's range takes in the range of the point dropped before it.
  stride_ *= 2;
  std::vector<PlotPoint> kept;
  for (std::size_t i = 0; i < points_.size(); ++i) {
    if (points_[i].position % stride_ != 0) continue;
    PlotPoint p = points_[i];
    if (i > 0 && points_[i - 1].position % stride_ != 0) {
      p.overhead_low = std::min(p.overhead_low, points_[i - 1].overhead_low);
      p.overhead_high = std::max(p.overhead_high, points_[i - 1].overhead_high);
    }
    kept.push_back(p);
  }
  points_.swap(kept);
}

void TracePage::close_window(const CoderObserver& observer) {
  window_closed_ = true;
  chart_context_ = options_.context;
  if (chart_context_ < 0) {
    // The busiest context of the window; the lowest byte among equals.
    std::uint64_t uses[256] = {};
    for (const TraceStep& s : window_) ++uses[s.context];
    chart_context_ = static_cast<int>(std::max_element(uses, uses + 256) - uses);
  }
  const CountRow& row = observer.counts_of(chart_context_);
  chart_counts_.assign(row + 1, row + TABLE_SIZE);
  chart_halvings_ = row_halvings_[chart_context_];
}

const std::vector<TracePage::Section>& TracePage::sections() {
  // The page's sections in page order: the contents and the page itself
  // are both made from this one list.
  static const std::vector<Section> kSections = {
      {"onramp", "The idea on paper", "primer",
       [](TracePage& p, const PageRun&) { return p.onramp_section(); }},
      {"primer", "What this page shows", "primer",
       [](TracePage& p, const PageRun& r) {
         const double ideal = p.ideal_ + p.end_ideal_;
         return p.primer_section(8.0 * static_cast<double>(r.summary.stream_bytes()) - ideal,
                                 ideal);
       }},
      {"rules", "The rules, all of them", "",
       [](TracePage& p, const PageRun& r) { return p.rules_section(r.end); }},
      {"worked", "Steps worked by hand", "",
       [](TracePage& p, const PageRun&) { return p.worked_section(); }},
      {"narrowings", "How the interval narrows", "",
       [](TracePage& p, const PageRun&) { return p.narrowing_section(); }},
      {"owing", "Why bits are owed", "",
       [](TracePage& p, const PageRun&) { return p.owing_section(); }},
      {"plot", "Bits per byte along the file", "",
       [](TracePage& p, const PageRun& r) { return p.plot_section(r.summary, r.end, r.bounds); }},
      {"bounds", "The bounds", "",
       [](TracePage& p, const PageRun& r) { return p.bounds_section(r.end, r.summary, r.bounds); }},
      {"input", "The window's bytes", "",
       [](TracePage& p, const PageRun&) {
         return p.window_.empty() ? std::string("<p>The window is empty.</p>\n")
                                  : p.input_section();
       }},
      {"counts", "One context's counts", "",
       [](TracePage& p, const PageRun&) { return p.counts_section(); }},
      {"details", "Details of every step in the window", "",
       [](TracePage& p, const PageRun&) { return p.details_section(); }},
      {"summary", "Summary", "",
       [](TracePage& p, const PageRun& r) { return p.summary_section(r.end, r.summary); }},
  };
  return kSections;
}

std::string TracePage::finish(const TraceEnd& end, const TraceSummary& summary) {
  // The last point, off the stride, ends the plot at the last byte.
  if (points_.back().position != input_bytes_) add_plot_point();
  keep_stream_bits(end.bits + end.fill);
  stream_complete_ = true;

  std::string s = "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\"/>\n";
  s += "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\"/>\n";
  s += "<title>ordtrace: " + escape_name(title_) + "</title>\n";
  s += "<style>" + page_style() + "</style>\n</head>\n<body>\n";
  s += "<h1>ordtrace: " + escape_name(title_) + "</h1>\n";
  s += "<p>How the adaptive order-1 model and the 16-bit arithmetic coder of ordpack code this "
       "file, symbol by symbol. New to arithmetic coding? Start with "
       "<a href=\"#onramp\">the idea on paper</a>; writing a coder of your own? "
       "<a href=\"#rules\">The rules</a> are all in one place.</p>\n";
  // The plot draws the entropies that the bounds panel gives.
  const Bounds bounds = bounds_of(pairs_);
  const PageRun run{end, summary, bounds};
  s += "<nav id=\"contents\"><strong>Contents</strong><ol>";
  for (const Section& section : sections()) {
    s += format("<li><a href=\"#%s\">%s</a></li>", section.id, section.title);
  }
  s += "</ol></nav>\n";
  for (const Section& section : sections()) {
    s += format(
        "<section id=\"%s\"%s><h2>%s</h2>\n", section.id,
        section.css_class[0] != '\0' ? format(" class=\"%s\"", section.css_class).c_str() : "",
        section.title);
    s += section.draw(*this, run) + "</section>\n";
  }
  s += "</body>\n</html>\n";
  return s;
}

}  // namespace ordpack
