// Their bytes through a bounded window: lines for a trace, bits for a
// stream, and whether what they gave is a trace at all.
#include "their_bytes.h"

#include <algorithm>
#include <cstring>

#include "coder_trace.h"
#include "decoder_trace.h"

namespace ordpack {

namespace {

// Reads are made in blocks of this size at least, so that the window is
// moved to the front of its buffer once per block, not once per line.
constexpr std::size_t kBlock = std::size_t{1} << 16;

constexpr std::uint8_t kByteOrderMark[] = {0xEF, 0xBB, 0xBF};

bool names_a_column(const std::string& cell) {
  for (const TableLayout* layout : {&encoder_layout(), &decoder_layout()}) {
    for (std::size_t i = 0; i < layout->count; ++i) {
      if (cell == layout->columns[i].name) return true;
    }
  }
  return false;
}

}  // namespace

std::size_t MemorySource::read(std::uint8_t* buffer, std::size_t size) {
  const std::size_t n = std::min(size, size_ - at_);
  if (n != 0) std::memcpy(buffer, bytes_ + at_, n);
  at_ += n;
  return n;
}

void TheirBytes::set_trouble(const std::string& message) {
  if (trouble_.empty()) trouble_ = message;
}

std::size_t TheirBytes::want(std::size_t n) {
  std::size_t have = window_.size() - start_;
  if (have >= n || ended_ || !trouble_.empty()) return std::min(have, n);
  // Keep only what is still wanted, then read at least a block.
  window_.erase(window_.begin(), window_.begin() + static_cast<std::ptrdiff_t>(start_));
  start_ = 0;
  const std::size_t goal = std::max(n, have + kBlock);
  window_.resize(goal);
  while (have < n) {
    const std::size_t got = source_.read(window_.data() + have, goal - have);
    if (got == 0) {
      ended_ = true;
      const std::string why = source_.failure();
      if (!why.empty()) set_trouble(why);
      break;
    }
    have += got;
  }
  window_.resize(have);
  return std::min(have, n);
}

void TheirBytes::drop(std::size_t n) {
  start_ += n;
  offset_ += n;
}

namespace {

enum class Verdict { trace, not_trace, unknown };

// What the first size bytes of theirs say; ended: nothing more comes.
Verdict header_verdict(const char* text, std::size_t size, bool ended) {
  std::size_t at = 0;
  if (size >= 3 && std::memcmp(text, kByteOrderMark, 3) == 0) at = 3;
  const std::size_t start = at;
  // A line not yet ended is judged as it stands once it is longer than any
  // line may be.
  const auto all = [&] { return ended || size - at > MAX_LINE; };
  // Nothing but comment and blank lines so far: more than MAX_COMMENTS of
  // whole ones is a text, a trace with too many of them; a single line that
  // long, which a stream may well be, is not.
  const auto in_comments = [&] {
    if (at - start > MAX_COMMENTS) return Verdict::trace;
    return all() ? Verdict::not_trace : Verdict::unknown;
  };
  // The header is the first line that is not a comment or blank.
  for (;;) {
    if (at >= size || at - start > MAX_COMMENTS) return in_comments();
    const char* end = static_cast<const char*>(std::memchr(text + at, '\n', size - at));
    const std::size_t length =
        end != nullptr ? static_cast<std::size_t>(end - text) - at : size - at;
    if (length != 0 && text[at] != '#' && !(length == 1 && text[at] == '\r')) {
      // A cell counts once it ends within the bytes read: a header of 100
      // MB that starts with "pos\t" is a trace, and its length the trouble.
      for (std::size_t from = at, stop = at + length; from < stop;) {
        std::size_t to = from;
        while (to < stop && text[to] != '\t' && text[to] != '\r') ++to;
        if ((to < stop || end != nullptr || all()) &&
            names_a_column(std::string(text + from, to - from))) {
          return Verdict::trace;
        }
        from = to + 1;
      }
      return end != nullptr || all() ? Verdict::not_trace : Verdict::unknown;
    }
    if (end == nullptr) return in_comments();
    at += length + 1;
  }
}

}  // namespace

bool starts_a_trace(TheirBytes& theirs) {
  // As much as it takes to decide, and no more: a pipe that has sent its
  // header is not waited for.
  std::size_t size = 0;
  for (;;) {
    const std::size_t have = theirs.want(size + 1) > size ? theirs.available() : size;
    const bool ended = have <= size;
    size = have;
    const Verdict v = header_verdict(reinterpret_cast<const char*>(theirs.data()), size, ended);
    if (v != Verdict::unknown) return v == Verdict::trace;
  }
}

bool TheirLines::next(std::string& line) {
  if (!bytes_.trouble().empty()) return false;
  if (number_ == 0 && bytes_.want(3) == 3 && std::memcmp(bytes_.data(), kByteOrderMark, 3) == 0) {
    bytes_.drop(3);
  }
  std::size_t scanned = 0;
  std::size_t length = 0;
  bool newline = false;
  for (;;) {
    if (bytes_.want(scanned + 1) <= scanned) {
      if (!bytes_.trouble().empty() || scanned == 0) return false;
      length = scanned;  // the last line, without a line end
      break;
    }
    const std::size_t have = bytes_.available();
    const void* nl = std::memchr(bytes_.data() + scanned, '\n', have - scanned);
    if (nl != nullptr) {
      length = static_cast<std::size_t>(static_cast<const std::uint8_t*>(nl) - bytes_.data());
      newline = true;
      break;
    }
    scanned = have;
    if (scanned > MAX_LINE) {
      length = scanned;
      break;
    }
  }
  const char* text = reinterpret_cast<const char*>(bytes_.data());
  const std::size_t inner = length != 0 && text[length - 1] == '\r' ? length - 1 : length;
  if (std::memchr(text, '\r', inner) != nullptr) {
    bytes_.set_trouble(format(
        "line %zu: a carriage return inside the line; lines must end with \\n or \\r\\n, not "
        "with \\r alone",
        number_ + 1));
    return false;
  }
  if (inner > MAX_LINE) {
    bytes_.set_trouble(format("line %zu is longer than 1 MiB, which no record needs", number_ + 1));
    return false;
  }
  if (inner != 0 && text[0] != '#') {
    comments_ = 0;
  } else {
    if (comments_ == 0) comments_from_ = number_ + 1;
    comments_ += length + (newline ? 1 : 0);
    if (comments_ > MAX_COMMENTS) {
      bytes_.set_trouble(
          format("line %zu: more than 1 MiB of comment or blank lines in a row, from line %zu on, "
                 "which no trace needs",
                 number_ + 1, comments_from_));
      return false;
    }
  }
  line.assign(text, inner);
  bytes_.drop(length + (newline ? 1 : 0));
  ++number_;
  return true;
}

int TheirBits::at(std::uint64_t k) {
  const std::uint64_t byte = k / 8;
  if (byte < bytes_.offset()) return -1;  // never asked for: dropped bits are not read again
  const std::size_t rel = static_cast<std::size_t>(byte - bytes_.offset());
  if (bytes_.want(rel + 1) <= rel) return -1;
  return (bytes_.data()[rel] >> (7 - k % 8)) & 1;
}

void TheirBits::drop_before(std::uint64_t k) {
  const std::uint64_t byte = k / 8;
  if (byte <= bytes_.offset()) return;
  const std::size_t n = static_cast<std::size_t>(byte - bytes_.offset());
  bytes_.drop(std::min(n, bytes_.want(n)));
}

unsigned TheirBits::byte_of(std::uint64_t k) {
  if (!has(k)) return 0;
  return bytes_.data()[static_cast<std::size_t>(k / 8 - bytes_.offset())];
}

std::string shown(const std::string& text, std::size_t limit) {
  std::string s;
  for (std::size_t i = 0; i < text.size() && i < limit; ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '\t') {
      s += "\\t";
    } else if (c == '\r') {
      s += "\\r";
    } else if (c == '\n') {
      s += "\\n";
    } else if (c < 0x20 || c == 0x7F) {
      s += format("\\x%02X", c);
    } else {
      s += static_cast<char>(c);
    }
  }
  if (text.size() > limit) s += "...";
  return s;
}

}  // namespace ordpack
