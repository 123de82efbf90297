// What the process guard shares with the rest of the file handling: which
// standard descriptors were closed at start, the one file a failure or a
// signal removes, and holding those signals off while that file is set.
#ifndef CLI_INTERNAL_ARMED_REMOVAL_H
#define CLI_INTERNAL_ARMED_REMOVAL_H

#include <signal.h>
#include <sys/types.h>

namespace ordpack {

// True when descriptor fd (0 to 2) was closed when the program started and
// now holds the /dev/null stand-in: nothing the caller meant is there.
bool closed_at_start(int fd);

// From arm_removal until disarm_removal, a failure or a cleanup signal
// removes the entry name in the folder open as folder (AT_FDCWD: name is a
// path), but only while that entry is still the regular file (device,
// inode) that was armed. name must stay valid, and folder open, while
// armed. Only one file is armed at a time.
void arm_removal(int folder, const char* name, dev_t device, ino_t inode);
void disarm_removal();

// Removes the armed file now, if one is armed, and disarms. Async-signal-safe.
void remove_armed_file();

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

}  // namespace ordpack

#endif  // CLI_INTERNAL_ARMED_REMOVAL_H
