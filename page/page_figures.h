// The page's figures that need nothing but records: a step's interval
// drawn to scale, a step worked out number by number, the interval as a
// binary fraction, the decoder's side of a step, what the coder would do
// without owing bits, and the bounds. Each is a plain function from records
// to HTML or SVG text, free of I/O, so that other front ends can draw the
// same figures from the same records.
#ifndef ORDTRACE_PAGE_FIGURES_H
#define ORDTRACE_PAGE_FIGURES_H

#include <cstdint>
#include <string>
#include <vector>

#include "coder_trace.h"

namespace ordpack {

// What a worked step shows beside its record.
struct StepSurroundings {
  // The row the step was coded with, by symbol (END_OF_STREAM last), as it
  // stood before the step; empty when it was not kept.
  std::vector<std::int32_t> counts;
  std::uint64_t bits_before = 0;  // stream bits sent before the step
  std::string tail_before;        // the last of them ('0'/'1'), at most kTailBits
  // The decoder's code register before the step: the next 16 bits of the
  // stream in the encoder's coordinates. Known once the stream holds them.
  bool has_code = false;
  std::uint16_t code = 0;
  std::string read;             // the stream bits the step shifts into the code value
  bool has_code_after = false;  // and the code value they make, for the next step
  std::uint16_t code_after = 0;
  // Whether the explanations go with the numbers: for the first step
  // shown; the others give the numbers alone.
  bool explain = true;
  static constexpr std::size_t kTailBits = 40;
};

// The step's interval, its share and the magnifications, to scale; id is
// the figure's id, caption its caption (HTML).
std::string interval_figure(const TraceStep& st, const std::string& id, const std::string& caption);

// The step worked by hand: the row as cumulative intervals, the range and
// the two formulas with the numbers in, the settled and the owed bits, the
// magnification, the interval as a binary fraction and the decoder's side.
std::string worked_step(const TraceStep& st, const StepSurroundings& around,
                        const std::string& heading);

// The interval after the step on [0, 1) as a binary fraction: the bits sent
// so far, then, while bits are owed, the two ways the next bit can settle.
std::string fraction_view(const TraceStep& st, std::uint64_t bits_before,
                          const std::string& tail_before, bool explain = true);

// The decoder's side of the step: its code value, the scaled count it
// computes, the symbol it finds and the interval it narrows to.
std::string decoder_view(const TraceStep& st, const StepSurroundings& around);

// What a coder without owed bits would do from steps[0] on: each step's
// share taken from the same counts (cum_low, cum_high, total), only
// settled bits shifted out. Ends where the interval becomes too narrow to
// give every symbol of the row a share of its own, or after the steps.
struct NoOwingStep {
  std::uint64_t position;
  std::uint32_t range_with;     // the real coder's width after the step
  std::uint32_t range_without;  // the width without owing, after the step
  std::int32_t total;
};
std::vector<NoOwingStep> without_owing(const std::vector<TraceStep>& steps);
std::string without_owing_figure(const std::vector<NoOwingStep>& run);

}  // namespace ordpack

#endif  // ORDTRACE_PAGE_FIGURES_H
