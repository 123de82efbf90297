// The process guard: standard descriptors, the signal cleanup, the armed
// removal and running out of memory.
#include "process_guard.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <new>

#include "armed_removal.h"
#include "file_job.h"

namespace ordpack {

namespace {

// The signals whose default action ends the process and that are sent from
// outside it: by a terminal, kill, a timer or a resource limit. The real-time
// signals are added at run time, as SIGRTMIN is not a constant.
const int EXTERNAL_SIGNALS[] = {
    SIGHUP,    SIGINT,    SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2,
    SIGALRM,   SIGVTALRM, SIGPROF, SIGXCPU, SIGXFSZ, SIGIO,
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
};

const sigset_t& cleanup_signals() {
  static const sigset_t set = [] {
    sigset_t s;
    sigemptyset(&s);
    for (int sig : EXTERNAL_SIGNALS) sigaddset(&s, sig);
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) sigaddset(&s, sig);
    return s;
  }();
  return set;
}

// The armed file. Written only while the cleanup signals are blocked (or
// before any handler is installed), so a handler never sees it half set.
int armed_folder = AT_FDCWD;
const char* armed_name = nullptr;
dev_t armed_device = 0;
ino_t armed_inode = 0;
volatile sig_atomic_t armed = 0;

bool standard_closed[3] = {false, false, false};
const char* program_name = "";

extern "C" void on_cleanup_signal(int sig) {
  remove_armed_file();
  // End the way the signal would have ended the process without us, so the
  // caller (a shell, make) sees the signal and not an exit status.
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  ::sigaction(sig, &dfl, nullptr);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, sig);
  ::sigprocmask(SIG_UNBLOCK, &only, nullptr);
  ::raise(sig);
  _exit(128 + sig);  // not reached: the default action of each of them ends the process
}

void guard_standard_descriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free descriptor is fd itself, since those below are open.
    if (::open("/dev/null", O_RDWR) != fd) _exit(1);  // no /dev/null: nowhere safe to go
    standard_closed[fd] = true;
  }
}

void install_signal_cleanup() {
  // A write to a pipe whose reader has gone then fails with EPIPE, and the
  // run reports it, removes what it created and ends with status 1, instead
  // of being killed before it can remove anything.
  ::signal(SIGPIPE, SIG_IGN);
  struct sigaction action {};
  action.sa_handler = on_cleanup_signal;
  action.sa_mask = cleanup_signals();  // one handler at a time
  for (int sig = 1; sig < NSIG; ++sig) {
    if (sigismember(&cleanup_signals(), sig) != 1) continue;
    struct sigaction old {};
    if (::sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    ::sigaction(sig, &action, nullptr);
  }
}

}  // namespace

bool closed_at_start(int fd) {
  return fd >= 0 && fd <= 2 && standard_closed[fd];
}

// Async-signal-safe: fstatat and unlinkat only.
void remove_armed_file() {
  if (armed == 0) return;
  armed = 0;
  // A name that now leads elsewhere, or to a symbolic link (removing it
  // would keep the partial file it points to), is left alone.
  struct stat named {};
  if (::fstatat(armed_folder, armed_name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
      S_ISREG(named.st_mode) && named.st_dev == armed_device && named.st_ino == armed_inode) {
    ::unlinkat(armed_folder, armed_name, 0);
  }
}

DeferredSignals::DeferredSignals() {
  ::sigprocmask(SIG_BLOCK, &cleanup_signals(), &saved_);
}

DeferredSignals::~DeferredSignals() {
  ::sigprocmask(SIG_SETMASK, &saved_, nullptr);
}

void arm_removal(int folder, const char* name, dev_t device, ino_t inode) {
  DeferredSignals deferred;
  armed_folder = folder;
  armed_name = name;
  armed_device = device;
  armed_inode = inode;
  armed = 1;
}

void disarm_removal() {
  armed = 0;
}

void prepare_process(int argc, char** argv, const char* fallback_name) {
  guard_standard_descriptors();
  // argv[0] may be missing when a program is started with an empty vector.
  program_name = (argc > 0 && argv[0] != nullptr) ? argv[0] : fallback_name;
  // The few allocations after the coder object (path names) end the run
  // cleanly too, instead of throwing where nothing could catch it.
  std::set_new_handler(out_of_memory);
  install_signal_cleanup();
}

const char* invocation_name() {
  return program_name;
}

[[noreturn]] void out_of_memory() {
  fail(program_name, "out of memory");
}

}  // namespace ordpack
