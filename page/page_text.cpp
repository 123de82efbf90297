// Escaping, UTF-8 recognition and the page's number formats.
#include "page_text.h"

#include <cmath>

#include "svg_draw.h"

namespace ordpack {

// Turns raw text, bytes and numbers into strings for the page. html_escape serves text and quoted
// attribute values alike; escape_name builds on it and replaces whatever is neither printable
// ASCII nor a sequence that utf8_sequence accepts. The byte tests in between hold the limits of
// well-formed UTF-8. Among the number formats, bits_either_way prints through one_decimal, so the
// two round alike.
std::string html_escape(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// Quotes pass unchanged, so the result fits between tags but not inside an attribute value.
std::string content_escape(const std::string& text) {
  std::string out;
  for (const char c : text) {
    if (c == '&') {
      out += "&amp;";
    } else if (c == '<') {
      out += "&lt;";
    } else if (c == '>') {
      out += "&gt;";
    } else {
      out += c;
    }
  }
  return out;
}

bool shown_by_number(unsigned cp) {
  return (cp >= 0x80 && cp <= 0x9F) || (cp >= 0x200B && cp <= 0x200F) ||
         (cp >= 0x202A && cp <= 0x202E) || (cp >= 0x2060 && cp <= 0x206F) || cp == 0xFEFF;
}

// C0, C1 and leads above F4 cannot begin a well-formed sequence. They return 0 just as ASCII does,
// so a caller has to tell these cases apart.
std::size_t continuation_count(std::uint8_t lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return 1;
  if (lead >= 0xE0 && lead <= 0xEF) return 2;
  if (lead >= 0xF0 && lead <= 0xF4) return 3;
  return 0;
}

// Only the second byte has narrower limits: they shut out overlong forms after E0 and F0,
// surrogates after ED and code points above 10FFFF after F4.
bool continues(std::uint8_t lead, std::size_t index, std::uint8_t b) {
  if (index == 1) {
    if (lead == 0xE0) return b >= 0xA0 && b <= 0xBF;
    if (lead == 0xED) return b >= 0x80 && b <= 0x9F;
    if (lead == 0xF0) return b >= 0x90 && b <= 0xBF;
    if (lead == 0xF4) return b >= 0x80 && b <= 0x8F;
  }
  return b >= 0x80 && b <= 0xBF;
}

std::string escape_name(const std::string& name) {
  std::string out;
  const auto byte_at = [&](std::size_t i) { return static_cast<std::uint8_t>(name[i]); };
  for (std::size_t i = 0; i < name.size();) {
    const std::uint8_t lead = byte_at(i);
    std::size_t n = 1;
    if (lead >= 0x20 && lead < 0x7F) {
      out += html_escape(name.substr(i, 1));
    } else if ((n = utf8_sequence(i, name.size(), byte_at)) != 0) {
      out += name.substr(i, n);
    } else {
      out += "&#xFFFD;";
      // The failed test left n at 0; without this the loop would never advance.
      n = 1;
    }
    i += n;
  }
  return out;
}

std::string name_html(int symbol) {
  return html_escape(symbol_name(symbol));
}

std::string position_text(std::uint64_t position) {
  return thousands(static_cast<long long>(position));
}

std::string byte_title(const TraceStep& s) {
  return format("byte %llu: %s after %s, count %d of %d, %.3f bits, sent %s%s",
                static_cast<unsigned long long>(s.position), symbol_name(s.symbol).c_str(),
                symbol_name(s.context).c_str(), s.count, s.total, s.cost,
                s.bits.empty() ? "no bits" : s.bits.c_str(), s.halved ? ", row halved" : "");
}

std::string percent_text(double part, double whole) {
  // Zero leaves early because the logarithm below needs a nonzero value. For 45.67 it is 1.66,
  // giving 2 - 1 = 1 decimal and 45.7 %; 0.04567 gets 4 decimals and reads 0.0457 %.
  if (part == 0 || whole == 0) return "0 %";
  const double p = 100.0 * part / whole;
  // Three significant digits: as many decimals as the magnitude needs.
  const int digits = std::max(0, 2 - static_cast<int>(std::floor(std::log10(std::fabs(p)))));
  return format("%.*f %%", digits, p);
}

std::string one_decimal(double v) {
  const long long tenths = std::llround(v * 10);
  const long long whole = tenths / 10;
  std::string s = thousands(whole) + format(".%lld", std::llabs(tenths % 10));
  // For -0.4, tenths is -4 and whole is 0, which carries no sign, so the minus is added here;
  // -12.34 already has it from whole.
  return tenths < 0 && whole == 0 ? "-" + s : s;
}

std::string bits_either_way(double bits, const char* above, const char* below) {
  // Decided after rounding to tenths, so -0.04 reads as 0.0 bits with the word for above.
  const bool less = std::llround(bits * 10) < 0;
  const std::string word = less ? below : above;
  return one_decimal(std::fabs(bits)) + " bits" + (word.empty() ? "" : " " + word);
}

}  // namespace ordpack
