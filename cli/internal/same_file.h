// Whether two stat results describe one file: the test every check for a
// source that is also the destination or standard output comes down to.
#ifndef CLI_INTERNAL_SAME_FILE_H
#define CLI_INTERNAL_SAME_FILE_H

#include <sys/stat.h>

namespace ordpack {

// Device and inode name a file whatever path or descriptor reached it.
inline bool same_file(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace ordpack

#endif  // CLI_INTERNAL_SAME_FILE_H
