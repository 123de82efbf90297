// The two ways of comparing, behind trace_compare.h: their trace record by
// record against our records, and their stream bit by bit against ours.
#ifndef ORDPACK_COMPARE_STEPS_H
#define ORDPACK_COMPARE_STEPS_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "our_records.h"
#include "their_bytes.h"
#include "trace_compare.h"

namespace ordpack {

Comparison trouble(const std::string& message);
// "differ at symbol N: FIELD[,FIELD...]"
std::string first_line_of(std::uint64_t position, const std::vector<std::string>& fields);

Comparison compare_trace(OurRecords& ours, TheirLines& theirs);
Comparison compare_stream(const std::uint8_t* data, std::size_t size, TheirBits& theirs);

}  // namespace ordpack

#endif  // ORDPACK_COMPARE_STEPS_H
