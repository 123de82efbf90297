// Helpers shared by the tests: coding in memory, temporary folders, and
// running the built programs as a user would.
#ifndef TEST_SUPPORT_TEST_SUPPORT_H
#define TEST_SUPPORT_TEST_SUPPORT_H

#include <sys/types.h>
#include <cstdint>

#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "memory_codec.h"
#include "sample_data.h"

namespace ordpack_test {

// A whole buffer's stream, and a whole stream decoded as ordunpack would.
inline Bytes pack(const Bytes& input) {
  return encode_memory(input.data(), input.size());
}
inline Decoded unpack(const Bytes& stream) {
  return decode_memory(stream.data(), stream.size());
}

Bytes bytes_of(const std::string& text);
// '0'/'1' characters, most significant first, into bytes; the length must
// be a whole number of bytes (std::invalid_argument otherwise).
Bytes bytes_from_bits(const std::string& bits);
Bytes repeat(std::uint8_t value, std::size_t count);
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
// Writes all of data to fd, as far as it goes; returns how much went.
std::size_t write_all(int fd, const Bytes& data);
Bytes read_file(const std::string& path);
void write_file(const std::string& path, const Bytes& content);
// Names in a folder, sorted, without "." and "..".
std::vector<std::string> list_dir(const std::string& path);

// Everything under a folder, subfolders included: each path relative to it
// with what it is, "file " and its bytes, "link to " and its target (not
// followed), "folder" or "other". Equal snapshots mean a run changed
// nothing there and left no temporary file behind.
using Snapshot = std::map<std::string, std::string>;
Snapshot snapshot(const std::string& folder);

struct RunResult {
  int status = -1;  // exit status, or -1 when the program did not exit normally
  int signal = 0;   // the signal that ended it, or 0
  std::string out;
  std::string err;
};

// How the child is started, beyond its arguments.
struct RunOptions {
  Bytes stdin_data;  // fed through a pipe, which is then closed
  enum class Output {
    captured_file,  // standard output is captured through an unlinked file
    captured_pipe,  // ... through a pipe (read once the input has been fed)
    path,           // standard output is stdout_path, opened for writing
    descriptor,     // standard output is stdout_descriptor of the test, shared as a
                    // shell's group, loop or ">>" shares it: same offset and mode
    closed_pipe,    // standard output is a pipe whose reader has gone (after "| head")
  } output = Output::captured_file;
  std::string stdout_path;
  int stdout_descriptor = -1;
  bool errors_to_closed_pipe = false;   // standard error is such a pipe as well
  std::vector<int> closed_descriptors;  // closed in the child just before exec
  std::vector<int> ignored_signals;     // set to SIG_IGN in the child
  long long file_size_limit = -1;       // RLIMIT_FSIZE in bytes, -1 for none
  long long address_space_limit = -1;   // RLIMIT_AS in bytes, -1 for none
  int umask = -1;                       // the child's umask, -1 for the test's
  // Called with the child's pid once its input is fed, before it is waited for.
  std::function<void(pid_t)> while_running;
};

// Runs program with argv[0] = program and the given arguments. Standard input
// is a pipe fed with stdin_data (empty: closed at once).
RunResult run_program(const std::string& program, const std::vector<std::string>& args,
                      const Bytes& stdin_data = {});
RunResult run_program(const std::string& program, const std::vector<std::string>& args,
                      const RunOptions& options);

// The permission bits of a file (what ls -l shows), or -1 if it is missing.
int mode_of(const std::string& path);

}  // namespace ordpack_test

#endif  // TEST_SUPPORT_TEST_SUPPORT_H
