// Running someone's coder: a command line split into words as a shell
// would split it, but run without one, under a time limit.
#ifndef ORDTRACE_RUN_COMMAND_H
#define ORDTRACE_RUN_COMMAND_H

#include <optional>
#include <string>
#include <vector>

namespace ordpack {

// The words of a command line: blanks separate them; '...' keeps
// everything inside as it is, "..." everything but \" and \\, and a
// backslash outside quotes keeps the next character. nullopt, with the
// reason in error, for an unclosed quote or no words at all.
std::optional<std::vector<std::string>> split_command(const std::string& line, std::string& error);

struct CommandEnd {
  // interrupted: this process was sent a signal that ends it (SIGHUP,
  // SIGINT, SIGQUIT, SIGTERM) while the command ran; the command is killed
  // and the caller is to end by that signal once it has cleaned up.
  enum class How { exited, signalled, timed_out, interrupted, not_started };
  How how = How::not_started;
  int status = 0;      // the exit status, or the signal that ended it or us
  std::string reason;  // why it did not start, or how it ended, for a person
};

// Runs words[0] (found on PATH) with the words as its arguments, standard
// input from /dev/null and standard output and error into output_path, in
// a process group of its own. Past timeout_seconds, or when this process is
// interrupted, the whole group is killed; so is whatever the command left
// running once it exits.
CommandEnd run_command(const std::vector<std::string>& words, unsigned timeout_seconds,
                       const std::string& output_path);

}  // namespace ordpack

#endif  // ORDTRACE_RUN_COMMAND_H
