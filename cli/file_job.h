// Command-line plumbing shared by ordpack and ordunpack: the usage check,
// standard descriptors, opening the two files with their guards, writing a
// result through a temporary file, removing what a failed or interrupted run
// created, and the completion line.
#ifndef ORDPACK_FILE_JOB_H
#define ORDPACK_FILE_JOB_H

#include <signal.h>
#include <sys/types.h>

#include <cstdio>
#include <string>

namespace ordpack {

// ---- Process set-up, first thing in main ----

// All of the set-up below, and an allocation failure anywhere later ends
// the run as out_of_memory does. It also records the name the program was
// invoked by: argv[0], or fallback_name for an empty argument vector.
void prepare_process(int argc, char** argv, const char* fallback_name);

// The name recorded by prepare_process, for usage and out-of-memory lines.
const char* invocation_name();

// Removes the armed file and ends the process with status 1 after
// "<program name>: out of memory" on standard error.
[[noreturn]] void out_of_memory();

// Opens /dev/null on any of descriptors 0 to 2 that is closed, so that no
// file of the run lands on one of them. Remembers whether standard output
// was closed: a completion line for it then counts as not written.
void guard_standard_descriptors();

// On SIGINT, SIGTERM, SIGHUP and SIGXFSZ: remove the armed file (below),
// then end by the same signal with its default action. A signal that was
// ignored when the program started stays ignored.
void install_signal_cleanup();

// ---- The one file a failure or signal removes ----

// From arm_removal until disarm_removal, a failure (fail below) or one of
// the signals above removes path, but only while that name still leads
// straight to the regular file (device, inode) that was armed. path must
// stay valid while armed. Only one file is armed at a time.
void arm_removal(const char* path, dev_t device, ino_t inode);
void disarm_removal();

// Blocks the cleanup signals for its lifetime, so that creating a file and
// arming its removal happen as one step for a signal handler.
class DeferredSignals {
 public:
  DeferredSignals();
  ~DeferredSignals();
  DeferredSignals(const DeferredSignals&) = delete;
  DeferredSignals& operator=(const DeferredSignals&) = delete;

 private:
  sigset_t saved_;
};

// ---- Writing a whole file, then putting it in place ----

// A new file beside the file it will become. Nothing at target changes
// until temp_output_commit renames the finished file over it, so a failure
// or a signal before then leaves target exactly as it was.
//
// Use: prepare_process() at start (it installs the signal cleanup), then
// temp_output_open, write to out.file, temp_output_commit. Ending the
// process through fail() or out_of_memory() before the commit removes the
// temporary file as well.
struct TempOutput {
  std::string target;  // the name the finished file gets (symbolic links followed)
  std::string path;    // the temporary file: ".<name>.XXXXXX" in target's folder
  std::FILE* file = nullptr;
};

// Follows symbolic links from path to the name they finally lead to, which
// may not exist yet (a dangling link). Returns 0 or an errno value (ELOOP
// after 40 links).
int resolve_links(const char* path, std::string& resolved);

// Resolves destination and creates the temporary file exclusively with the
// permission bits mode (further limited by the umask, as for any new file),
// open for writing in out.file, and arms its removal. Returns 0 or an errno
// value; nothing is left behind on failure.
int temp_output_open(TempOutput& out, const char* destination, mode_t mode);

// Flushes and closes the file, checking both, then renames it over target
// and disarms. On any failure the temporary file is removed, target is
// untouched, and the errno value is returned.
int temp_output_commit(TempOutput& out);

// ---- The two files of a run ----

struct FileJob {
  const char* source_path = nullptr;
  const char* destination_path = nullptr;
  std::FILE* source = nullptr;
  std::FILE* destination = nullptr;
  // Permission bits for a destination this run creates: the source's when
  // it is a regular file, otherwise the usual 0666 (both before the umask).
  mode_t new_file_mode = 0666;
  // Set when the destination is written through a temporary file.
  bool replacing = false;
  TempOutput replacement;
  // Where the completion line goes: standard error when the destination is
  // the very file or pipe that standard output writes to.
  std::FILE* report = stdout;
};

// Prints "Usage: <invocation name> from-file to-file" on standard output and
// ends the process with status 1 unless there are exactly two arguments.
void require_two_arguments(int argc);

// Opens the source and refuses a directory.
void open_source(FileJob& job, const char* source_path);

// Both refuse a destination that is the source itself (under any name)
// before touching anything. Every refusal prints "<path>: <reason>" on
// standard error and ends the process with status 1.
//
// open_destination creates the destination or empties it in place, and
// arms its removal when it is a regular file.
void open_destination(FileJob& job, const char* destination_path);
// open_replacement leaves an existing regular destination alone and writes
// a temporary file that finish_destination puts in its place. Devices,
// FIFOs and standard output itself are written directly.
void open_replacement(FileJob& job, const char* destination_path);

// Prints "<path>: <message>" on standard error, removes the armed file (the
// only thing a failed run may have left behind), and ends with status 1.
[[noreturn]] void fail(const char* path, const char* message);

// fail() with the system's text for err (EIO if err is 0, since a stream can
// report an error after errno was reused).
[[noreturn]] void fail_errno(const char* path, int err);

// Flushes the destination and fails with its path if any write failed; a
// replacement is then put in place. From here on the destination is
// complete and nothing removes it.
void finish_destination(FileJob& job);

// Writes the completion line to job.report; finish_report flushes it and,
// if it could not be written, prints "standard output: <system text>" (or
// "standard error: ...") and ends with status 1, keeping the destination.
void report_completion(const FileJob& job, const char* line);
void finish_report(const FileJob& job);

}  // namespace ordpack

#endif  // ORDPACK_FILE_JOB_H
