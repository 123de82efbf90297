// Splitting a command line and running it with posix_spawn under a time
// limit.
#include "run_command.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>

extern char** environ;

namespace ordpack {

std::optional<std::vector<std::string>> split_command(const std::string& line, std::string& error) {
  std::vector<std::string> words;
  std::string word;
  bool in_word = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (c == ' ' || c == '\t' || c == '\n') {
      if (in_word) words.push_back(word);
      word.clear();
      in_word = false;
      continue;
    }
    in_word = true;
    if (c == '\\' && i + 1 < line.size()) {
      word += line[++i];
    } else if (c == '\'' || c == '"') {
      const std::size_t open = i;
      for (++i; i < line.size() && line[i] != c; ++i) {
        if (c == '"' && line[i] == '\\' && i + 1 < line.size() &&
            (line[i + 1] == '"' || line[i + 1] == '\\')) {
          ++i;
        }
        word += line[i];
      }
      if (i == line.size()) {
        error = "the quote at character " + std::to_string(open + 1) + " is not closed";
        return std::nullopt;
      }
    } else {
      word += c;
    }
  }
  if (in_word) words.push_back(word);
  if (words.empty()) {
    error = "the command is empty";
    return std::nullopt;
  }
  return words;
}

namespace {

// Whether pid has ended, without reaping it: while it is a zombie its id
// and its group's cannot be taken by another process.
bool has_ended(pid_t pid) {
  siginfo_t info{};
  return waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
         info.si_pid == pid;
}

}  // namespace

CommandEnd run_command(const std::vector<std::string>& words, unsigned timeout_seconds,
                       const std::string& output_path) {
  CommandEnd end;
  std::vector<char*> argv;
  for (const std::string& w : words) argv.push_back(const_cast<char*>(w.c_str()));
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, output_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  // A group of its own, so that a timeout ends whatever it started too.
  posix_spawnattr_setpgroup(&attributes, 0);
  // This process ignores SIGPIPE; the command gets the default.
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setflags(&attributes,
                           POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  // The wait below takes the command's end and the signals that end this
  // process as they come, so they are blocked from before it starts (the
  // command itself starts with none blocked). SIGCHLD is not to be ignored,
  // or the command would be reaped unseen.
  std::signal(SIGCHLD, SIG_DFL);
  sigset_t awaited;
  sigemptyset(&awaited);
  sigaddset(&awaited, SIGCHLD);
  for (int sig : {SIGHUP, SIGINT, SIGQUIT, SIGTERM}) {
    // One that was ignored at start (nohup) stays ignored.
    struct sigaction now {};
    if (sigaction(sig, nullptr, &now) == 0 && now.sa_handler != SIG_IGN) sigaddset(&awaited, sig);
  }
  sigset_t saved;
  sigprocmask(SIG_BLOCK, &awaited, &saved);
  pid_t pid = 0;
  const int failed = posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (failed != 0) {
    sigprocmask(SIG_SETMASK, &saved, nullptr);
    end.reason = "cannot run " + words[0] + ": " + std::strerror(failed);
    return end;
  }

  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + std::chrono::seconds(timeout_seconds);
  bool timed_out = false;
  int interrupted_by = 0;
  while (!has_ended(pid)) {
    const auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(deadline - Clock::now());
    if (left.count() <= 0) {
      timed_out = true;
      break;
    }
    const timespec wait{static_cast<time_t>(left.count() / 1000000000),
                        static_cast<long>(left.count() % 1000000000)};
    const int sig = sigtimedwait(&awaited, nullptr, &wait);
    if (sig > 0 && sig != SIGCHLD) {
      interrupted_by = sig;
      break;
    }
  }
  kill(-pid, SIGKILL);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  sigprocmask(SIG_SETMASK, &saved, nullptr);
  if (interrupted_by != 0) {
    end.how = CommandEnd::How::interrupted;
    end.status = interrupted_by;
    end.reason = std::string("interrupted by ") + strsignal(interrupted_by);
  } else if (timed_out) {
    end.how = CommandEnd::How::timed_out;
    end.reason = "took longer than " + std::to_string(timeout_seconds) + " s and was killed";
  } else if (WIFEXITED(status)) {
    end.how = CommandEnd::How::exited;
    end.status = WEXITSTATUS(status);
    end.reason = "exited with status " + std::to_string(end.status);
  } else {
    end.how = CommandEnd::How::signalled;
    end.status = WTERMSIG(status);
    end.reason =
        "was killed by signal " + std::to_string(end.status) + " (" + strsignal(end.status) + ")";
  }
  return end;
}

}  // namespace ordpack
