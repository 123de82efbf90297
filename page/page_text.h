// Text on the page: HTML escaping, UTF-8 sequences recognised byte by byte,
// and the short forms the page writes numbers and symbols in. Plain
// functions of strings, free of I/O, so that any front end can draw with them.
#ifndef ORDTRACE_PAGE_TEXT_H
#define ORDTRACE_PAGE_TEXT_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "coder_trace.h"

namespace ordpack {

// Escapes text for HTML content and attribute values alike.
std::string html_escape(const std::string& text);

// Escapes text for element content only, where quotes may stay as they
// are: the details rows are most of the page, and their cells are full of
// quoted symbol names.
std::string content_escape(const std::string& text);

// Text whose bytes are not known to be UTF-8 (a file name), escaped: valid
// sequences stay, and control bytes and stray bytes become U+FFFD.
std::string escape_name(const std::string& name);

// Code points shown by number rather than as themselves: C1 controls and the
// invisible formatting and direction marks, which would hide or reorder text.
bool shown_by_number(unsigned cp);

// How many continuation bytes a UTF-8 lead byte announces; 0 for a byte that
// cannot start a sequence of two or more (ASCII, continuations, C0, C1, F5+).
std::size_t continuation_count(std::uint8_t lead);

// Whether b may follow the bytes of a sequence begun with lead, index bytes
// in. The narrowed second-byte ranges exclude overlong forms, surrogates
// and code points above U+10FFFF.
bool continues(std::uint8_t lead, std::size_t index, std::uint8_t b);

// The length of the valid UTF-8 sequence of two or more bytes that starts
// at index i of size bytes, or 0.
template <typename ByteAt>
std::size_t utf8_sequence(std::size_t i, std::size_t size, ByteAt byte_at) {
  const std::uint8_t lead = byte_at(i);
  const std::size_t more = continuation_count(lead);
  if (more == 0 || i + more >= size) return 0;
  for (std::size_t n = 1; n <= more; ++n) {
    if (!continues(lead, n, byte_at(i + n))) return 0;
  }
  return more + 1;
}

// A symbol's name, escaped.
std::string name_html(int symbol);
// An offset with thousands separators.
std::string position_text(std::uint64_t position);
// A byte's one-line summary, for tooltips and figure titles (not escaped).
std::string byte_title(const TraceStep& s);
// A share of a whole as a percentage with three significant digits, however
// small: "9.87 %", "0.00372 %"; exactly 0 as "0 %".
std::string percent_text(double part, double whole);
// 49332.24 as "49,332.2".
std::string one_decimal(double v);
// A difference in bits that can fall either way, as an amount and a word:
// "62,408.0 bits fewer" rather than "-62,408.0 bits more". A count of bits
// on the page is never negative; a gain is called a gain.
std::string bits_either_way(double bits, const char* above, const char* below);

}  // namespace ordpack

#endif  // ORDTRACE_PAGE_TEXT_H
