// The bounds section: the panel of page_bounds.h with this run's numbers.
#include "trace_page.h"

namespace ordpack {

// Gathers the run's totals, the end-of-stream share included, into a CodedSize and has
// bounds_panel render them.
std::string TracePage::bounds_section(const TraceEnd& end, const TraceSummary& summary,
                                      const Bounds& bounds) const {
  CodedSize coded;
  coded.written = 8 * summary.stream_bytes();
  coded.ideal = ideal_ + end_ideal_;
  coded.symbol_bits = bits_ + end_bits_ + static_cast<std::uint64_t>(end.owed);
  coded.final_range = final_range_;
  // Owed bits paid at the end belong to the symbols, so they move out of the termination: 19 end
  // bits with 3 owed leave 16.
  coded.termination = end.bits.size() - static_cast<std::size_t>(end.owed);
  coded.fill = end.fill.size();
  return "<p>What the whole file would cost under other measures, against what ordpack "
         "wrote.</p>\n" +
         bounds_panel(bounds, coded);
}

}  // namespace ordpack
