// Checking someone's coder as a whole: a table of named inputs, each
// chosen to catch a kind of mistake that shows on no ordinary file, and the
// verdict on what their encoder or decoder made of one of them.
//
// Running their coder is the caller's business (the program runs a
// command, the Python module calls a function); this part only says what
// to give it and whether what came back is right. It works on bytes in
// memory, so that the program, the Python module and a WebAssembly build
// share it.
#ifndef ORDPACK_CODER_CHECK_H
#define ORDPACK_CODER_CHECK_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "decoder_trace.h"
#include "trace_compare.h"

namespace ordpack {

// An input for their encoder.
struct CoderCase {
  std::string name;   // one word, as the answer names it: "halving"
  std::string why;    // what it holds and the mistakes it catches, for a person
  std::string input;  // the bytes to code
};

// The encoder's cases in the order they run, built once.
const std::vector<CoderCase>& coder_cases();

// A stream for their decoder: one of ours, whole or damaged.
struct DecoderCase {
  std::string name;
  std::string why;
  std::string stream;
  // What ours does with it: accepted, with the bytes it restores, or
  // refused, and why.
  DecoderVerdict verdict = DecoderVerdict::decoding;
  std::string restored;
  std::string reason;
  bool must_accept() const { return verdict == DecoderVerdict::accepted; }
};

// The decoder's cases: the stream of every encoder case, then damaged
// streams that ours refuses.
const std::vector<DecoderCase>& decoder_cases();

struct CaseResult {
  enum class Outcome { same, differ, failed };
  Outcome outcome = Outcome::same;
  std::string name;
  // "same NAME", "differ NAME: ..." with the comparison's first line, or
  // "failed NAME: REASON" when their coder could not give an answer.
  std::string line;
  // The whole answer for a person, as ordtrace --compare prints it (empty
  // for same).
  std::string explanation;
  // The comparison behind a differ of an encoder case: of their trace when
  // that differs, else of their stream. Outcome same when there was none.
  Comparison comparison;
};

// Their encoder's stream for a case, and their trace when they wrote one
// (trace nullptr otherwise). A trace that cannot be read fails the case.
CaseResult check_encoder_case(const CoderCase& c, const std::string& stream,
                              const std::string* trace);

// Their decoder on a case: whether it accepted the stream (status 0, or no
// exception) and the bytes it restored.
CaseResult check_decoder_case(const DecoderCase& c, bool accepted, const std::string& restored);

// A case their coder gave no answer for (it could not run, crashed or took
// too long), with the reason.
CaseResult failed_case(const std::string& name, const std::string& reason);

// The closing line: "N passed, M failed".
std::string closing_line(std::size_t passed, std::size_t failed);

}  // namespace ordpack

#endif  // ORDPACK_CODER_CHECK_H
