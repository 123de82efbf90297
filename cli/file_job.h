// The job of a run: its two files, opened with their guards and finished,
// failing with a message, and the completion line. Needs prepare_process
// (process_guard.h) to have run first.
#ifndef CLI_FILE_JOB_H
#define CLI_FILE_JOB_H

#include <sys/types.h>

#include <cstdio>
#include <memory>

namespace ordpack {

struct TempOutput;

// The source and destination streams the program reads and writes.
struct FileJob {
  const char* source_path = nullptr;
  const char* destination_path = nullptr;
  std::FILE* source = nullptr;
  std::FILE* destination = nullptr;
  // Permission bits for a destination this run creates: the source's when
  // it is a regular file, otherwise the usual 0666 (both before the umask).
  mode_t new_file_mode = 0666;
  // Set when the destination is written through a temporary file.
  std::shared_ptr<TempOutput> replacement;
  // Where the completion line goes: standard error when the destination is
  // the very file or pipe that standard output writes to.
  std::FILE* report = stdout;
};

// Prints "Usage: <invocation name> from-file to-file" on standard output and
// ends the process with status 1 unless there are exactly two arguments.
void require_two_arguments(int argc);

// Opens the source and refuses a directory, and a name for a standard
// descriptor that was closed at start (EBADF: it is no empty file).
void open_source(FileJob& job, const char* source_path);

// Refuses a run whose standard output is the source itself (ordtrace's
// trace appended to the file it reads).
void refuse_source_as_standard_output(const FileJob& job);

// Both refuse a destination that is the source itself (under any name)
// before touching anything. Every refusal prints "<path>: <reason>" on
// standard error and ends the process with status 1.
//
// A destination that names one of the process's open descriptors
// (/dev/stdout, /dev/fd/N, /proc/self/fd/N) or the file standard output
// writes to is written through that descriptor, at its offset and in its
// append mode, and nothing removes it. A name for a standard descriptor that
// was closed at start is refused (EBADF).
//
// open_destination otherwise creates the destination or empties it in
// place, and arms its removal when it is a regular file.
void open_destination(FileJob& job, const char* destination_path);
// open_replacement otherwise leaves an existing regular destination alone
// and writes a temporary file that finish_destination puts in its place;
// devices and FIFOs are written directly.
void open_replacement(FileJob& job, const char* destination_path);

// Removes the armed file (the only thing a failed run may have left
// behind), prints "<path>: <message>" on standard error, and ends with
// status 1. The file goes first, since the message itself may fail.
[[noreturn]] void fail(const char* path, const char* message);

// fail() with the system's text for err (EIO if err is 0, since a stream can
// report an error after errno was reused).
[[noreturn]] void fail_errno(const char* path, int err);

// Flushes the destination and fails with its path if any write failed; a
// replacement is then put in place. From here on the destination is
// complete and nothing removes it.
void finish_destination(FileJob& job);

// Writes the completion line to job.report; finish_report finishes that
// stream (finish_standard_stream), keeping the destination.
void report_completion(const FileJob& job, const char* line);
void finish_report(const FileJob& job);

}  // namespace ordpack

#endif  // CLI_FILE_JOB_H
