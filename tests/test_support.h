// Helpers shared by the tests: coding in memory, temporary folders, and
// running the built programs as a user would.
#ifndef ORDPACK_TESTS_TEST_SUPPORT_H
#define ORDPACK_TESTS_TEST_SUPPORT_H

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "memory_codec.h"
#include "sample_data.h"

namespace ordpack_test {

using ordpack::Bytes;
using ordpack::Decoded;
using ordpack::MemoryOutput;

inline Bytes encode_bytes(const Bytes& input) {
  return ordpack::encode_memory(input.data(), input.size());
}
inline Decoded decode_bytes(const Bytes& stream) {
  return ordpack::decode_memory(stream.data(), stream.size());
}

Bytes bytes_of(const std::string& text);
Bytes repeat(std::uint8_t value, std::size_t count);
inline Bytes pseudo_random(std::size_t count, unsigned seed = 1) {
  return ordpack_samples::pseudo_random(count, seed);
}
std::string hex(const Bytes& bytes);

// A fresh folder under the system's temporary folder, removed with its content.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

bool exists(const std::string& path);
Bytes read_file(const std::string& path);
void write_file(const std::string& path, const Bytes& content);
// Names in a folder, sorted, without "." and "..".
std::vector<std::string> list_dir(const std::string& path);

struct RunResult {
  int status = -1;  // exit status, or -1 when the program did not exit normally
  std::string out;
  std::string err;
};

// Runs program with argv[0] = program and the given arguments. Standard input
// is a pipe fed with stdin_data (empty: closed at once).
RunResult run_program(const std::string& program, const std::vector<std::string>& args,
                      const Bytes& stdin_data = {});

}  // namespace ordpack_test

#endif  // ORDPACK_TESTS_TEST_SUPPORT_H
