// Opening, guarding, replacing and failing for the command-line programs.
#include "file_job.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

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

const int CLEANUP_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP, SIGXFSZ};

// The armed file. Written only while the cleanup signals are blocked (or
// before any handler is installed), so a handler never sees it half set.
const char* armed_path = nullptr;
dev_t armed_device = 0;
ino_t armed_inode = 0;
volatile sig_atomic_t armed = 0;

bool standard_output_closed = false;
const char* program_name = "";

// Async-signal-safe: lstat and unlink only.
void remove_armed_file() {
  if (armed == 0) return;
  armed = 0;
  // A name that now leads elsewhere, or to a symbolic link (removing it
  // would keep the partial file it points to), is left alone.
  struct stat named {};
  if (::lstat(armed_path, &named) == 0 && S_ISREG(named.st_mode) && named.st_dev == armed_device &&
      named.st_ino == armed_inode) {
    ::unlink(armed_path);
  }
}

extern "C" void on_cleanup_signal(int sig) {
  remove_armed_file();
  // End the way the signal would have ended the process without us, so the
  // caller (a shell, make) sees the signal and not an exit status.
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  ::sigaction(sig, &dfl, nullptr);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, sig);
  ::sigprocmask(SIG_UNBLOCK, &only, nullptr);
  ::raise(sig);
  _exit(128 + sig);  // not reached: the default action of each of them ends the process
}

void cleanup_signal_set(sigset_t& set) {
  sigemptyset(&set);
  for (int sig : CLEANUP_SIGNALS) sigaddset(&set, sig);
}

bool same_file(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// True when fd is the file or pipe that standard output writes to (and
// standard output was open at start, not our /dev/null stand-in).
bool is_standard_output(const struct stat& info) {
  struct stat out {};
  return !standard_output_closed && ::fstat(STDOUT_FILENO, &out) == 0 && same_file(info, out);
}

bool is_standard_output(int fd) {
  struct stat info {};
  return ::fstat(fd, &info) == 0 && is_standard_output(info);
}

std::string folder_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// Six characters for a temporary name; O_EXCL, not these, keeps names apart.
void random_suffix(char* out) {
  static const char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  static unsigned long long state = 0;
  if (state == 0) {
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    state = (static_cast<unsigned long long>(now.tv_nsec) << 20) ^
            static_cast<unsigned long long>(now.tv_sec) ^
            (static_cast<unsigned long long>(::getpid()) << 40) ^ 0x9E3779B97F4A7C15ull;
  }
  for (int i = 0; i < 6; ++i) {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    out[i] = digits[(state >> 33) % (sizeof digits - 1)];
  }
}

// The permission bits for a new file made from this source.
mode_t mode_for(std::FILE* source) {
  struct stat info {};
  if (::fstat(::fileno(source), &info) == 0 && S_ISREG(info.st_mode)) {
    return info.st_mode & 0777;
  }
  return 0666;
}

// Refuses a destination that is the source (the same path, a hard link, a
// symbolic link), which would be emptied or replaced before it is read.
// Pipes and devices are not regular files and never count as the same.
void refuse_same_file(const FileJob& job, const char* destination_path) {
  struct stat source_info {};
  struct stat destination_info {};
  if (::fstat(::fileno(job.source), &source_info) == 0 && S_ISREG(source_info.st_mode) &&
      ::stat(destination_path, &destination_info) == 0 && S_ISREG(destination_info.st_mode) &&
      same_file(source_info, destination_info)) {
    fail(destination_path, "source and destination are the same file");
  }
}

// Creates or empties the destination in place, as "wb" does, except that a
// new file gets job.new_file_mode. A regular file is armed for removal.
void open_in_place(FileJob& job, const char* destination_path) {
  constexpr int FLAGS = O_WRONLY | O_CREAT | O_TRUNC;
  struct stat existing {};
  const bool may_create = ::stat(destination_path, &existing) != 0 || S_ISREG(existing.st_mode);
  int fd;
  int err = 0;
  if (may_create) {
    // Held off until the new file is armed, so a signal cannot leave it.
    DeferredSignals deferred;
    fd = ::open(destination_path, FLAGS, job.new_file_mode);
    err = errno;
    struct stat opened {};
    if (fd >= 0 && ::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode)) {
      arm_removal(destination_path, opened.st_dev, opened.st_ino);
    }
  } else {
    // A FIFO's open waits for a reader, and must stay interruptible.
    fd = ::open(destination_path, FLAGS, job.new_file_mode);
    err = errno;
  }
  if (fd < 0) fail_errno(destination_path, err);
  job.destination = ::fdopen(fd, "wb");
  if (job.destination == nullptr) fail_errno(destination_path, errno);
  use_large_buffer(job.destination);
  job.report = is_standard_output(fd) ? stderr : stdout;
}

}  // namespace

void guard_standard_descriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free descriptor is fd itself, since those below are open.
    if (::open("/dev/null", O_RDWR) != fd) _exit(1);  // no /dev/null: nowhere safe to go
    if (fd == STDOUT_FILENO) standard_output_closed = true;
  }
}

void install_signal_cleanup() {
  struct sigaction action {};
  action.sa_handler = on_cleanup_signal;
  cleanup_signal_set(action.sa_mask);  // one handler at a time
  for (int sig : CLEANUP_SIGNALS) {
    struct sigaction old {};
    if (::sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    ::sigaction(sig, &action, nullptr);
  }
}

DeferredSignals::DeferredSignals() {
  sigset_t set;
  cleanup_signal_set(set);
  ::sigprocmask(SIG_BLOCK, &set, &saved_);
}

DeferredSignals::~DeferredSignals() {
  ::sigprocmask(SIG_SETMASK, &saved_, nullptr);
}

void arm_removal(const char* path, dev_t device, ino_t inode) {
  DeferredSignals deferred;
  armed_path = path;
  armed_device = device;
  armed_inode = inode;
  armed = 1;
}

void disarm_removal() {
  armed = 0;
}

int resolve_links(const char* path, std::string& resolved) {
  std::string name = path;
  for (int links = 0;; ++links) {
    struct stat info {};
    if (::lstat(name.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) break;
    if (links == 40) return ELOOP;
    // st_size is the link's length, but 0 for some kernel links: grow as needed.
    std::vector<char> text(static_cast<std::size_t>(info.st_size) + 64);
    ssize_t n;
    while ((n = ::readlink(name.c_str(), text.data(), text.size())) ==
           static_cast<ssize_t>(text.size())) {
      text.resize(text.size() * 2);
    }
    if (n < 0) return errno;
    const std::string target(text.data(), static_cast<std::size_t>(n));
    // A relative link is relative to the folder that holds the link.
    name = target[0] == '/' || name.find('/') == std::string::npos ? target
                                                                   : folder_of(name) + "/" + target;
  }
  resolved = name;
  return 0;
}

int temp_output_open(TempOutput& out, const char* destination, mode_t mode) {
  if (const int err = resolve_links(destination, out.target)) return err;
  const std::size_t slash = out.target.rfind('/');
  std::string name = slash == std::string::npos ? out.target : out.target.substr(slash + 1);
  if (name.empty()) return EISDIR;
  // '.', the name, '.', six characters: keep within one name's length limit.
  if (name.size() > NAME_MAX - 8) name.resize(NAME_MAX - 8);
  const std::string prefix = folder_of(out.target) + "/." + name + ".";

  for (int attempt = 0; attempt < 100; ++attempt) {
    char suffix[7] = {};
    random_suffix(suffix);
    out.path = prefix + suffix;
    DeferredSignals deferred;
    // O_EXCL: never an existing file, and never through a planted link.
    const int fd = ::open(out.path.c_str(), O_WRONLY | O_CREAT | O_EXCL, mode);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return errno;
    }
    struct stat info {};
    ::fstat(fd, &info);
    arm_removal(out.path.c_str(), info.st_dev, info.st_ino);
    out.file = ::fdopen(fd, "wb");
    if (out.file == nullptr) {
      const int err = errno;
      remove_armed_file();
      ::close(fd);
      return err;
    }
    use_large_buffer(out.file);
    return 0;
  }
  return EEXIST;
}

int temp_output_commit(TempOutput& out) {
  errno = 0;
  const bool written = std::fflush(out.file) == 0 && std::ferror(out.file) == 0;
  int err = errno;
  // fclose reports what the last write-back found (NFS, quota).
  if (std::fclose(out.file) != 0 && written) err = errno;
  out.file = nullptr;
  DeferredSignals deferred;
  if (written && err == 0 && ::rename(out.path.c_str(), out.target.c_str()) == 0) {
    disarm_removal();
    return 0;
  }
  if (err == 0) err = errno != 0 ? errno : EIO;
  remove_armed_file();
  return err;
}

void require_two_arguments(int argc) {
  if (argc == 3) return;
  std::printf("Usage: %s from-file to-file\n", program_name);
  std::exit(1);
}

const char* invocation_name() {
  return program_name;
}

void prepare_process(int argc, char** argv, const char* fallback_name) {
  guard_standard_descriptors();
  // argv[0] may be missing when a program is started with an empty vector.
  program_name = (argc > 0 && argv[0] != nullptr) ? argv[0] : fallback_name;
  // The few allocations after the coder object (path names) end the run
  // cleanly too, instead of throwing where nothing could catch it.
  std::set_new_handler(out_of_memory);
  install_signal_cleanup();
}

[[noreturn]] void out_of_memory() {
  fail(program_name, "out of memory");
}

[[noreturn]] void fail(const char* path, const char* message) {
  std::fprintf(stderr, "%s: %s\n", path, message);
  {
    DeferredSignals deferred;
    remove_armed_file();
  }
  std::exit(1);
}

[[noreturn]] void fail_errno(const char* path, int err) {
  fail(path, std::strerror(err != 0 ? err : EIO));
}

void open_source(FileJob& job, const char* source_path) {
  job.source_path = source_path;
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

void open_destination(FileJob& job, const char* destination_path) {
  job.destination_path = destination_path;
  refuse_same_file(job, destination_path);
  open_in_place(job, destination_path);
}

void open_replacement(FileJob& job, const char* destination_path) {
  job.destination_path = destination_path;
  refuse_same_file(job, destination_path);
  struct stat existing {};
  if (::stat(destination_path, &existing) != 0) {
    if (errno != ENOENT) fail_errno(destination_path, errno);
  } else if (!S_ISREG(existing.st_mode) || is_standard_output(existing)) {
    open_in_place(job, destination_path);
    return;
  }
  if (const int err = temp_output_open(job.replacement, destination_path, job.new_file_mode)) {
    fail_errno(destination_path, err);
  }
  job.replacing = true;
  job.destination = job.replacement.file;
}

void finish_destination(FileJob& job) {
  if (job.replacing) {
    if (const int err = temp_output_commit(job.replacement)) {
      fail_errno(job.destination_path, err);
    }
    job.destination = nullptr;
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
  errno = 0;
  const bool lost = job.report == stdout && standard_output_closed;
  if (std::fflush(job.report) != 0 || std::ferror(job.report) != 0 || lost) {
    const int err = lost ? EBADF : (errno != 0 ? errno : EIO);
    std::fprintf(stderr, "%s: %s\n", job.report == stdout ? "standard output" : "standard error",
                 std::strerror(err));
    std::exit(1);
  }
}

}  // namespace ordpack
