// The explanations of a difference: the step's inputs in one line, and
// each column's formula with our values filled in, which the column table
// (trace_columns.cpp) names for its column.
#ifndef ORDPACK_EXPLANATIONS_H
#define ORDPACK_EXPLANATIONS_H

#include <string>

#include "trace_columns.h"

namespace ordpack {

// The values the step started from, ours.
std::string inputs_line(const StepValues& v);

std::string formula_pos(const StepValues& v);
std::string formula_ctx(const StepValues& v);
std::string formula_sym(const StepValues& v);
std::string formula_count(const StepValues& v);
std::string formula_total(const StepValues& v);
std::string formula_cost(const StepValues& v);
std::string formula_cum_low(const StepValues& v);
std::string formula_cum_high(const StepValues& v);
std::string formula_range(const StepValues& v);
std::string formula_low(const StepValues& v);
std::string formula_high(const StepValues& v);
std::string formula_nlow(const StepValues& v);
std::string formula_nhigh(const StepValues& v);
std::string formula_low_after(const StepValues& v);
std::string formula_owed(const StepValues& v);
std::string formula_paid(const StepValues& v);
std::string formula_halved(const StepValues& v);
std::string formula_bits(const StepValues& v);
std::string formula_code(const StepValues& v);
std::string formula_target(const StepValues& v);
std::string formula_read(const StepValues& v);
std::string formula_code_after(const StepValues& v);

}  // namespace ordpack

#endif  // ORDPACK_EXPLANATIONS_H
