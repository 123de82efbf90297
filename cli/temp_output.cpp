// The temporary output: link resolution, a new file beside the destination,
// and the rename that puts it in place.
#include "temp_output.h"

#include <fcntl.h>
#include <limits.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "armed_removal.h"
#include "same_file.h"

namespace ordpack {

namespace {

std::string folder_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// True when folder is this process's descriptor folder. /proc/self/fd and
// /dev/fd lead to /proc/<pid>/fd; /proc/thread-self/fd is another folder
// showing the same descriptors.
bool is_own_descriptor_folder(const std::string& folder) {
  struct stat info {};
  if (::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return false;
  for (const char* own : {"/proc/self/fd", "/proc/thread-self/fd"}) {
    struct stat own_info {};
    if (::stat(own, &own_info) == 0 && same_file(info, own_info)) return true;
  }
  return false;
}

// The descriptor an entry of the descriptor folder names, or -1.
int descriptor_of(const std::string& entry) {
  const std::string digits = entry.substr(entry.rfind('/') + 1);
  if (digits.empty() || digits.size() > 9) return -1;
  int fd = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return -1;
    fd = fd * 10 + (c - '0');
  }
  return fd;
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

// True when the folder is append-only (chattr +a): a file can be created in
// it, but neither renamed nor removed, so a temporary file could neither be
// put in place nor cleaned up. Unknown (no read permission on the folder, a
// file system without the flags) counts as not.
bool is_append_only(int folder) {
  const int fd = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  int flags = 0;  // the kernel reads and writes an int, whatever the macro says
  const bool append_only = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 && (flags & FS_APPEND_FL) != 0;
  ::close(fd);
  return append_only;
}

void close_folder(TempOutput& out) {
  if (out.folder >= 0) ::close(out.folder);
  out.folder = -1;
}

}  // namespace

int resolve_links(const char* path, LinkEnd& end) {
  std::string name = path;
  end.descriptor = -1;
  for (int links = 0;; ++links) {
    struct stat info {};
    if (::lstat(name.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) break;
    if (is_own_descriptor_folder(folder_of(name))) {
      end.descriptor = descriptor_of(name);
      if (end.descriptor >= 0) break;
    }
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
  end.path = name;
  return 0;
}

int temp_output_open(TempOutput& out, const std::string& target, mode_t mode) {
  // An empty name is no file, as open() reports it for every program.
  if (target.empty()) return ENOENT;
  out.target = target;
  const std::size_t slash = target.rfind('/');
  out.name = slash == std::string::npos ? target : target.substr(slash + 1);
  if (out.name.empty()) return EISDIR;
  // O_PATH: the folder needs only to be searchable, as for creating a file
  // in it by its full name.
  out.folder = ::open(folder_of(target).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (out.folder < 0) return errno;

  // The rename would replace a file the user may not write; refuse it the
  // way every other way of writing to it is refused.
  struct stat existing {};
  int refused = 0;
  if (is_append_only(out.folder)) {
    refused = EPERM;  // what the rename would fail with, after the file was written
  } else if (::fstatat(out.folder, out.name.c_str(), &existing, 0) == 0 &&
             S_ISREG(existing.st_mode) &&
             ::faccessat(out.folder, out.name.c_str(), W_OK, AT_EACCESS) != 0) {
    refused = errno;
  }
  if (refused != 0) {
    close_folder(out);
    return refused;
  }

  // '.', the name, '.', six characters: keep within one name's length limit.
  std::string stem = out.name;
  if (stem.size() > NAME_MAX - 8) stem.resize(NAME_MAX - 8);
  const std::string prefix = "." + stem + ".";
  for (int attempt = 0; attempt < 100; ++attempt) {
    char suffix[7] = {};
    random_suffix(suffix);
    out.temp_name = prefix + suffix;
    DeferredSignals deferred;
    // O_EXCL: never an existing file, and never through a planted link.
    const int fd =
        ::openat(out.folder, out.temp_name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      const int err = errno;
      close_folder(out);
      return err;
    }
    struct stat info {};
    ::fstat(fd, &info);
    arm_removal(out.folder, out.temp_name.c_str(), info.st_dev, info.st_ino);
    out.file = ::fdopen(fd, "wb");
    if (out.file == nullptr) {
      const int err = errno;
      remove_armed_file();
      ::close(fd);
      close_folder(out);
      return err;
    }
    return 0;
  }
  close_folder(out);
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
  if (written && err == 0 &&
      ::renameat(out.folder, out.temp_name.c_str(), out.folder, out.name.c_str()) == 0) {
    disarm_removal();
    close_folder(out);
    return 0;
  }
  if (err == 0) err = errno != 0 ? errno : EIO;
  remove_armed_file();
  close_folder(out);
  return err;
}

}  // namespace ordpack
