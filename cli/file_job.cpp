// The job of a run: opening its source and destination, failing, finishing
// the destination and the completion line.
#include "file_job.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "armed_removal.h"
#include "process_guard.h"
#include "same_file.h"
#include "standard_output.h"
#include "temp_output.h"

namespace ordpack {

namespace {

// 64 KiB buffers instead of the default 4 KiB: a sixteenth of the read and
// write calls. Set before any input or output, as setvbuf requires. glibc
// takes the size only with a buffer given, and a process here opens at most
// three files; the buffers are static so that they outlive every stream,
// even one still open at exit. A fourth file keeps the default.
void use_large_buffer(std::FILE* file) {
  constexpr std::size_t SIZE = std::size_t{1} << 16;
  static char buffers[3][SIZE];
  static int used = 0;
  if (used < 3) std::setvbuf(file, buffers[used++], _IOFBF, SIZE);
}

// True when info is the file or pipe that standard output writes to (and
// standard output was open at start, not our /dev/null stand-in).
bool is_standard_output(const struct stat& info) {
  struct stat out {};
  return !closed_at_start(STDOUT_FILENO) && ::fstat(STDOUT_FILENO, &out) == 0 &&
         same_file(info, out);
}

bool is_standard_output(int fd) {
  struct stat info {};
  return ::fstat(fd, &info) == 0 && is_standard_output(info);
}

// The permission bits for a new file made from this source.
mode_t mode_for(std::FILE* source) {
  struct stat info {};
  if (::fstat(::fileno(source), &info) == 0 && S_ISREG(info.st_mode)) {
    return info.st_mode & 0777;
  }
  return 0666;
}

bool is_regular_source(const FileJob& job, struct stat& info) {
  return ::fstat(::fileno(job.source), &info) == 0 && S_ISREG(info.st_mode);
}

// Refuses a destination that is the source (the same path, a hard link, a
// symbolic link), which would be emptied or replaced before it is read.
// Pipes and devices are not regular files and never count as the same.
void refuse_same_file(const FileJob& job, const char* destination_path) {
  struct stat source_info {};
  struct stat destination_info {};
  if (is_regular_source(job, source_info) && ::stat(destination_path, &destination_info) == 0 &&
      S_ISREG(destination_info.st_mode) && same_file(source_info, destination_info)) {
    fail(destination_path, "source and destination are the same file");
  }
}

void use_destination(FileJob& job, int fd) {
  job.destination = ::fdopen(fd, "wb");
  if (job.destination == nullptr) fail_errno(job.destination_path, errno);
  use_large_buffer(job.destination);
  job.report = is_standard_output(fd) ? stderr : stdout;
}

// Writes through the descriptor the destination names, or the one standard
// output already writes to, when there is one: opening such a name again
// would make a new open file description that starts at offset 0 and
// truncates, losing what the shell appended before (">>", a group, a loop);
// and a deleted or unnamed file has no name to open. A read-only descriptor
// cannot be written through, and its name is opened as any other.
bool open_through_descriptor(FileJob& job, const LinkEnd& end) {
  int fd = -1;
  if (end.descriptor >= 0) {
    if (closed_at_start(end.descriptor)) fail_errno(job.destination_path, EBADF);
    const int flags = ::fcntl(end.descriptor, F_GETFL);
    if (flags != -1 && (flags & O_ACCMODE) != O_RDONLY) fd = end.descriptor;
  } else {
    struct stat info {};
    if (::stat(job.destination_path, &info) == 0 && is_standard_output(info)) fd = STDOUT_FILENO;
  }
  if (fd < 0) return false;
  // A copy, so that the completion line and the program's own descriptor
  // stay apart from the destination stream.
  const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
  if (copy < 0) fail_errno(job.destination_path, errno);
  use_destination(job, copy);
  return true;
}

// Creates or empties the destination in place, as "wb" does, except that a
// new file gets job.new_file_mode. A regular file is armed for removal.
void open_in_place(FileJob& job) {
  const char* path = job.destination_path;
  constexpr int FLAGS = O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC;
  struct stat existing {};
  const bool may_create = ::stat(path, &existing) != 0 || S_ISREG(existing.st_mode);
  int fd;
  int err = 0;
  if (may_create) {
    // Held off until the new file is armed, so a signal cannot leave it.
    DeferredSignals deferred;
    fd = ::open(path, FLAGS, job.new_file_mode);
    err = errno;
    struct stat opened {};
    if (fd >= 0 && ::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode)) {
      arm_removal(AT_FDCWD, path, opened.st_dev, opened.st_ino);
    }
  } else {
    // A FIFO's open waits for a reader, and must stay interruptible.
    fd = ::open(path, FLAGS, job.new_file_mode);
    err = errno;
  }
  if (fd < 0) fail_errno(path, err);
  use_destination(job, fd);
}

}  // namespace

void require_two_arguments(int argc) {
  if (argc != 3) exit_with_usage(invocation_name(), "from-file to-file", 1);
}

[[noreturn]] void fail(const char* path, const char* message) {
  {
    DeferredSignals deferred;
    remove_armed_file();
  }
  std::fprintf(stderr, "%s: %s\n", path, message);
  std::exit(1);
}

[[noreturn]] void fail_errno(const char* path, int err) {
  fail(path, std::strerror(err != 0 ? err : EIO));
}

void open_source(FileJob& job, const char* source_path) {
  job.source_path = source_path;
  // /dev/stdin with standard input closed would read the /dev/null stand-in
  // and code an empty file that was never there.
  LinkEnd end;
  if (resolve_links(source_path, end) == 0 && closed_at_start(end.descriptor)) {
    fail_errno(source_path, EBADF);
  }
  job.source = std::fopen(source_path, "rb");
  if (job.source == nullptr) fail_errno(source_path, errno);
  use_large_buffer(job.source);
  // A directory opens for reading on Linux but every read fails; without
  // this check it would be coded as an empty file.
  struct stat info {};
  if (::fstat(::fileno(job.source), &info) == 0 && S_ISDIR(info.st_mode)) {
    fail_errno(source_path, EISDIR);
  }
  job.new_file_mode = mode_for(job.source);
}

void refuse_source_as_standard_output(const FileJob& job) {
  struct stat source_info {};
  if (is_regular_source(job, source_info) && is_standard_output(source_info)) {
    fail("standard output", "source and destination are the same file");
  }
}

void open_destination(FileJob& job, const char* destination_path) {
  job.destination_path = destination_path;
  refuse_same_file(job, destination_path);
  LinkEnd end;
  // Links that cannot be followed are left to open() to report.
  if (resolve_links(destination_path, end) == 0 && open_through_descriptor(job, end)) return;
  open_in_place(job);
}

void open_replacement(FileJob& job, const char* destination_path) {
  job.destination_path = destination_path;
  refuse_same_file(job, destination_path);
  LinkEnd end;
  if (const int err = resolve_links(destination_path, end)) fail_errno(destination_path, err);
  if (open_through_descriptor(job, end)) return;
  struct stat existing {};
  if (::stat(destination_path, &existing) != 0) {
    if (errno != ENOENT) fail_errno(destination_path, errno);
  } else if (!S_ISREG(existing.st_mode) || end.descriptor >= 0) {
    // Devices and FIFOs; and a read-only descriptor's file, which its name
    // reaches but which no rename could replace.
    open_in_place(job);
    return;
  }
  auto replacement = std::make_shared<TempOutput>();
  if (const int err = temp_output_open(*replacement, end.path, job.new_file_mode)) {
    fail_errno(destination_path, err);
  }
  use_large_buffer(replacement->file);
  job.destination = replacement->file;
  job.replacement = std::move(replacement);
}

void finish_destination(FileJob& job) {
  if (job.replacement) {
    if (const int err = temp_output_commit(*job.replacement)) {
      fail_errno(job.destination_path, err);
    }
    job.destination = nullptr;
    job.replacement.reset();
    return;
  }
  errno = 0;
  if (std::fflush(job.destination) != 0 || std::ferror(job.destination) != 0) {
    fail_errno(job.destination_path, errno);
  }
  disarm_removal();
}

void report_completion(const FileJob& job, const char* line) {
  std::fputs(line, job.report);
}

void finish_report(const FileJob& job) {
  finish_standard_stream(job.report);
}

}  // namespace ordpack
