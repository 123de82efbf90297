// Opening, guarding and failing for the command-line programs.
#include "file_job.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace ordpack {

void require_two_arguments(int argc, char** argv, const char* fallback_name) {
  if (argc == 3) return;
  // argv[0] may be missing when a program is started with an empty vector.
  const char* name = (argc > 0 && argv[0] != nullptr) ? argv[0] : fallback_name;
  std::printf("Usage: %s from-file to-file\n", name);
  std::exit(1);
}

[[noreturn]] void fail(const FileJob& job, const char* path, const char* message) {
  std::fprintf(stderr, "%s: %s\n", path, message);
  // A symbolic link is left alone (removing it would keep the partial
  // file it points to), and so is a name that now leads elsewhere.
  struct stat named {};
  if (job.destination != nullptr && job.destination_is_regular &&
      ::lstat(job.destination_path, &named) == 0 && S_ISREG(named.st_mode) &&
      named.st_dev == job.destination_device && named.st_ino == job.destination_inode) {
    ::unlink(job.destination_path);
  }
  std::exit(1);
}

[[noreturn]] void fail_errno(const FileJob& job, const char* path, int err) {
  fail(job, path, std::strerror(err != 0 ? err : EIO));
}

void open_source(FileJob& job, const char* source_path) {
  job.source_path = source_path;
  job.source = std::fopen(source_path, "rb");
  if (job.source == nullptr) fail_errno(job, source_path, errno);
  // A directory opens for reading on Linux but every read fails; without
  // this check it would be coded as an empty file.
  struct stat info {};
  if (::fstat(::fileno(job.source), &info) == 0 && S_ISDIR(info.st_mode)) {
    fail_errno(job, source_path, EISDIR);
  }
}

void open_destination(FileJob& job, const char* destination_path) {
  job.destination_path = destination_path;
  // Opening the destination empties it, so a destination that is the source
  // (the same path, a hard link, a symbolic link) must be refused first.
  // Pipes and devices are not regular files and never count as the same.
  struct stat source_info {};
  struct stat destination_info {};
  if (::fstat(::fileno(job.source), &source_info) == 0 && S_ISREG(source_info.st_mode) &&
      ::stat(destination_path, &destination_info) == 0 && S_ISREG(destination_info.st_mode) &&
      source_info.st_dev == destination_info.st_dev &&
      source_info.st_ino == destination_info.st_ino) {
    fail(job, destination_path, "source and destination are the same file");
  }
  job.destination = std::fopen(destination_path, "wb");
  if (job.destination == nullptr) fail_errno(job, destination_path, errno);
  struct stat opened {};
  if (::fstat(::fileno(job.destination), &opened) == 0 && S_ISREG(opened.st_mode)) {
    job.destination_is_regular = true;
    job.destination_device = opened.st_dev;
    job.destination_inode = opened.st_ino;
  }
}

void finish_destination(const FileJob& job) {
  errno = 0;
  if (std::fflush(job.destination) != 0 || std::ferror(job.destination) != 0) {
    fail_errno(job, job.destination_path, errno);
  }
}

}  // namespace ordpack
