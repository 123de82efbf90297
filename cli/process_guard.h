// The process guard, set up first thing in main: safe standard descriptors,
// the signal cleanup, the one file a failure removes, and running out of
// memory.
#ifndef CLI_PROCESS_GUARD_H
#define CLI_PROCESS_GUARD_H

namespace ordpack {

// Opens /dev/null on any of descriptors 0 to 2 that is closed, so that no
// file of the run lands on one of them; installs the signal cleanup; and
// makes an allocation failure anywhere later end the run as out_of_memory
// does. Records the name the program was invoked by: argv[0], or
// fallback_name for an empty argument vector.
//
// Signals: SIGPIPE is ignored, so that a write to a pipe nobody reads fails
// with EPIPE and is reported and cleaned up like any other write error. Every
// other signal whose default action ends the process and that comes from
// outside it (SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2, SIGALRM,
// SIGVTALRM, SIGPROF, SIGXCPU, SIGXFSZ, SIGIO, SIGPWR, SIGSTKFLT and the
// real-time signals) removes the armed file, then ends the process by that
// same signal with its default action. A signal that was ignored when the
// program started stays ignored. The signals a crash raises (SIGSEGV,
// SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP, SIGSYS) keep their default
// action: the process state is then unknown, and debuggers and sanitizers
// report them.
void prepare_process(int argc, char** argv, const char* fallback_name);

// The name recorded by prepare_process, for usage and out-of-memory lines.
const char* invocation_name();

// Removes the armed file and ends the process with status 1 after
// "<program name>: out of memory" on standard error.
[[noreturn]] void out_of_memory();

}  // namespace ordpack

#endif  // CLI_PROCESS_GUARD_H
