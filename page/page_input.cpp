// The window's bytes, shaded by cost: as text (UTF-8 shown as characters)
// or as a hex view, each byte a link to its details.
#include "trace_page.h"

#include <algorithm>
#include "page_style.h"
#include "page_text.h"
#include "svg_draw.h"

namespace ordpack {

std::size_t TracePage::window_bytes() const {
  return window_.empty() || window_.back().symbol != END_OF_STREAM ? window_.size()
                                                                   : window_.size() - 1;
}

bool TracePage::window_is_text() const {
  // Text: printable ASCII, tabs, line ends and valid UTF-8, with at most one
  // byte in 10 of anything else (control bytes, Latin-1 letters, which the
  // text view marks) and no NUL at all, which text never holds.
  std::size_t bytes = 0, other = 0;
  const auto byte_at = [&](std::size_t i) { return static_cast<std::uint8_t>(window_[i].symbol); };
  const std::size_t size = window_bytes();
  for (std::size_t i = 0; i < size;) {
    const std::uint8_t b = byte_at(i);
    std::size_t n = 1;
    if (b == 0) return false;
    if ((b < 0x20 && b != '\t' && b != '\n' && b != '\r') || b == 0x7F) {
      ++other;
    } else if (b >= 0x80) {
      n = utf8_sequence(i, size, byte_at);
      if (n == 0) {
        n = 1;
        ++other;
      }
    }
    bytes += n;
    i += n;
  }
  return other * 10 <= bytes;
}

std::string TracePage::input_section() {
  anchor_.assign(window_.size(), 0);
  for (std::size_t i = 0; i < window_.size(); ++i) anchor_[i] = window_[i].position;
  const bool text = window_is_text();
  std::string s;
  const std::size_t bytes = window_bytes();
  if (input_bytes_ == 0) return "<p>The input is empty.</p>\n";
  if (!text) s += "<p>The window is not text, so its bytes are shown in hex.</p>\n";
  s += "<p class=\"legend\">Every byte is shaded by its cost. Bits per byte:";
  for (int i = 0; i < kCostClasses; ++i) {
    const std::string range = i == 0 ? format("&lt; %g", kCostBounds[0])
                              : i == kCostClasses - 1
                                  ? format("&#8805; %g", kCostBounds[i - 1])
                                  : format("%g&#8211;%g", kCostBounds[i - 1], kCostBounds[i]);
    s += format(" <span class=\"c%d\">%s</span>", i, range.c_str());
  }
  s += ". Every byte links to its row in the <a href=\"#details\">details</a> (Tab and Enter "
       "work too); hover for a summary.";
  if (text) {
    s += " Boxed: a control byte in hex, or a character cut by the window's edge; dashed: a "
         "byte that is not valid UTF-8.";
  }
  s += "</p>\n";
  // Every byte is a link: a keyboard's Tab would visit them all first.
  s += format("<a class=\"skip\" href=\"#after-window\">Skip past the window's %s bytes</a>\n",
              position_text(bytes).c_str());
  s += text ? text_view() : hex_view();
  s += "<p id=\"after-window\" class=\"legend\">End of the window's bytes.</p>\n";
  const std::uint64_t first = window_.front().position;
  if (bytes < input_bytes_) {
    s += format(
        "<p class=\"cut\">Bytes %s to %s are shown, %s of the file's %s; the plot and the "
        "summary cover all of them. <code>--from</code> and <code>--bytes</code> choose others."
        "</p>\n",
        position_text(first).c_str(), position_text(first + bytes - 1).c_str(),
        position_text(bytes).c_str(), position_text(input_bytes_).c_str());
  }
  return s;
}

std::string TracePage::text_view() {
  std::string text;
  const std::size_t size = window_bytes();
  const bool cut_at_end = window_.back().symbol != END_OF_STREAM;
  const auto byte_at = [&](std::size_t i) { return static_cast<std::uint8_t>(window_[i].symbol); };
  // A glyph of n bytes from index i: one link to the first byte's details,
  // the tooltips of all of them, shaded by the cost per byte.
  const auto glyph = [&](std::size_t i, std::size_t n, const std::string& shown, const char* kind) {
    double cost = 0;
    std::string title;
    for (std::size_t k = i; k < i + n; ++k) {
      cost += window_[k].cost;
      if (!title.empty()) title += "&#10;";
      title += html_escape(byte_title(window_[k]));
      anchor_[k] = window_[i].position;
    }
    const unsigned long long at = window_[i].position;
    text += format("<a id=\"b%llu\" href=\"#d%llu\"><span class=\"c%d%s%s\" title=\"", at, at,
                   cost_class(cost / static_cast<double>(n)), *kind != '\0' ? " " : "", kind);
    text += title + "\">" + shown + "</span></a>";
  };
  std::size_t i = 0;
  // Continuation bytes of a character begun before the window.
  while (i < size && i < 3 && window_[0].position > 0 && byte_at(i) >= 0x80 && byte_at(i) <= 0xBF) {
    glyph(i, 1, format("%02X", byte_at(i)), "hex");
    ++i;
  }
  while (i < size) {
    const std::uint8_t b = byte_at(i);
    if (b >= 0x20 && b < 0x7F) {
      glyph(i, 1, html_escape(std::string(1, static_cast<char>(b))), "");
    } else if (b == '\n') {
      glyph(i, 1, "&#x21B5;\n", "ctl");  // the arrow, and the line break itself
    } else if (b == '\t') {
      glyph(i, 1, "&#x2192;", "ctl");
    } else if (b < 0x80) {
      glyph(i, 1, format("%02X", b), "hex");
    } else if (const std::size_t n = utf8_sequence(i, size, byte_at); n != 0) {
      unsigned cp = b & (0x3Fu >> n);
      for (std::size_t k = 1; k < n; ++k) cp = (cp << 6) | (byte_at(i + k) & 0x3Fu);
      glyph(i, n, shown_by_number(cp) ? format("U+%04X", cp) : format("&#x%X;", cp),
            shown_by_number(cp) ? "hex" : "");
      i += n;
      continue;
    } else {
      // A lead byte whose sequence the window's end cuts is boxed, not
      // marked as invalid: the rest of it follows in the file.
      const std::size_t more = continuation_count(b);
      const bool cut = cut_at_end && more != 0 && i + more >= size;
      glyph(i, 1, format("%02X", b), cut ? "hex" : "bad");
    }
    ++i;
  }
  return "<div class=\"text\">" + text + "</div>\n";
}

std::string TracePage::hex_view() {
  const std::size_t size = window_bytes();
  std::string s;
  // Rows start at multiples of 16 of the file's offsets.
  const std::uint64_t first = window_.front().position;
  const std::uint64_t row_start = first / 16 * 16;
  s += "<div class=\"hexview\"><span class=\"off\">  offset  </span>";
  for (int c = 0; c < 16; ++c) s += format("%s%X ", c == 8 ? " " : "", c) + " ";
  s += " text\n";
  for (std::uint64_t row = row_start; row < first + size; row += 16) {
    s += format("<span class=\"off\">%08llX</span>  ", static_cast<unsigned long long>(row));
    std::string ascii;
    for (std::uint64_t at = row; at < row + 16; ++at) {
      if (at == row + 8) s += " ";
      if (at < first || at >= first + size) {
        s += "   ";
        ascii += ' ';
        continue;
      }
      const TraceStep& st = window_[at - first];
      const auto b = static_cast<unsigned>(st.symbol);
      s += format("<a id=\"b%llu\" href=\"#d%llu\"><span class=\"c%d\" title=\"",
                  static_cast<unsigned long long>(at), static_cast<unsigned long long>(at),
                  cost_class(st.cost));
      s += html_escape(byte_title(st)) + format("\">%02X</span></a> ", b);
      ascii += b >= 0x20 && b < 0x7F ? html_escape(std::string(1, static_cast<char>(b))) : ".";
    }
    s += " <span class=\"asc\">" + ascii + "</span>\n";
  }
  return s + "</div>\n";
}

}  // namespace ordpack
