// Finishing the standard streams and the usage line, shared by ordpack,
// ordunpack and ordtrace so that each treats a lost line the same way.
#ifndef CLI_STANDARD_OUTPUT_H
#define CLI_STANDARD_OUTPUT_H

#include <cstdio>

namespace ordpack {

// Prints "Usage: <name> <operands>" on standard output.
void print_usage(const char* name, const char* operands);

// Prints the usage line, finishes standard output (below) and ends the
// process with status.
[[noreturn]] void exit_with_usage(const char* name, const char* operands, int status);

// Flushes stream (stdout or stderr). If anything written to it was lost (a
// write error, a pipe nobody reads, or a standard output that was closed at
// start), removes the armed file and ends with status 1 after
// "standard output: <system text>" (or "standard error: ...") on standard
// error.
void finish_standard_stream(std::FILE* stream);

}  // namespace ordpack

#endif  // CLI_STANDARD_OUTPUT_H
