// Comparing someone's coder with ours: their trace (in the layout of
// ordtrace --tsv or --decoder --tsv, with any subset of the columns) or
// their stream, against what ordpack does with the same input. The answer
// names the first step that differs and the fields that differ there, and
// explains it for a person: our values and theirs, the step's inputs, each
// differing value worked out with its formula, and the steps before.
//
// Our side is computed as theirs is read, and theirs is read through a
// bounded window from any ByteSource (a file, a pipe, bytes in memory),
// so that the program, the Python module and a WebAssembly build share it
// and none holds more of theirs than a few MiB.
#ifndef ORDPACK_TRACE_COMPARE_H
#define ORDPACK_TRACE_COMPARE_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "their_bytes.h"

namespace ordpack {

struct Comparison {
  enum class Outcome { same, differ, trouble };
  Outcome outcome = Outcome::same;
  // Where they differ: the symbol's position, and the columns that differ
  // there in column order ("pos" for a trace that ends early or runs on,
  // "bits" for a stream; after the records, the row that differs:
  // "termination", "fill", "start", "end" or "stream").
  std::uint64_t position = 0;
  std::vector<std::string> fields;
  // For each field, our cell and theirs, as written ("" where one has no
  // record at that position). For a stream: the bits our symbol sent and
  // their bits in the same places.
  std::vector<std::string> ours;
  std::vector<std::string> theirs;
  bool stream = false;  // theirs was a stream, not a trace
  // "same", "differ at symbol N: FIELD[,FIELD...]", or, for trouble, what
  // is wrong ("line 7, cell 9 (nlow): ...").
  std::string first_line;
  // The lines after the first, for a person (empty for same and trouble).
  std::string explanation;
  // Remarks that do not change the answer: columns that were ignored, rows
  // after the records that were not compared.
  std::vector<std::string> notes;
  // Trouble that is memory running out, which a caller with an answer of
  // its own for that (the JavaScript module's RangeError) tells apart.
  bool no_memory = false;

  int status() const { return outcome == Outcome::same ? 0 : outcome == Outcome::differ ? 1 : 2; }
};

// What theirs is taken as. encoder: a trace if it starts as one, else a
// stream; decoder: a decoder's trace, compared with ours of the stream.
enum class CompareMode { encoder, encoder_stream, encoder_trace, decoder };
const char* compare_mode_name(CompareMode mode);  // "encoder", "encoder_stream", ...

// Their bytes against ours for data (for decoder, data is the stream).
// theirs is read as it comes and no further than the answer needs, through
// a window of a few MiB whatever it holds; any trouble reading it, memory
// included, is the answer trouble.
Comparison compare(CompareMode mode, const std::uint8_t* data, std::size_t size,
                   ByteSource& theirs);
Comparison compare(CompareMode mode, const std::uint8_t* data, std::size_t size,
                   const std::uint8_t* theirs, std::size_t theirs_size);

// Which trace their bytes hold, by the header (the first line that is not
// a comment): a decoder's if it names a column that only the decoder's
// trace has (code, target, ...), an encoder's if it names any other column
// of ours, none if it names no column of ours.
enum class TraceKind { none, encoder, decoder };
TraceKind trace_kind(const std::uint8_t* theirs, std::size_t size);
const char* trace_kind_name(TraceKind kind);  // "none", "encoder", "decoder"

// Whether their bytes are a trace: the first line is a header naming at
// least one column of either trace. Anything else is taken as a stream.
bool looks_like_trace(const std::uint8_t* theirs, std::size_t size);

// Their encoder's trace or stream against ours for data.
Comparison compare_encoder(const std::uint8_t* data, std::size_t size, const std::uint8_t* theirs,
                           std::size_t theirs_size);

// The same with what theirs is given: a stream, whatever its bytes, or the
// text of a trace.
Comparison compare_encoder_stream(const std::uint8_t* data, std::size_t size,
                                  const std::uint8_t* theirs, std::size_t theirs_size);
Comparison compare_encoder_trace(const std::uint8_t* data, std::size_t size,
                                 const std::uint8_t* theirs, std::size_t theirs_size);

// Their decoder's trace against ours for stream. Their bytes must be a
// trace (a stream has nothing to compare a decoder with).
Comparison compare_decoder(const std::uint8_t* stream, std::size_t size, const std::uint8_t* theirs,
                           std::size_t theirs_size);

}  // namespace ordpack

#endif  // ORDPACK_TRACE_COMPARE_H
