// Helpers shared by the tests.
#include "test_support.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <csignal>

#include <ftw.h>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>

namespace ordpack_test {

// Builds and prints byte buffers, keeps scratch folders, reads and compares what is on disk, and
// runs programs as child processes whose output and way of ending come back in a RunResult.
// Snapshots rest on list_dir and read_file, and the run_program that takes plain input bytes
// forwards to the one that takes RunOptions. That one sets up files and pipes, forks, feeds the
// input, calls the hook, drains the output pipe if there is one, waits, and only then reads the
// captured files.
Bytes bytes_of(const std::string& text) {
  return Bytes(text.begin(), text.end());
}

Bytes bytes_from_bits(const std::string& bits) {
  if (bits.size() % 8 != 0) throw std::invalid_argument("not a whole number of bytes: " + bits);
  Bytes bytes(bits.size() / 8, 0);
  for (std::size_t i = 0; i < bits.size(); ++i) {
    // Character i sets bit 7 - i % 8 of byte i / 8: for i = 10 that is byte 1 with mask 0x20. A
    // character other than '1' leaves its bit zero.
    if (bits[i] == '1') bytes[i / 8] |= static_cast<std::uint8_t>(0x80 >> (i % 8));
  }
  return bytes;
}

Bytes repeat(std::uint8_t value, std::size_t count) {
  return Bytes(count, value);
}

std::string hex(const Bytes& bytes) {
  static const char digits[] = "0123456789ABCDEF";
  std::string text;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i != 0) text += ' ';
    // High half first, so 0xB1 becomes "B1".
    text += digits[bytes[i] >> 4];
    text += digits[bytes[i] & 15];
  }
  return text;
}

TempDir::TempDir() {
  const char* base = std::getenv("TMPDIR");
  // An empty TMPDIR counts as unset; otherwise the folder would land in the root.
  std::string pattern =
      std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/ordpack-test-XXXXXX";
  // mkdtemp overwrites the X's in place, so it needs a writable buffer that ends in a zero byte.
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (mkdtemp(buffer.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = buffer.data();
}

TempDir::~TempDir() {
  // FTW_DEPTH visits the content before its folder, because remove fails on a folder that is not
  // empty. FTW_PHYS keeps the walk from following links, so a link is removed and its target is
  // left alone.
  nftw(
      path_.c_str(),
      [](const char* p, const struct stat*, int, struct FTW*) { return ::remove(p); }, 16,
      FTW_DEPTH | FTW_PHYS);
}

std::size_t write_all(int fd, const Bytes& data) {
  std::size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    // A short write just goes round again; an error ends the loop, and the caller sees it as a
    // result below data.size().
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  return done;
}

bool exists(const std::string& path) {
  struct stat info {};
  // lstat looks at the link itself, so a dangling link still exists here.
  return ::lstat(path.c_str(), &info) == 0;
}

Bytes read_file(const std::string& path) {
  Bytes content;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) throw std::runtime_error("cannot read " + path);
  // An int, so that the byte 0xFF stays distinct from EOF.
  int c;
  while ((c = std::getc(f)) != EOF) content.push_back(static_cast<std::uint8_t>(c));
  std::fclose(f);
  return content;
}

void write_file(const std::string& path, const Bytes& content) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) throw std::runtime_error("cannot write " + path);
  if (!content.empty()) std::fwrite(content.data(), 1, content.size(), f);
  std::fclose(f);
}

std::vector<std::string> list_dir(const std::string& path) {
  std::vector<std::string> names;
  DIR* dir = ::opendir(path.c_str());
  // A folder that cannot be opened looks the same as an empty one.
  if (dir == nullptr) return names;
  while (const dirent* entry = ::readdir(dir)) {
    if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
      names.emplace_back(entry->d_name);
    }
  }
  ::closedir(dir);
  // readdir promises no order, and callers compare these lists.
  std::sort(names.begin(), names.end());
  return names;
}

namespace {

// prefix is the path from the top folder, empty or ending in "/": file "b" in subfolder "a" gets
// the key "a/b". Since lstat reports links as links, the recursion never enters a linked folder
// and cannot go round in a cycle.
void add_to_snapshot(const std::string& folder, const std::string& prefix, Snapshot& content) {
  for (const std::string& name : list_dir(folder)) {
    const std::string path = folder + "/" + name;
    struct stat info {};
    ::lstat(path.c_str(), &info);
    if (S_ISLNK(info.st_mode)) {
      char target[4096];
      // readlink adds no terminator, so n alone gives the length.
      const ssize_t n = ::readlink(path.c_str(), target, sizeof target);
      content[prefix + name] =
          "link to " + std::string(target, n > 0 ? static_cast<std::size_t>(n) : 0);
    } else if (S_ISREG(info.st_mode)) {
      const Bytes bytes = read_file(path);
      content[prefix + name] = "file " + std::string(bytes.begin(), bytes.end());
    } else if (S_ISDIR(info.st_mode)) {
      content[prefix + name] = "folder";
      add_to_snapshot(path, prefix + name + "/", content);
    } else {
      content[prefix + name] = "other";
    }
  }
}

}  // namespace

Snapshot snapshot(const std::string& folder) {
  Snapshot content;
  add_to_snapshot(folder, "", content);
  return content;
}

namespace {

// The child's descriptor shares its file offset with this one, so after a run the offset stands
// where the child stopped writing, and reading has to start with a rewind.
std::string slurp_fd(int fd) {
  std::string text;
  char buffer[4096];
  ::lseek(fd, 0, SEEK_SET);
  ssize_t n;
  while ((n = ::read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, buffer + n);
  return text;
}

}  // namespace

int mode_of(const std::string& path) {
  struct stat info {};
  // Unlike exists, this follows links. The mask keeps the setuid, setgid and sticky bits along
  // with the nine permission bits.
  return ::stat(path.c_str(), &info) == 0 ? static_cast<int>(info.st_mode & 07777) : -1;
}

RunResult run_program(const std::string& program, const std::vector<std::string>& args,
                      const Bytes& stdin_data) {
  RunOptions options;
  options.stdin_data = stdin_data;
  return run_program(program, args, options);
}

RunResult run_program(const std::string& program, const std::vector<std::string>& args,
                      const RunOptions& options) {
  using Output = RunOptions::Output;
  // A child that stops reading early must not take the test process down.
  std::signal(SIGPIPE, SIG_IGN);
  // Output goes to unlinked temporary files, so a chatty child never blocks
  // on a full pipe while the parent is still feeding its input.
  std::FILE* out_file = std::tmpfile();
  std::FILE* err_file = std::tmpfile();
  int input[2];
  // -1 marks a pipe that was not made; the closing code below tests for it.
  int out_pipe[2] = {-1, -1};
  int broken_pipe[2] = {-1, -1};
  const bool wants_out_pipe = options.output == Output::captured_pipe;
  const bool wants_broken_pipe =
      options.output == Output::closed_pipe || options.errors_to_closed_pipe;
  if (out_file == nullptr || err_file == nullptr || ::pipe(input) != 0 ||
      (wants_out_pipe && ::pipe(out_pipe) != 0) ||
      (wants_broken_pipe && ::pipe(broken_pipe) != 0)) {
    throw std::runtime_error("cannot set up a child process");
  }
  // Nobody reads this pipe: every write to it fails with EPIPE (or SIGPIPE).
  if (broken_pipe[0] >= 0) ::close(broken_pipe[0]);
  std::vector<std::string> argv_strings{program};
  argv_strings.insert(argv_strings.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // These pointers lead into argv_strings, which must not change or go away before execv.
  for (auto& s : argv_strings) argv.push_back(s.data());
  argv.push_back(nullptr);

  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(input[0], 0);
    switch (options.output) {
      case Output::captured_file:
        ::dup2(::fileno(out_file), 1);
        break;
      case Output::captured_pipe:
        ::dup2(out_pipe[1], 1);
        break;
      case Output::path: {
        // This happens before the child's umask is set below, so a new file gets its mode under
        // the test's umask, not options.umask.
        const int fd = ::open(options.stdout_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // _exit skips the exit handlers and stdio buffers copied from the test process.
        if (fd < 0) _exit(126);
        ::dup2(fd, 1);
        ::close(fd);
        break;
      }
      case Output::descriptor:
        ::dup2(options.stdout_descriptor, 1);
        break;
      case Output::closed_pipe:
        ::dup2(broken_pipe[1], 1);
        break;
    }
    ::dup2(options.errors_to_closed_pipe ? broken_pipe[1] : ::fileno(err_file), 2);
    // The originals go once the copies are in place. Above all the child must drop its write end
    // of the input pipe, or its standard input would never reach its end.
    if (broken_pipe[1] >= 0) ::close(broken_pipe[1]);
    ::close(input[0]);
    ::close(input[1]);
    if (out_pipe[0] >= 0) ::close(out_pipe[0]);
    if (out_pipe[1] >= 0) ::close(out_pipe[1]);
    ::close(::fileno(out_file));
    ::close(::fileno(err_file));
    for (int sig : options.ignored_signals) std::signal(sig, SIG_IGN);
    // An ignored signal stays ignored across exec, so the parent's setting for SIGPIPE has to be
    // undone here.
    std::signal(SIGPIPE, SIG_DFL);
    const rlimit no_core{0, 0};  // a signal test must not leave core files
    ::setrlimit(RLIMIT_CORE, &no_core);
    if (options.file_size_limit >= 0) {
      const rlimit limit{static_cast<rlim_t>(options.file_size_limit),
                         static_cast<rlim_t>(options.file_size_limit)};
      ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    if (options.address_space_limit >= 0) {
      const rlimit limit{static_cast<rlim_t>(options.address_space_limit),
                         static_cast<rlim_t>(options.address_space_limit)};
      ::setrlimit(RLIMIT_AS, &limit);
    }
    if (options.umask >= 0) ::umask(static_cast<mode_t>(options.umask));
    // Last before exec, so that a listed 0, 1 or 2 closes the stream just set up by dup2.
    for (int fd : options.closed_descriptors) ::close(fd);
    ::execv(program.c_str(), argv.data());
    // Reached only if execv fails; the test then sees status 127.
    _exit(127);
  }
  ::close(input[0]);
  // While the parent held this write end, the read loop below would never see the end of the
  // output.
  if (out_pipe[1] >= 0) ::close(out_pipe[1]);
  if (broken_pipe[1] >= 0) ::close(broken_pipe[1]);
  std::size_t written = 0;
  const Bytes& stdin_data = options.stdin_data;
  while (written < stdin_data.size()) {
    const ssize_t n = ::write(input[1], stdin_data.data() + written, stdin_data.size() - written);
    if (n <= 0) break;  // the child stopped reading
    written += static_cast<std::size_t>(n);
  }
  ::close(input[1]);
  if (options.while_running) options.while_running(pid);

  RunResult result;
  if (out_pipe[0] >= 0) {
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(out_pipe[0], buffer, sizeof buffer)) > 0)
      result.out.append(buffer, buffer + n);
    ::close(out_pipe[0]);
  }
  int wstatus = 0;
  ::waitpid(pid, &wstatus, 0);

  // A normal exit with 3 gives status 3 and signal 0; death by SIGKILL gives status -1 and signal
  // 9.
  result.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
  result.signal = WIFSIGNALED(wstatus) ? WTERMSIG(wstatus) : 0;
  // Read after waitpid, when the child has finished writing. With path, descriptor or closed_pipe,
  // out stays empty.
  if (options.output == Output::captured_file) result.out = slurp_fd(::fileno(out_file));
  result.err = slurp_fd(::fileno(err_file));
  std::fclose(out_file);
  std::fclose(err_file);
  return result;
}

}  // namespace ordpack_test
