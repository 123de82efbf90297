// Finishing the standard streams and printing the usage line.
#include "standard_output.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "armed_removal.h"
#include "file_job.h"

namespace ordpack {

void print_usage(const char* name, const char* operands, std::FILE* stream) {
  std::fprintf(stream, "Usage: %s %s\n", name, operands);
}

[[noreturn]] void exit_with_usage(const char* name, const char* operands, int status) {
  print_usage(name, operands);
  finish_standard_stream(stdout);
  std::exit(status);
}

void finish_standard_stream(std::FILE* stream) {
  errno = 0;
  // What went to a standard output that was closed at start went to the
  // /dev/null stand-in: written as far as the stream knows, but lost.
  const bool lost = stream == stdout && closed_at_start(STDOUT_FILENO);
  if (std::fflush(stream) != 0 || std::ferror(stream) != 0 || lost) {
    const int err = lost ? EBADF : (errno != 0 ? errno : EIO);
    fail(stream == stdout ? "standard output" : "standard error", std::strerror(err));
  }
}

}  // namespace ordpack
