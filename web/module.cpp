// The C functions under the JavaScript module: the library's coders and the
// trace's observer, with their buffers in the module's memory. The module's
// JavaScript side (api.js) turns these into compress, decompress, the
// streaming objects and the trace records. Nothing here codes a symbol: the
// encoder and the decoder are the C interface's and the trace library's own.
#include <emscripten/emscripten.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include <string>
#include <vector>

#include "coder_trace.h"
#include "context_decoder.h"
#include "decoder_trace.h"
#include "ordpack.h"
#include "page_figures.h"
#include "page_style.h"
#include "trace_columns.h"
#include "trace_compare.h"
#include "trace_page.h"

// The library creates its coders with new (std::nothrow) and answers NULL
// when memory runs out. emscripten's C++ runtime is built without
// exceptions, and its nothrow new aborts the module where the allocation
// fails instead of returning null. These replacements return null, as the
// standard says; the runtime's operator delete frees what malloc gives.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return std::malloc(size != 0 ? size : 1);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return std::malloc(size != 0 ? size : 1);
}
void* operator new(std::size_t size, std::align_val_t align, const std::nothrow_t&) noexcept {
  void* p = nullptr;
  return posix_memalign(&p, static_cast<std::size_t>(align), size != 0 ? size : 1) == 0 ? p
                                                                                        : nullptr;
}
void* operator new[](std::size_t size, std::align_val_t align, const std::nothrow_t& tag) noexcept {
  return operator new(size, align, tag);
}

namespace {

// What decompress found: the decoder's verdict (decoder_trace.h, whose names
// api.js reads from web_trace_names), which is the ordunpack program's: the
// whole data is accepted only when it is one complete stream and nothing
// after it; or kNoMemory.
constexpr int kNoMemory = -1;
int verdict_of(ordpack::DecoderVerdict verdict) {
  return static_cast<int>(verdict);
}

// Output that grows by doubling; released with free by the caller.
struct Growing {
  std::uint8_t* data = nullptr;
  std::size_t size = 0;
  std::size_t room = 0;
  bool reserve(std::size_t more) {
    if (room - size >= more) return true;
    std::size_t want = room < 65536 ? 65536 : room;
    while (want - size < more) want *= 2;
    void* bigger = std::realloc(data, want);
    if (bigger == nullptr) return false;
    data = static_cast<std::uint8_t*>(bigger);
    room = want;
    return true;
  }
};

// A text written through a FILE, as the trace's table writes it.
struct MemoryText {
  char* text = nullptr;
  std::size_t size = 0;
  std::FILE* file = nullptr;
  MemoryText() : file(open_memstream(&text, &size)) {}
  ~MemoryText() {
    if (file != nullptr) std::fclose(file);
    std::free(text);
  }
  // The text so far; valid until the next write.
  const char* finish() {
    std::fflush(file);
    return text != nullptr ? text : "";
  }
};

}  // namespace

// The trace of an input held by the caller, produced a batch of lines at a
// time so that a long input never needs its whole trace in memory. The
// lines are those of `ordtrace --tsv`: the header, a line per symbol, then
// the termination, the fill and the summary. The steps of the latest batch
// are kept with what the page's worked figures show beside them, and a
// tracer made with a page feeds ordtrace's page every step.
struct WebTracer {
  const std::uint8_t* data;
  std::size_t size;
  std::size_t next = 0;    // the next byte to code; size: END_OF_STREAM
  bool ended = false;      // END_OF_STREAM coded and the footer written
  std::uint64_t bits = 0;  // stream bits the coded symbols sent
  // The latest stream bits, up to StepSurroundings::kTailBits of them.
  std::string tail;
  ordpack::CoderObserver observer;
  ordpack::TraceSummary summary;
  std::unique_ptr<ordpack::TracePage> page;
  std::string page_html;  // the whole page, once the run is over
  MemoryText batch;
  // The latest batch's steps, and for each what a worked figure shows.
  std::vector<ordpack::TraceStep> kept;
  std::vector<ordpack::StepSurroundings> around;

  WebTracer(const std::uint8_t* d, std::size_t n, bool with_page) : data(d), size(n) {
    if (with_page) {
      ordpack::PageOptions options;
      page = std::make_unique<ordpack::TracePage>("the explorer's data", options);
      page->begin(observer);
    }
  }

  void code_one(ordpack::TraceTable* table) {
    const int symbol = next < size ? data[next] : ordpack::END_OF_STREAM;
    if (table != nullptr) {
      // The row the step is coded with, as it stands before the step.
      ordpack::StepSurroundings a;
      const ordpack::CountRow& row = observer.counts_of(next == 0 ? 0 : data[next - 1]);
      a.counts.assign(row + 1, row + ordpack::TABLE_SIZE);
      a.bits_before = bits;
      a.tail_before = tail;
      around.push_back(std::move(a));
    }
    const ordpack::TraceStep& step = observer.step(symbol);
    summary.add(step);
    if (page) page->add(step, observer);
    bits += step.bits.size();
    tail += step.bits;
    if (tail.size() > 4 * ordpack::StepSurroundings::kTailBits) {
      tail.erase(0, tail.size() - ordpack::StepSurroundings::kTailBits);
    }
    if (table != nullptr) {
      kept.push_back(step);
      table->row(step);
    }
    if (symbol == ordpack::END_OF_STREAM) {
      const ordpack::TraceEnd end = observer.finish();
      summary.finish(observer.stream_bytes());
      if (table != nullptr) table->footer(end, summary, 0);
      if (page) page_html = page->finish(end, summary);
      ended = true;
    } else {
      ++next;
    }
  }
};

namespace {

// A figure's text into memory the caller frees.
char* handed_over(const std::string& text) {
  return strdup(text.c_str());
}

ordpack::StepSurroundings surroundings(const WebTracer* t, std::size_t index, int has_code,
                                       unsigned code) {
  ordpack::StepSurroundings a = t->around[index];
  if (a.tail_before.size() > ordpack::StepSurroundings::kTailBits) {
    a.tail_before.erase(0, a.tail_before.size() - ordpack::StepSurroundings::kTailBits);
  }
  a.has_code = has_code != 0;
  a.code = static_cast<std::uint16_t>(code);
  return a;
}

}  // namespace

extern "C" {

// compress: the whole stream of size bytes, or NULL when memory runs out.
EMSCRIPTEN_KEEPALIVE std::uint8_t* web_compress(const std::uint8_t* src, std::size_t size,
                                                std::size_t* stream_size) {
  const std::size_t bound = ordpack_compress_bound(size);
  ordpack_encoder* enc = ordpack_encoder_create();
  std::uint8_t* out = bound == SIZE_MAX ? nullptr : static_cast<std::uint8_t*>(std::malloc(bound));
  if (enc == nullptr || out == nullptr) {
    ordpack_encoder_free(enc);
    std::free(out);
    return nullptr;
  }
  ordpack_in_buffer in = {src, size, 0};
  ordpack_out_buffer o = {out, bound, 0};
  // With the bound's room one call of each takes the whole stream (ordpack.h).
  const int coded = ordpack_encode(enc, &in, &o);
  const int ended = ordpack_encode_end(enc, &o);
  ordpack_encoder_free(enc);
  if (coded != ORDPACK_OK || ended != 0 || in.pos != size) std::abort();
  *stream_size = o.pos;
  return out;
}

// decompress: a verdict (above); the restored bytes (also those before a refusal)
// in *restored, which the caller frees.
EMSCRIPTEN_KEEPALIVE int web_decompress(const std::uint8_t* src, std::size_t size,
                                        std::uint8_t** restored, std::size_t* restored_size) {
  *restored = nullptr;
  *restored_size = 0;
  ordpack_decoder* dec = ordpack_decoder_create();
  if (dec == nullptr) return kNoMemory;
  Growing out;
  ordpack_in_buffer in = {src, size, 0};
  int status = 1;
  while (status > 0) {
    if (!out.reserve(size < 65536 ? 65536 : size)) {
      ordpack_decoder_free(dec);
      std::free(out.data);
      return kNoMemory;
    }
    ordpack_out_buffer o = {out.data, out.room, out.size};
    status = ordpack_decode(dec, &in, &o);
    out.size = o.pos;
    // Room left over and input used up: the decoder waits for input that
    // will not come.
    if (status > 0 && o.pos < o.size && in.pos == in.size) break;
  }
  ordpack_decoder_free(dec);
  *restored = out.data;
  *restored_size = out.size;
  using ordpack::DecoderVerdict;
  if (status == ORDPACK_ERROR_CORRUPT) return verdict_of(DecoderVerdict::damaged);
  if (status > 0) return verdict_of(DecoderVerdict::cut);
  return verdict_of(in.pos < size ? DecoderVerdict::extended : DecoderVerdict::accepted);
}

// The in and out buffers of the C interface for the streaming objects,
// whose layout the JavaScript side need not know.
EMSCRIPTEN_KEEPALIVE void* web_buffers_create() {
  return std::calloc(1, sizeof(ordpack_in_buffer) + sizeof(ordpack_out_buffer));
}
EMSCRIPTEN_KEEPALIVE void web_buffers_set(void* buffers, const void* src, std::size_t src_size,
                                          void* dst, std::size_t dst_size) {
  auto* in = static_cast<ordpack_in_buffer*>(buffers);
  auto* out = reinterpret_cast<ordpack_out_buffer*>(in + 1);
  *in = {src, src_size, 0};
  *out = {dst, dst_size, 0};
}
EMSCRIPTEN_KEEPALIVE std::size_t web_buffers_in_pos(void* buffers) {
  return static_cast<ordpack_in_buffer*>(buffers)->pos;
}
EMSCRIPTEN_KEEPALIVE std::size_t web_buffers_out_pos(void* buffers) {
  return reinterpret_cast<ordpack_out_buffer*>(static_cast<ordpack_in_buffer*>(buffers) + 1)->pos;
}
EMSCRIPTEN_KEEPALIVE int web_encode(ordpack_encoder* enc, void* buffers) {
  auto* in = static_cast<ordpack_in_buffer*>(buffers);
  return ordpack_encode(enc, in, reinterpret_cast<ordpack_out_buffer*>(in + 1));
}
EMSCRIPTEN_KEEPALIVE int web_encode_end(ordpack_encoder* enc, void* buffers) {
  auto* in = static_cast<ordpack_in_buffer*>(buffers);
  return ordpack_encode_end(enc, reinterpret_cast<ordpack_out_buffer*>(in + 1));
}
EMSCRIPTEN_KEEPALIVE int web_decode(ordpack_decoder* dec, void* buffers) {
  auto* in = static_cast<ordpack_in_buffer*>(buffers);
  return ordpack_decode(dec, in, reinterpret_cast<ordpack_out_buffer*>(in + 1));
}

// The tracer over data[0..size), which the caller keeps until it frees it.
// With with_page, the tracer also writes ordtrace's page for the data.
EMSCRIPTEN_KEEPALIVE WebTracer* web_tracer_create(const std::uint8_t* data, std::size_t size,
                                                  int with_page) {
  return new (std::nothrow) WebTracer(data, size, with_page != 0);
}
EMSCRIPTEN_KEEPALIVE void web_tracer_free(WebTracer* t) {
  delete t;
}
// The next lines of the trace, up to `symbols` symbol lines: the header
// first, the footer after END_OF_STREAM's line. Valid until the next call;
// empty once the trace is complete.
EMSCRIPTEN_KEEPALIVE const char* web_tracer_lines(WebTracer* t, std::size_t symbols) {
  t->batch.~MemoryText();
  new (&t->batch) MemoryText;
  ordpack::TraceTable table(t->batch.file, true);
  t->kept.clear();
  t->around.clear();
  for (std::size_t i = 0; i < symbols && !t->ended; ++i) t->code_one(&table);
  return t->batch.finish();
}

// The figures of the latest batch's step `index`, as ordtrace's page draws
// them: the step worked by hand (with the interval on [0, 1)), and the
// decoder's side given its code register. Freed by the caller.
EMSCRIPTEN_KEEPALIVE char* web_tracer_worked(WebTracer* t, std::size_t index) {
  if (index >= t->kept.size()) return handed_over("");
  const ordpack::TraceStep& st = t->kept[index];
  return handed_over(ordpack::worked_step(
      st, surroundings(t, index, 0, 0),
      ordpack::format("Symbol %llu: %s after %s", static_cast<unsigned long long>(st.position),
                      ordpack::symbol_name(st.symbol).c_str(),
                      ordpack::symbol_name(st.context).c_str())));
}
// The decoder's side, given its code register before the step, the stream
// it reads with the bit it has reached (the step shifts the next settled
// and straddling bits of it into the code value), and the code value after.
EMSCRIPTEN_KEEPALIVE char* web_tracer_decoder_view(WebTracer* t, std::size_t index, unsigned code,
                                                   const std::uint8_t* stream,
                                                   std::size_t stream_size, double bit,
                                                   int has_code_after, unsigned code_after) {
  if (index >= t->kept.size()) return handed_over("");
  const ordpack::TraceStep& st = t->kept[index];
  ordpack::StepSurroundings a = surroundings(t, index, 1, code);
  const std::uint64_t first = static_cast<std::uint64_t>(bit);
  for (std::uint64_t b = first; b < first + static_cast<std::uint64_t>(st.settled + st.straddles) &&
                                b < 8 * static_cast<std::uint64_t>(stream_size);
       ++b) {
    a.read += static_cast<char>('0' + ((stream[b / 8] >> (7 - b % 8)) & 1));
  }
  a.has_code_after = has_code_after != 0;
  a.code_after = static_cast<std::uint16_t>(code_after);
  return handed_over(ordpack::decoder_view(st, a));
}
// ordtrace's page for the data, once a tracer made with a page has ended.
EMSCRIPTEN_KEEPALIVE const char* web_tracer_page(WebTracer* t) {
  return t->page_html.c_str();
}
// The page's style sheet, which its figures are drawn for.
EMSCRIPTEN_KEEPALIVE char* web_page_style() {
  return handed_over(ordpack::page_style());
}
// A symbol and an interval value as the trace writes them, for the explorer.
EMSCRIPTEN_KEEPALIVE char* web_symbol_name(int symbol) {
  return handed_over(ordpack::symbol_name(symbol));
}
EMSCRIPTEN_KEEPALIVE char* web_hex4(unsigned value) {
  return handed_over(ordpack::hex4(value));
}
EMSCRIPTEN_KEEPALIVE const char* web_tracer_header(WebTracer* t) {
  t->batch.~MemoryText();
  new (&t->batch) MemoryText;
  ordpack::TraceTable(t->batch.file, true).header();
  return t->batch.finish();
}
// Codes up to `symbols` bytes without lines, or, with stop_bit >= 0, until
// a coded byte has sent stream bit stop_bit (counted from 0): that byte is
// then the last one coded. END_OF_STREAM is left to web_tracer_lines, whose
// lines end with the footer. Returns how many were coded.
EMSCRIPTEN_KEEPALIVE double web_tracer_skip(WebTracer* t, double symbols, double stop_bit) {
  double done = 0;
  while (done < symbols && t->next < t->size) {
    t->code_one(nullptr);
    done += 1;
    if (stop_bit >= 0 && static_cast<double>(t->bits) > stop_bit) break;
  }
  return done;
}
EMSCRIPTEN_KEEPALIVE double web_tracer_position(WebTracer* t) {
  return t->ended ? static_cast<double>(t->size) + 1 : static_cast<double>(t->next);
}
EMSCRIPTEN_KEEPALIVE double web_tracer_bits(WebTracer* t) {
  return static_cast<double>(t->bits);
}

// The text of `ordtrace --decoder --tsv` for a stream, which the caller
// frees, and how the stream ended (decoder_trace.h's DecoderVerdict).
EMSCRIPTEN_KEEPALIVE char* web_trace_decoder(const std::uint8_t* stream, std::size_t size,
                                             int* verdict) {
  std::string text;
  const ordpack::DecoderEnd end = ordpack::write_decoder_trace(
      stream, size, true, UINT64_MAX, [&text](const std::string& piece) { text += piece; });
  *verdict = static_cast<int>(end.verdict);
  return strdup(text.c_str());
}

namespace {

// A string as a JSON string literal.
void append_json_string(std::string& out, const std::string& text) {
  out += '"';
  for (const char c : text) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (u < 0x20) {
      out += ordpack::format("\\u%04x", u);
    } else {
      out += c;
    }
  }
  out += '"';
}

void append_json_list(std::string& out, const std::vector<std::string>& list) {
  out += '[';
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (i != 0) out += ',';
    append_json_string(out, list[i]);
  }
  out += ']';
}

}  // namespace

// The names the trace library gives, as JSON for api.js: the columns of
// both traces (name, Python's record name, notation), the decoder's
// verdicts and the comparison's modes, each list in the order of its enum,
// and the kinds of trace. The caller frees it.
EMSCRIPTEN_KEEPALIVE char* web_trace_names() {
  std::string json = "{\"columns\":[";
  std::size_t count = 0;
  const ordpack::ColumnInfo* columns = ordpack::all_columns(count);
  for (std::size_t i = 0; i < count; ++i) {
    json += ordpack::format("%s{\"name\":\"%s\",\"record\":\"%s\",\"notation\":\"%s\"}",
                            i != 0 ? "," : "", columns[i].name, columns[i].record_name,
                            ordpack::notation_name(columns[i].notation));
  }
  json += "],\"verdicts\":[";
  for (int v = 0; v <= static_cast<int>(ordpack::DecoderVerdict::extended); ++v) {
    json += ordpack::format("%s\"%s\"", v != 0 ? "," : "",
                            ordpack::verdict_name(static_cast<ordpack::DecoderVerdict>(v)));
  }
  json += "],\"modes\":[";
  for (int m = 0; m <= static_cast<int>(ordpack::CompareMode::decoder); ++m) {
    json += ordpack::format("%s\"%s\"", m != 0 ? "," : "",
                            ordpack::compare_mode_name(static_cast<ordpack::CompareMode>(m)));
  }
  json += "],\"kinds\":[";
  for (int k = 0; k <= static_cast<int>(ordpack::TraceKind::decoder); ++k) {
    json += ordpack::format("%s\"%s\"", k != 0 ? "," : "",
                            ordpack::trace_kind_name(static_cast<ordpack::TraceKind>(k)));
  }
  return handed_over(json + "]}");
}

// Which trace the text holds, as an index into the kinds above.
EMSCRIPTEN_KEEPALIVE int web_trace_kind(const std::uint8_t* text, std::size_t size) {
  return static_cast<int>(ordpack::trace_kind(text, size));
}

// ordtrace --compare: theirs against ours for data, in a mode of
// trace_compare.h's CompareMode (its index). The comparison as JSON, which
// the caller frees.
EMSCRIPTEN_KEEPALIVE char* web_compare(const std::uint8_t* data, std::size_t size,
                                       const std::uint8_t* theirs, std::size_t theirs_size,
                                       int mode) {
  const ordpack::Comparison c =
      ordpack::compare(static_cast<ordpack::CompareMode>(mode), data, size, theirs, theirs_size);
  std::string json =
      ordpack::format("{\"status\":%d,\"position\":%llu,\"stream\":%s,\"fields\":", c.status(),
                      static_cast<unsigned long long>(c.position), c.stream ? "true" : "false");
  append_json_list(json, c.fields);
  json += ",\"ours\":";
  append_json_list(json, c.ours);
  json += ",\"theirs\":";
  append_json_list(json, c.theirs);
  json += ",\"firstLine\":";
  append_json_string(json, c.first_line);
  json += ",\"explanation\":";
  append_json_string(json, c.explanation);
  json += ",\"notes\":";
  append_json_list(json, c.notes);
  json += '}';
  return handed_over(json);
}

// The library's decoder, stopped before any symbol: decode_some decodes a
// symbol only when its byte has room, so room for k bytes stops it just
// before symbol k with its registers as they stand there. Copies of the
// decoder every kMarkEvery symbols make a step back cost at most that many
// symbols, not the whole stream again.
struct DecoderState {
  ordpack::ContextDecoder decoder;
  const std::uint8_t* next = nullptr;
  std::uint64_t decoded = 0;  // symbols written
  ordpack::DecodeStatus status = ordpack::DecodeStatus::need_output;
  std::uint8_t last = 0;  // the latest symbol written
};

struct WebDecoder {
  static constexpr std::uint64_t kMarkEvery = 1 << 20;
  const std::uint8_t* stream;
  std::size_t size;
  std::unique_ptr<DecoderState> now;
  // marks[i]: the decoder with (i + 1) * kMarkEvery symbols decoded.
  std::vector<std::unique_ptr<DecoderState>> marks;

  WebDecoder(const std::uint8_t* s, std::size_t n) : stream(s), size(n) { restart(0); }
  // The latest state at or before symbol: a mark, or the start.
  void restart(double symbol) {
    std::size_t i = marks.size();
    while (i > 0 && static_cast<double>(marks[i - 1]->decoded) > symbol) --i;
    if (i > 0) {
      now = std::make_unique<DecoderState>(*marks[i - 1]);
    } else {
      now = std::make_unique<DecoderState>();
      now->next = stream;
    }
  }
};

// What the decoder holds before symbol `symbol`, decoding at most budget
// symbols in this call, written into out[0..9): status (0 stopped before a
// symbol, 1 the stream ended and was accepted, 2 cut, 3 damaged), symbols
// decoded, low, high, code, the stream bits read, the phase (1 symbols, 0
// before the first code bits), the latest symbol written, and whether the
// decoder got there (1) or the budget ran out first (0: call again).
EMSCRIPTEN_KEEPALIVE WebDecoder* web_decoder_create(const std::uint8_t* stream, std::size_t size) {
  return new (std::nothrow) WebDecoder(stream, size);
}
EMSCRIPTEN_KEEPALIVE void web_decoder_free(WebDecoder* d) {
  delete d;
}
EMSCRIPTEN_KEEPALIVE void web_decoder_at(WebDecoder* d, double symbol, double budget, double* out) {
  using ordpack::DecodeStatus;
  if (static_cast<double>(d->now->decoded) > symbol) d->restart(symbol);
  DecoderState& n = *d->now;
  // The bytes decoded on the way are not kept.
  static std::uint8_t scratch[1 << 16];
  double spent = 0;
  while (static_cast<double>(n.decoded) < symbol && n.status == DecodeStatus::need_output &&
         spent < budget) {
    double want = std::min(symbol - static_cast<double>(n.decoded), budget - spent);
    const std::uint64_t to_mark = WebDecoder::kMarkEvery - n.decoded % WebDecoder::kMarkEvery;
    want = std::min(want, static_cast<double>(to_mark));
    const std::size_t room =
        want < sizeof scratch ? static_cast<std::size_t>(want) : sizeof scratch;
    std::uint8_t* o = scratch;
    n.status = ordpack::decode_some(n.decoder, n.next, d->stream + d->size, o, scratch + room);
    n.decoded += static_cast<std::uint64_t>(o - scratch);
    spent += static_cast<double>(o - scratch);
    if (o != scratch) n.last = o[-1];
    if (n.decoded % WebDecoder::kMarkEvery == 0 &&
        n.decoded / WebDecoder::kMarkEvery > d->marks.size()) {
      d->marks.push_back(std::make_unique<DecoderState>(n));
    }
  }
  if (n.decoded == 0 && n.status == DecodeStatus::need_output) {
    // Nothing decoded yet: take the first code bits and stop at symbol 0.
    std::uint8_t* o = scratch;
    n.status = ordpack::decode_some(n.decoder, n.next, d->stream + d->size, o, scratch);
  }
  int status = 0;
  switch (n.status) {
    case DecodeStatus::need_output:
      status = 0;
      break;
    case DecodeStatus::done:
      status = 1;
      break;
    case DecodeStatus::need_input:
      status = 2;
      break;
    case DecodeStatus::corrupt:
      status = 3;
      break;
  }
  const ordpack::ContextDecoder& c = n.decoder;
  out[0] = status;
  out[1] = static_cast<double>(n.decoded);
  out[2] = c.low;
  out[3] = c.high;
  out[4] = c.code;
  out[5] = static_cast<double>(n.next - d->stream) * 8 - c.window_bits;
  out[6] = c.phase == ordpack::DecoderPhase::start ? 0 : 1;
  out[7] = n.last;
  out[8] = status != 0 || static_cast<double>(n.decoded) >= symbol ? 1 : 0;
}

}  // extern "C"
