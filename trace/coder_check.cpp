// The table of cases and the verdict on one of them. Every case's claim
// (where the halving falls, that the termination ends on a byte boundary,
// how many bits stay owed, that ours refuses a damaged stream) is held by
// the tests, so a change to the coder that moves one shows there.
#include "coder_check.h"

#include <algorithm>

#include "coder_trace.h"

namespace ordpack {
namespace {

// A view, not a copy: the pointer holds only while s lives and is not changed. It is passed on
// with the size, since the inputs contain zero bytes.
const std::uint8_t* bytes(const std::string& s) {
  return reinterpret_cast<const std::uint8_t*>(s.data());
}

// The one use of the comparison: their stream or trace of input against
// ours.
Comparison compare_case(const std::string& input, const std::string& theirs, bool trace) {
  return trace ? compare_encoder_trace(bytes(input), input.size(), bytes(theirs), theirs.size())
               : compare_encoder_stream(bytes(input), input.size(), bytes(theirs), theirs.size());
}

// A fixed sequence of pseudo-random numbers (xorshift32), the same on every
// machine, so that the cases are too.
struct Xorshift {
  // Must not start at 0: the shifts and exclusive ors turn 0 into 0, and next would return nothing
  // else.
  std::uint32_t state;
  std::uint32_t next() {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
  }
};

// Seeded so that at byte 1,093 the code value lies at the very top of the
// symbol's share, where a target without its - 1 finds the next symbol.
std::string random_bytes(std::size_t size) {
  Xorshift r{31};
  std::string out(size, '\0');
  // Takes the top byte of each number. From seed 31 the first state is 0x007FE3DE, so the first
  // byte is 0x00. Another seed, shift or draw per byte would move the code value that the seed was
  // picked for.
  for (char& c : out) c = static_cast<char>(r.next() >> 24);
  return out;
}

// English-like text: words, capitals after a full stop, commas and lines.
std::string text(std::size_t size) {
  static const char* const kWords[] = {
      "the",    "coder",   "sends",  "a",    "bit",   "of",     "every", "symbol",  "and",
      "its",    "context", "counts", "grow", "until", "halved", "when",  "total",   "reaches",
      "middle", "owed",    "bits",   "wait", "for",   "next",   "one",   "to",      "settle",
      "in",     "stream",  "ends",   "with", "fill",  "is",     "that",  "learner", "writes",
      "from",   "format",  "share",  "low",  "high",  "range",  "model", "reads",   "it",
  };
  Xorshift r{0x74657874};
  std::string out;
  bool capital = true;
  // Each turn draws twice, first the word and then the mark after it, so adding a word, reordering
  // the list or adding a draw changes the whole text and the streams made from it.
  while (out.size() < size) {
    std::string word = kWords[r.next() % (sizeof kWords / sizeof kWords[0])];
    // Works because the words in the list all start with a lower-case ASCII letter.
    if (capital) word[0] = static_cast<char>(word[0] - 'a' + 'A');
    out += word;
    // Of the 16 values, 0 gives a full stop, 1 a comma, 2 a full stop with a line end, and the
    // other 13 a plain space. Only 0 and 2 make the next word a capital one.
    const std::uint32_t mark = r.next() % 16;
    capital = mark == 0;
    out += mark == 0 ? ". " : mark == 1 ? ", " : mark == 2 ? ".\n" : " ";
    capital = capital || mark == 2;
  }
  // The loop stops at or past size, so the text is cut to the exact length, possibly inside a
  // word.
  out.resize(size);
  return out;
}

// Bytes that keep the interval straddling the middle: each was chosen,
// among all 256, as the one that leaves the most bits owed. After the 40th,
// 319 bits are owed at once; the last two make the termination owe 4.
const unsigned char kOwingBytes[] = {
    0x80, 0x81, 0x01, 0x04, 0x0c, 0x3d, 0xb0, 0x2b, 0xe3, 0x83, 0xb1, 0x06, 0x6e, 0x25,
    0x06, 0x98, 0x78, 0xaf, 0x14, 0x4b, 0x0d, 0xc7, 0x1e, 0x60, 0xad, 0xb8, 0xf4, 0xe3,
    0xa2, 0xbd, 0xa3, 0xc9, 0x05, 0x24, 0x59, 0x2a, 0x2d, 0x0a, 0xb7, 0xf8, 0x80, 0x81,
};

// The lengths of the zero runs follow from the counts. A fresh row totals 257, one for each byte
// value and END_OF_STREAM, and each byte adds 1: 16,126 bytes give 16,383 and one more gives
// 16,384. Halving then takes the zero byte's count from 16,128 to 8,064 and leaves the 256 ones at
// 1, a total of 8,320. Another 8,064 bytes reach 16,384 again, hence 24,191. A change to the limit
// or the step of the counts needs new lengths here.
std::vector<CoderCase> build_coder_cases() {
  std::string every(256, '\0');
  for (int i = 0; i < 256; ++i) every[static_cast<std::size_t>(i)] = static_cast<char>(i);
  return {
      {"empty",
       "no bytes: END_OF_STREAM is the only symbol, then the termination and the fill; a coder "
       "that writes nothing for nothing, or needs a first byte, differs here",
       ""},
      {"one-byte",
       "a single byte, coded in context 0x00 as every input's first; a coder that starts in "
       "another context differs here",
       "a"},
      {"every-byte",
       "each byte value once, 0x00 to 0xFF: every entry of a fresh row, the first and the last "
       "share of the interval, bytes that are no characters",
       every},
      {"before-halving",
       "16,126 zero bytes: the row of context 0x00 reaches a total of 16,383 and is not halved; "
       "a row halved one too early differs here",
       std::string(16126, '\0')},
      {"halving",
       "16,127 zero bytes: with the last of them the row reaches 16,384 and is halved, each "
       "count to its half rounded up, before END_OF_STREAM is coded in it; a halving at another "
       "total differs here, and in the trace one that rounds down",
       std::string(16127, '\0')},
      {"halved-twice",
       "24,191 zero bytes: the row is halved a second time, from the counts the first halving "
       "left; a halving that rounds down differs here in the stream too",
       std::string(24191, '\0')},
      {"byte-boundary",
       "a sentence whose termination ends on a byte boundary, so the fill is a whole 0x00 byte; "
       "a coder that writes no fill then differs here",
       "A termination that ends on a byte boundary writes"},
      {"owed-bits",
       "42 bytes that keep the interval straddling the middle: 319 bits owed at once, and 4 "
       "owed by the termination; owed bits paid wrong, counted in a byte, or left out of the "
       "termination differ here",
       std::string(std::begin(kOwingBytes), std::end(kOwingBytes))},
      {"top",
       "8,000 bytes 0xFF: every share lies at the top of the interval, just below "
       "END_OF_STREAM's, which comes last as the thinnest share of all: the top end of the "
       "narrowing, high = low + range * cum_high / total - 1, where its mistakes show first",
       std::string(8000, '\xff')},
      {"random",
       "4,096 pseudo-random bytes: every context, short shares, and a code value at the very "
       "top of a symbol's share, where a decoder's target without its - 1 finds the next symbol",
       random_bytes(4096)},
      {"text",
       "8,192 bytes of English-like text: the common case, many contexts and owed bits now and "
       "then",
       text(8192)},
  };
}

// The number of bits must be a multiple of 8: the size is rounded down, so bits left over would be
// written past the end. encode meets this by adding the fill before it packs.
std::string pack_bits(const std::string& bits) {
  std::string out(bits.size() / 8, '\0');
  for (std::size_t i = 0; i < bits.size(); ++i) {
    // The first bit of a byte is its highest: bit 10 goes into byte 1 under the mask 0x80 >> 2 =
    // 0x20, and "01000001" packs to 0x41.
    if (bits[i] == '1') out[i / 8] = static_cast<char>(out[i / 8] | (0x80 >> (i % 8)));
  }
  return out;
}

// Our stream of input, and how its termination lies in it: the bit where
// the termination starts and the fill's length.
struct OurStream {
  std::string bytes;
  // Counted from 0 at the top bit of the first byte, the numbering flip_bit uses too.
  std::size_t termination_bit = 0;
  std::size_t fill_bits = 0;
};

// Runs the observer over the whole input and joins the bits each step reports. The order is fixed:
// the bytes, END_OF_STREAM, then finish, which gives up the encoder, so no step may follow it.
OurStream encode(const std::string& input) {
  CoderObserver observer;
  std::string bits;
  // The loop variable is unsigned so that bytes from 0x80 up become symbols 128 to 255; as a
  // signed char they would be negative, which step does not take.
  for (unsigned char c : input) bits += observer.step(c).bits;
  bits += observer.step(END_OF_STREAM).bits;
  const TraceEnd end = observer.finish();
  OurStream s;
  // Read before the termination is appended, so the size so far is the index of its first bit.
  s.termination_bit = bits.size();
  bits += end.bits;
  bits += end.fill;
  s.fill_bits = end.fill.size();
  s.bytes = pack_bits(bits);
  return s;
}

// Fills in a case by running our own decoder on the stream, so the expected verdict, reason and
// bytes are computed and not written down by hand. For a refused stream, restored keeps whatever
// came out before the refusal.
DecoderCase decoded(std::string name, std::string why, std::string stream) {
  DecoderCase c;
  c.name = std::move(name);
  c.why = std::move(why);
  c.stream = std::move(stream);
  // The observer is given a pointer into c.stream, so the stream is moved into its place first and
  // left alone while the observer runs.
  DecoderObserver observer(bytes(c.stream), c.stream.size());
  // A null step means the decoder has stopped, either way; only then are the verdict and the
  // reason read. END_OF_STREAM comes as a step too but stands for no byte.
  while (const DecoderStep* step = observer.step()) {
    if (step->symbol != END_OF_STREAM) c.restored += static_cast<char>(step->symbol);
  }
  c.verdict = observer.end().verdict;
  c.reason = observer.end().reason;
  return c;
}

// Works on its own copy, so the caller's stream stays whole for the next damage. bit must be below
// 8 times the size.
std::string flip_bit(std::string stream, std::size_t bit) {
  stream[bit / 8] = static_cast<char>(stream[bit / 8] ^ (0x80 >> (bit % 8)));
  return stream;
}

// The first of the bits from..to (either way) whose flip ours refuses.
std::string refused_flip(const std::string& stream, std::size_t from, std::size_t to) {
  // Walks up when from is below to, otherwise down. Reaching to ends the walk whatever the
  // verdict, which also keeps the unsigned index from stepping below 0.
  for (std::size_t bit = from;; bit = from < to ? bit + 1 : bit - 1) {
    std::string flipped = flip_bit(stream, bit);
    if (decoded("", "", flipped).verdict != DecoderVerdict::accepted || bit == to) return flipped;
  }
}

std::vector<DecoderCase> build_decoder_cases() {
  std::vector<DecoderCase> cases;
  for (const CoderCase& c : coder_cases()) {
    cases.push_back(
        decoded(c.name, "our stream of the encoder's case: " + c.why, encode(c.input).bytes));
  }
  // The name must be in the table, because the result of the search is used unchecked: renaming
  // "text" or "byte-boundary" there means changing it here.
  const auto input_of = [](const char* name) {
    const auto& all = coder_cases();
    return std::find_if(all.begin(), all.end(), [&](const CoderCase& c) { return c.name == name; })
        ->input;
  };
  const OurStream text = encode(input_of("text"));
  const std::string& t = text.bytes;
  const std::string boundary = encode(input_of("byte-boundary")).bytes;
  const std::size_t bits = t.size() * 8;
  // The index of the termination's last bit. With a stream of 100 bytes and 3 bits of fill it is
  // 800 - 3 - 1 = 796, and bits 797 to 799 are the fill.
  const std::size_t termination_end = bits - text.fill_bits - 1;
  cases.push_back(decoded("cut-to-nothing", "no bytes at all: not even the first 16 bits", ""));
  cases.push_back(decoded("cut-to-one-byte",
                          "the text's stream cut after its first byte, "
                          "before the code value has its 16 bits",
                          t.substr(0, 1)));
  cases.push_back(
      decoded("cut-in-the-middle", "the text's stream cut in half", t.substr(0, t.size() / 2)));
  // Keeps the byte that holds the termination's first bit: a start at bit 803 keeps 803 / 8 + 1 =
  // 101 bytes. The termination has at least 16 bits, so part of it is always lost.
  cases.push_back(decoded("cut-in-the-termination",
                          "the text's stream cut after the byte where its termination starts",
                          t.substr(0, text.termination_bit / 8 + 1)));
  cases.push_back(decoded("cut-before-the-fill",
                          "the byte-boundary stream without its whole 0x00 byte of fill",
                          boundary.substr(0, boundary.size() - 1)));
  // Built with a count, because the literal "\0" would be taken as an empty string and add
  // nothing.
  cases.push_back(decoded("byte-after-the-end", "the text's stream with a 0x00 byte after it",
                          t + std::string(1, '\0')));
  cases.push_back(decoded("flipped-body-bit",
                          "the text's stream with one bit flipped in the middle: other symbols, "
                          "and an end that does not match",
                          refused_flip(t, bits / 2, text.termination_bit)));
  cases.push_back(decoded("flipped-termination-bit",
                          "the text's stream with a bit of the termination flipped: the code "
                          "value no longer ends at the interval's low",
                          refused_flip(t, termination_end, text.termination_bit)));
  // The fill is at least one zero bit, so the stream's last bit belongs to it and flipping sets
  // it.
  cases.push_back(decoded("fill-not-zero", "the text's stream with the last bit of its fill set",
                          flip_bit(t, bits - 1)));
  return cases;
}

// For same, what is left out of the line and the explanation stays empty.
CaseResult result(CaseResult::Outcome outcome, const std::string& name, const std::string& what) {
  CaseResult r;
  r.outcome = outcome;
  r.name = name;
  r.line = outcome == CaseResult::Outcome::same     ? "same " + name
           : outcome == CaseResult::Outcome::differ ? "differ " + name + ": " + what
                                                    : "failed " + name + ": " + what;
  return r;
}

CaseResult differ(const std::string& name, const Comparison& c) {
  CaseResult r = result(CaseResult::Outcome::differ, name, c.first_line);
  r.explanation = c.first_line + "\n" + c.explanation;
  r.comparison = c;
  return r;
}

std::string byte_name(const std::string& s, std::size_t i) {
  // Without the cast a negative char would be widened with its sign, and 0xE3 would print as
  // 0xFFFFFFE3.
  return format("0x%02X", static_cast<unsigned char>(s[i]));
}

}  // namespace

const std::vector<CoderCase>& coder_cases() {
  static const std::vector<CoderCase> cases = build_coder_cases();
  return cases;
}

const std::vector<DecoderCase>& decoder_cases() {
  // The first call encodes and decodes all the cases, so it costs far more than later ones, which
  // return the same table.
  static const std::vector<DecoderCase> cases = build_decoder_cases();
  return cases;
}

CaseResult check_encoder_case(const CoderCase& c, const std::string& stream,
                              const std::string* trace) {
  // The trace first: it names the step that went wrong, where the stream
  // names only the symbol that sent the first wrong bit.
  if (trace != nullptr) {
    const Comparison t = compare_case(c.input, *trace, true);
    // A trace that cannot be compared ends the check as failed, before the stream is looked at.
    if (t.outcome == Comparison::Outcome::trouble) {
      return failed_case(c.name, "their trace: " + t.first_line);
    }
    if (t.outcome == Comparison::Outcome::differ) return differ(c.name, t);
  }
  // Reached without a trace or with one that agrees: a matching trace does not settle the case,
  // since the stream is their separate output.
  const Comparison s = compare_case(c.input, stream, false);
  if (s.outcome == Comparison::Outcome::differ) return differ(c.name, s);
  return result(CaseResult::Outcome::same, c.name, "");
}

CaseResult check_decoder_case(const DecoderCase& c, bool accepted, const std::string& restored) {
  const std::string stream =
      format("The stream: %zu byte(s), %s.\n", c.stream.size(), c.why.c_str());
  if (!c.must_accept()) {
    // Refusing is enough: neither their reason nor the bytes they restored before it are compared.
    if (!accepted) return result(CaseResult::Outcome::same, c.name, "");
    const std::string what =
        format("accepted a stream that ours refuses as %s", verdict_name(c.verdict));
    CaseResult r = result(CaseResult::Outcome::differ, c.name, what);
    r.explanation = what + "\n" + stream + "Ours: " + c.reason + ".\n" +
                    format("Theirs restored %zu byte(s) and reported no error.\n", restored.size());
    return r;
  }
  if (!accepted) {
    const std::string what =
        format("refused a stream that ours restores (%zu byte(s))", c.restored.size());
    CaseResult r = result(CaseResult::Outcome::differ, c.name, what);
    r.explanation = what + "\n" + stream;
    return r;
  }
  if (restored == c.restored) return result(CaseResult::Outcome::same, c.name, "");
  // Stops at the end of the shorter one. For "abcd" against "abXd" at is 2 and both bytes are
  // named; against "ab" it is also 2, but theirs has no byte there, so only the lengths differ.
  const auto parted =
      std::mismatch(c.restored.begin(), c.restored.end(), restored.begin(), restored.end());
  const std::size_t at = static_cast<std::size_t>(parted.first - c.restored.begin());
  std::string what = format("restored %zu byte(s), ours %zu", restored.size(), c.restored.size());
  if (at < c.restored.size() && at < restored.size()) {
    what += format("; the first that differs is byte %zu, ours %s and theirs %s", at,
                   byte_name(c.restored, at).c_str(), byte_name(restored, at).c_str());
  } else {
    what += "; the shorter is the start of the longer";
  }
  CaseResult r = result(CaseResult::Outcome::differ, c.name, what);
  r.explanation = what + "\n" + stream +
                  "To find the step, print your decoder's trace (docs/trace-format.md) and "
                  "compare it: ordtrace --decoder --compare YOUR-TRACE STREAM\n";
  return r;
}

CaseResult failed_case(const std::string& name, const std::string& reason) {
  CaseResult r = result(CaseResult::Outcome::failed, name, reason);
  r.explanation = r.line + "\n";
  return r;
}

std::string closing_line(std::size_t passed, std::size_t failed) {
  return format("%zu passed, %zu failed", passed, failed);
}

}  // namespace ordpack
