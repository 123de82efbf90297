// Command-line plumbing shared by ordpack and ordunpack: the usage check,
// opening the two files with their guards, and failing cleanly.
#ifndef ORDPACK_FILE_JOB_H
#define ORDPACK_FILE_JOB_H

#include <cstdio>

namespace ordpack {

struct FileJob {
  const char* source_path = nullptr;
  const char* destination_path = nullptr;
  std::FILE* source = nullptr;
  std::FILE* destination = nullptr;
  // The file this run created or emptied, so that a failure removes exactly
  // that file: only when it is regular and the name still leads straight to it.
  bool destination_is_regular = false;
  unsigned long long destination_device = 0;
  unsigned long long destination_inode = 0;
};

// Prints "Usage: <argv[0]> from-file to-file" on standard output and ends
// the process with status 1 unless there are exactly two arguments.
// fallback_name stands in for an empty argument vector.
void require_two_arguments(int argc, char** argv, const char* fallback_name);

// Opens the source, refuses a directory, refuses a destination that is the
// source itself (under any name), then creates or empties the destination.
// Every refusal prints "<path>: <reason>" on standard error and ends the
// process with status 1; the destination is not touched before the source
// has passed all checks.
void open_source(FileJob& job, const char* source_path);
void open_destination(FileJob& job, const char* destination_path);

// Prints "<path>: <message>" on standard error, removes the destination if
// this run opened it and it is a regular file, and ends with status 1.
[[noreturn]] void fail(const FileJob& job, const char* path, const char* message);

// fail() with the system's text for err (EIO if err is 0, since a stream can
// report an error after errno was reused).
[[noreturn]] void fail_errno(const FileJob& job, const char* path, int err);

// Flushes the destination and fails with its path if any write failed.
void finish_destination(const FileJob& job);

}  // namespace ordpack

#endif  // ORDPACK_FILE_JOB_H
