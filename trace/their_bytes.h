// Their side of a comparison, read as it comes: a trace line by line or a
// stream bit by bit, through a window of bounded size, so that what their
// file holds (an endless pipe, /dev/zero, a line of 100 MB) never makes the
// comparison hold more than a few MiB of it.
//
// Reading trouble of any kind (a failed read, a line too long, CR-only line
// ends) stops the reading with a message, which the comparison answers as
// trouble. Nothing here throws but std::bad_alloc, which the comparison
// answers as trouble too.
#ifndef ORDPACK_THEIR_BYTES_H
#define ORDPACK_THEIR_BYTES_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace ordpack {

// Bytes that come piece by piece: a file, a pipe, or bytes in memory.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Up to size bytes into buffer, and how many; 0 at the end. On a failure
  // 0 as well, with failure() saying what went wrong.
  virtual std::size_t read(std::uint8_t* buffer, std::size_t size) = 0;
  virtual std::string failure() const { return ""; }
};

// Bytes held in memory, which must outlive the source.
class MemorySource : public ByteSource {
 public:
  MemorySource(const std::uint8_t* bytes, std::size_t size) : bytes_(bytes), size_(size) {}
  std::size_t read(std::uint8_t* buffer, std::size_t size) override;

 private:
  const std::uint8_t* bytes_;
  std::size_t size_;
  std::size_t at_ = 0;
};

// The longest line of a trace that is read: far more than any record
// needs (a record's widest cell, its bits, is rarely over 100 characters).
inline constexpr std::size_t MAX_LINE = std::size_t{1} << 20;
// The most comment and blank lines a trace may have in a row, counted in
// bytes with their line ends: far more than any trace needs (ordtrace writes
// under a KiB of them after the records), and a bound on what a pipe of
// endless comments makes the comparison read before it answers.
inline constexpr std::size_t MAX_COMMENTS = std::size_t{1} << 20;

// A window onto a source: the bytes from offset() on, as far as they have
// been asked for. What lies before offset() is dropped.
class TheirBytes {
 public:
  explicit TheirBytes(ByteSource& source) : source_(source) {}
  // Makes n bytes from offset() on available, as far as the source has
  // them, and returns how many are (fewer only at the end or on trouble).
  std::size_t want(std::size_t n);
  const std::uint8_t* data() const { return window_.data() + start_; }
  // The bytes from offset() on that have been read.
  std::size_t available() const { return window_.size() - start_; }
  // Drops n of the available bytes.
  void drop(std::size_t n);
  std::uint64_t offset() const { return offset_; }
  // Whether the source has ended (and everything in it was asked for).
  bool ended() const { return ended_; }
  // What went wrong, "" while nothing did.
  const std::string& trouble() const { return trouble_; }
  void set_trouble(const std::string& message);

 private:
  ByteSource& source_;
  std::vector<std::uint8_t> window_;
  std::size_t start_ = 0;  // offset() is window_[start_]
  std::uint64_t offset_ = 0;
  bool ended_ = false;
  std::string trouble_;
};

// Whether the bytes at the start of theirs are a trace: the first line that
// is not a comment (after a byte-order mark) is a header that names at
// least one column of either trace. Comment lines that go on past
// MAX_COMMENTS are taken for a trace, whose reading then finds them too
// many. Reads at most about MAX_COMMENTS + MAX_LINE bytes and drops none,
// so the reading starts over from the same place.
bool starts_a_trace(TheirBytes& theirs);

// Their text line by line, without the line end ('\n', or "\r\n"), numbered
// from 1, a byte-order mark at the start skipped. More than MAX_COMMENTS of
// comment and blank lines in a row is trouble.
class TheirLines {
 public:
  explicit TheirLines(TheirBytes& bytes) : bytes_(bytes) {}
  // The next line; false at the end or on trouble (bytes().trouble()).
  bool next(std::string& line);
  std::size_t number() const { return number_; }
  TheirBytes& bytes() { return bytes_; }

 private:
  TheirBytes& bytes_;
  std::size_t number_ = 0;
  std::size_t comments_ = 0;       // bytes of comment and blank lines in a row
  std::size_t comments_from_ = 0;  // the first of those lines
};

// Their stream bit by bit, most significant first.
class TheirBits {
 public:
  explicit TheirBits(TheirBytes& bytes) : bytes_(bytes) {}
  // Bit k; -1 past the end. k is never below a bit already dropped.
  int at(std::uint64_t k);
  // Drops the bytes wholly before bit k, which is not asked for again.
  void drop_before(std::uint64_t k);
  // Whether the stream has a bit k.
  bool has(std::uint64_t k) { return at(k) >= 0; }
  // The byte that holds bit k (0 past the end).
  unsigned byte_of(std::uint64_t k);
  TheirBytes& bytes() { return bytes_; }

 private:
  TheirBytes& bytes_;
};

// Text of theirs for a message: control characters as \t, \r, \n or \xHH,
// so that a NUL or an escape sequence neither cuts a message short nor
// acts on a terminal; at most limit bytes of it, then "...".
std::string shown(const std::string& text, std::size_t limit = 80);

}  // namespace ordpack

#endif  // ORDPACK_THEIR_BYTES_H
