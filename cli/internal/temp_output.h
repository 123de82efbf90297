// The temporary output: following symbolic links to where a destination
// finally leads, creating a new file beside it, and renaming that file into
// place once it is complete.
#ifndef CLI_INTERNAL_TEMP_OUTPUT_H
#define CLI_INTERNAL_TEMP_OUTPUT_H

#include <sys/types.h>

#include <cstdio>
#include <string>

namespace ordpack {

// Where a chain of symbolic links ends.
struct LinkEnd {
  // The name the links finally lead to, which may not exist yet (a dangling
  // link); or, with descriptor set, the entry of the descriptor folder.
  std::string path;
  // N when a link on the way is this process's own descriptor N
  // (/dev/fd/N, /proc/self/fd/N, /dev/stdout). What such a link names is
  // the open file itself, which may have no name at all (a deleted or an
  // unnamed file): its text is no path to follow. Otherwise -1.
  int descriptor = -1;
};

// Follows symbolic links from path. Returns 0 or an errno value (ELOOP
// after 40 links).
int resolve_links(const char* path, LinkEnd& end);

// A new file beside the file it will become. Nothing at target changes
// until temp_output_commit renames the finished file over it, so a failure
// or a signal before then leaves target exactly as it was. All names are
// taken relative to target's folder, held open, so that a target whose
// path is close to PATH_MAX works as well as the target itself.
struct TempOutput {
  std::string target;     // the name the finished file gets (links already followed)
  int folder = -1;        // target's folder
  std::string name;       // target's last component, in folder
  std::string temp_name;  // ".<name>.XXXXXX", in folder
  std::FILE* file = nullptr;
};

// Creates the temporary file for target (a path without links to follow)
// exclusively with the permission bits mode (further limited by the umask,
// as for any new file), open for writing in out.file, and arms its removal.
// An existing target that this user may not write is refused with EACCES,
// as the shell's ">" refuses it, and an append-only folder (chattr +a) with
// EPERM, before anything is created there. Returns 0 or an errno value; nothing is
// left behind on failure.
int temp_output_open(TempOutput& out, const std::string& target, mode_t mode);

// Flushes and closes the file, checking both, then renames it over target
// and disarms. On any failure the temporary file is removed, target is
// untouched, and the errno value is returned.
int temp_output_commit(TempOutput& out);

}  // namespace ordpack

#endif  // CLI_INTERNAL_TEMP_OUTPUT_H
