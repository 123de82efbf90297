// The comparison's entry points: what theirs is taken as, and the one
// answer for trouble of any kind, memory included.
#include "trace_compare.h"

#include <new>

#include "compare_steps.h"
#include "decoder_trace.h"
#include "trace_cells.h"

namespace ordpack {

// Turns a request to compare someone's bytes with ours into one Comparison. The compare overload
// that takes a ByteSource does the work: it wraps the source in one TheirBytes, settles the mode,
// and hands over to compare_stream or, once the bytes pass as a trace, to compare_trace. The
// overloads and wrappers for bytes in memory end there too. Failures come back as a Comparison
// built by trouble, and guarded turns exhausted memory into the same form.
Comparison trouble(const std::string& message) {
  Comparison c;
  c.outcome = Comparison::Outcome::trouble;
  c.first_line = message;
  return c;
}

// Position 5 with the fields low and high gives "differ at symbol 5: low,high".
std::string first_line_of(std::uint64_t position, const std::vector<std::string>& fields) {
  std::string line = format("differ at symbol %llu: ", static_cast<unsigned long long>(position));
  for (std::size_t i = 0; i < fields.size(); ++i) line += (i != 0 ? "," : "") + fields[i];
  return line;
}

namespace {

Comparison decoder_trace(const std::uint8_t* stream, std::size_t size, TheirBytes& bytes) {
  if (!starts_a_trace(bytes)) {
    // A failed read can also make the test say no, so its message takes precedence over "not a
    // trace".
    return trouble(bytes.trouble().empty()
                       ? "not a trace: its first line that is no comment names no column of "
                         "ours; with --decoder, theirs must be a trace"
                       : bytes.trouble());
  }
  DecoderRecords ours(stream, size);
  TheirLines lines(bytes);
  Comparison c = compare_trace(ours, lines);
  // The comparison can stop at a difference while our decoder is still running; its verdict is
  // then still decoding, and there is no ending to report.
  if (c.outcome == Comparison::Outcome::differ && ours.end().verdict != DecoderVerdict::decoding) {
    c.explanation += "\nOur decoder: " + std::string(verdict_name(ours.end().verdict)) +
                     (ours.end().reason.empty() ? "" : ", " + ours.end().reason) + "\n";
  }
  return c;
}

// Memory that runs out is trouble too, never an answer of "differ".
template <typename Compare>
Comparison guarded(Compare compare) {
  // Unwinding destroys the locals of compare before the handler runs, so what they own is released
  // before the answer is built. Other exceptions pass through.
  try {
    return compare();
  } catch (const std::bad_alloc&) {
    Comparison c = trouble("out of memory");
    c.no_memory = true;
    return c;
  }
}

Comparison encoder_trace(const std::uint8_t* data, std::size_t size, TheirBytes& bytes) {
  // Tested here even though encoder mode has already done so, because a caller may ask for
  // encoder_trace directly.
  if (!starts_a_trace(bytes)) {
    return trouble(bytes.trouble().empty()
                       ? "not a trace: its first line that is no comment names no column of ours"
                       : bytes.trouble());
  }
  EncoderRecords ours(data, size);
  TheirLines lines(bytes);
  return compare_trace(ours, lines);
}

}  // namespace

// A value outside the enum gets the empty string.
const char* compare_mode_name(CompareMode mode) {
  switch (mode) {
    case CompareMode::encoder:
      return "encoder";
    case CompareMode::encoder_stream:
      return "encoder_stream";
    case CompareMode::encoder_trace:
      return "encoder_trace";
    case CompareMode::decoder:
      return "decoder";
  }
  return "";
}

TraceKind trace_kind(const std::uint8_t* theirs, std::size_t size) {
  MemorySource source(theirs, size);
  TheirBytes bytes(source);
  TheirLines lines(bytes);
  std::string line;
  while (lines.next(line) && (line.empty() || line[0] == '#')) {
  }
  TraceKind kind = TraceKind::none;
  const auto in = [](const TableLayout& layout, const std::string& name) {
    for (std::size_t i = 0; i < layout.count; ++i) {
      if (name == layout.columns[i].name) return true;
    }
    return false;
  };
  // A column found only in the decoder's layout settles the kind at once; any other known column
  // only makes it encoder for now. A shared column followed by code therefore still ends as
  // decoder.
  for (const std::string& cell : split(line, '\t')) {
    if (in(decoder_layout(), cell) && !in(encoder_layout(), cell)) return TraceKind::decoder;
    if (in(encoder_layout(), cell) || in(decoder_layout(), cell)) kind = TraceKind::encoder;
  }
  return kind;
}

const char* trace_kind_name(TraceKind kind) {
  switch (kind) {
    case TraceKind::none:
      return "none";
    case TraceKind::encoder:
      return "encoder";
    case TraceKind::decoder:
      return "decoder";
  }
  return "";
}

// This is the test compare applies in encoder mode, so both choose alike. It runs outside guarded.
bool looks_like_trace(const std::uint8_t* theirs, std::size_t size) {
  MemorySource source(theirs, size);
  TheirBytes bytes(source);
  return starts_a_trace(bytes);
}

Comparison compare(CompareMode mode, const std::uint8_t* data, std::size_t size,
                   ByteSource& theirs) {
  return guarded([&] {
    // The test and the comparison share this one object, since a source such as a pipe cannot be
    // read twice.
    TheirBytes bytes(theirs);
    if (mode == CompareMode::encoder) {
      mode = starts_a_trace(bytes) ? CompareMode::encoder_trace : CompareMode::encoder_stream;
      // Checked before the mode is used, or a failed read would pass for a stream.
      if (!bytes.trouble().empty()) return trouble(bytes.trouble());
    }
    switch (mode) {
      case CompareMode::encoder_stream: {
        TheirBits bits(bytes);
        return compare_stream(data, size, bits);
      }
      case CompareMode::decoder:
        return decoder_trace(data, size, bytes);
      // encoder was replaced above, so encoder_trace arrives here.
      default:
        return encoder_trace(data, size, bytes);
    }
  });
}

Comparison compare(CompareMode mode, const std::uint8_t* data, std::size_t size,
                   const std::uint8_t* theirs, std::size_t theirs_size) {
  // The source need only outlive the call, as a Comparison owns its strings.
  MemorySource source(theirs, theirs_size);
  return compare(mode, data, size, source);
}

Comparison compare_encoder(const std::uint8_t* data, std::size_t size, const std::uint8_t* theirs,
                           std::size_t theirs_size) {
  return compare(CompareMode::encoder, data, size, theirs, theirs_size);
}

// No test for a trace is made, so even text with a trace's header is compared as bits.
Comparison compare_encoder_stream(const std::uint8_t* data, std::size_t size,
                                  const std::uint8_t* theirs, std::size_t theirs_size) {
  return compare(CompareMode::encoder_stream, data, size, theirs, theirs_size);
}

Comparison compare_encoder_trace(const std::uint8_t* data, std::size_t size,
                                 const std::uint8_t* theirs, std::size_t theirs_size) {
  return compare(CompareMode::encoder_trace, data, size, theirs, theirs_size);
}

Comparison compare_decoder(const std::uint8_t* stream, std::size_t size, const std::uint8_t* theirs,
                           std::size_t theirs_size) {
  return compare(CompareMode::decoder, stream, size, theirs, theirs_size);
}

}  // namespace ordpack
