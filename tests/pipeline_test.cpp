// ordpack, ordunpack and ordtrace in the places a shell puts them:
// standard output shared with a group, a loop or ">>", descriptor links,
// pipes whose reader has gone, signals, protected files, closed standard
// descriptors and long paths. Each run is checked for its bytes, messages,
// status and what it leaves on disk.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "test_support.h"

namespace ordpack_test {
namespace {

const Bytes kAbc = bytes_of("abc");

struct Tool {
  const char* name;
  std::string path;
  // The command line that reads source and writes destination; for
  // ordtrace the destination is the page, and the trace goes to standard
  // output.
  std::vector<std::string> (*args)(const std::string& source, const std::string& destination);
  // A valid source made from some bytes.
  Bytes (*source_for)(const Bytes& original);
  // Standard output gets a completion line (which moves to standard error
  // when the destination is standard output itself) rather than a trace.
  bool reports_completion;
  // An existing destination stays as it was when the run fails.
  bool keeps_destination_on_failure;
};

std::vector<std::string> two_files(const std::string& source, const std::string& destination) {
  return {source, destination};
}

const Tool kTools[] = {
    {"ordpack", ORDPACK_BIN, two_files, [](const Bytes& b) { return b; }, true, false},
    {"ordunpack", ORDUNPACK_BIN, two_files, [](const Bytes& b) { return pack(b); }, true, true},
    {"ordtrace", ORDTRACE_BIN,
     [](const std::string& source, const std::string& destination) {
       return std::vector<std::string>{"--limit", "0", "--html", destination, source};
     },
     [](const Bytes& b) { return b; }, false, true},
};

void PrintTo(const Tool& t, std::ostream* os) {
  *os << t.name;
}

std::string text_of(const Bytes& b) {
  return std::string(b.begin(), b.end());
}

// What a plain run into a new file gives: the destination's bytes, and the
// standard output that comes with them.
struct Reference {
  std::string destination;
  std::string out;
};

class Pipeline : public ::testing::TestWithParam<Tool> {
 protected:
  const Tool& tool() const { return GetParam(); }

  RunResult run(const std::string& source, const std::string& destination,
                const RunOptions& options = {}) const {
    return run_program(tool().path, tool().args(source, destination), options);
  }

  Reference reference(const std::string& source) const {
    TempDir dir;
    const RunResult r = run(source, dir.file("out"));
    EXPECT_EQ(r.status, 0) << r.err;
    return {text_of(read_file(dir.file("out"))), r.out};
  }

  // What standard output receives when it is the destination as well.
  std::string into_standard_output(const Reference& ref) const {
    return tool().reports_completion ? ref.destination : ref.out + ref.destination;
  }
  std::string errors_into_standard_output(const Reference& ref) const {
    return tool().reports_completion ? ref.out : "";
  }
};

TEST_P(Pipeline, StandardOutputAsDestinationKeepsTheShellsOffsetAndAppendMode) {
  // { echo HEADER; prog in /dev/stdout; echo TRAILER; } > out
  // echo OLD > out; prog in /dev/stdout >> out
  // for f in 1 2 3; do prog $f /dev/stdout; done > out
  TempDir dir;
  std::vector<std::string> sources;
  std::vector<Reference> refs;
  for (int i = 0; i < 3; ++i) {
    sources.push_back(dir.file("in" + std::to_string(i)));
    write_file(sources.back(), tool().source_for(pseudo_text(3000 + 700 * i, i)));
    refs.push_back(reference(sources.back()));
  }
  struct Case {
    const char* name;
    std::string before;  // what the shell wrote, or the file held, before
    int runs;            // runs in a row on the one descriptor
    std::string after;   // what the shell writes after
    bool append;         // ">>"
  };
  const Case cases[] = {
      {"group", "HEADER\n", 1, "TRAILER\n", false},
      {"append", "OLD\n", 1, "", true},
      {"loop", "", 3, "", false},
  };
  for (const Case& c : cases) {
    const std::string out = dir.file(std::string("out-") + c.name);
    std::string expected = c.before;
    int fd;
    if (c.append) {
      write_file(out, bytes_of(c.before));
      fd = ::open(out.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    } else {
      fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
      ASSERT_EQ(::write(fd, c.before.data(), c.before.size()),
                static_cast<ssize_t>(c.before.size()));
    }
    ASSERT_GE(fd, 0);
    for (int i = 0; i < c.runs; ++i) {
      RunOptions options;
      options.output = RunOptions::Output::descriptor;
      options.stdout_descriptor = fd;
      const RunResult r = run(sources[i], "/dev/stdout", options);
      EXPECT_EQ(r.status, 0) << c.name << " " << r.err;
      EXPECT_EQ(r.err, errors_into_standard_output(refs[i])) << c.name;
      expected += into_standard_output(refs[i]);
    }
    ASSERT_EQ(::write(fd, c.after.data(), c.after.size()), static_cast<ssize_t>(c.after.size()));
    ::close(fd);
    expected += c.after;
    EXPECT_EQ(text_of(read_file(out)), expected) << c.name;
  }
}

TEST_P(Pipeline, ADestinationThroughADescriptorLinkIsWrittenThroughTheDescriptor) {
  // exec 5>victim; rm victim; prog in /proc/self/fd/5
  TempDir sources;
  write_file(sources.file("in"), tool().source_for(pseudo_text(5000, 2)));
  const Reference ref = reference(sources.file("in"));
  struct Case {
    const char* name;
    bool unnamed;  // made with O_TMPFILE, as a language's temporary file is
    const char* link_folder;
  };
  const Case cases[] = {
      {"deleted, /proc/self/fd", false, "/proc/self/fd/"},
      {"deleted, /dev/fd", false, "/dev/fd/"},
      {"unnamed, /dev/fd", true, "/dev/fd/"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    int fd;
    if (c.unnamed) {
      fd = ::open(dir.path().c_str(), O_TMPFILE | O_RDWR, 0600);
      if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR)) {
        GTEST_SKIP() << "the temporary folder's file system has no unnamed files";
      }
    } else {
      fd = ::open(dir.file("victim").c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
      ::unlink(dir.file("victim").c_str());
    }
    ASSERT_GE(fd, 0) << c.name;
    // Not close-on-exec: the child has it under the same number.
    const RunResult r = run(sources.file("in"), c.link_folder + std::to_string(fd));
    EXPECT_EQ(r.status, 0) << c.name << " " << r.err;
    EXPECT_EQ(r.out, ref.out) << c.name;
    EXPECT_EQ(r.err, "") << c.name;
    std::string written(ref.destination.size() + 100, '\0');
    const ssize_t n = ::pread(fd, written.data(), written.size(), 0);
    written.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    EXPECT_EQ(written, ref.destination) << c.name;
    EXPECT_EQ(list_dir(dir.path()), std::vector<std::string>{}) << c.name;
    ::close(fd);
  }
}

TEST_P(Pipeline, APipeWhoseReaderHasGoneIsAWriteErrorThatCleansUp) {
  // SIGPIPE is ignored, so each write into such a pipe fails with EPIPE:
  // the run reports it (if standard error still leads anywhere), removes
  // what it created, and ends with status 1, not by the signal.
  const Bytes original = pseudo_random(300000);
  struct Case {
    const char* name;
    std::string source;       // empty: a valid source
    const char* destination;  // empty: an existing regular file
    bool errors_to_closed_pipe;
    std::string err;  // standard error, unread when it is a closed pipe as well
  };
  const Case cases[] = {
      // prog in out | head, where standard output gets a completion line or
      // the trace after the destination is written.
      {"standard output", "", "", false, "standard output: Broken pipe\n"},
      // ( exec prog /proc/self/mem out ) 2>&1 | true: the failure's message
      // goes to the same pipe.
      {"failure message", "/proc/self/mem", "", true, ""},
      // prog in /dev/stdout | head
      {"destination", "", "/dev/stdout", false,
       tool().reports_completion ? "/dev/stdout: Broken pipe\n" : "standard output: Broken pipe\n"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    write_file(dir.file("in"), tool().source_for(original));
    write_file(dir.file("out"), bytes_of("keep me"));
    const std::string source = c.source.empty() ? dir.file("in") : c.source;
    const std::string destination = *c.destination != '\0' ? c.destination : dir.file("out");
    auto expected = snapshot(dir.path());
    const bool failed_before_output = !c.source.empty();
    const bool destination_done =
        !failed_before_output && tool().reports_completion && *c.destination == '\0';
    if (destination_done) {
      expected["out"] = "file " + reference(dir.file("in")).destination;
    } else if (*c.destination == '\0' && !tool().keeps_destination_on_failure) {
      expected.erase("out");
    }
    RunOptions options;
    options.output = RunOptions::Output::closed_pipe;
    options.errors_to_closed_pipe = c.errors_to_closed_pipe;
    const RunResult r = run(source, destination, options);
    EXPECT_EQ(r.signal, 0) << c.name;
    EXPECT_EQ(r.status, 1) << c.name;
    if (!c.errors_to_closed_pipe) {
      EXPECT_EQ(r.err, c.err) << c.name;
    }
    EXPECT_EQ(snapshot(dir.path()), expected) << c.name;
  }
}

TEST_P(Pipeline, EverySignalThatWouldEndTheRunRemovesWhatItCreated) {
  // The run is stopped while it waits for more of its source from a FIFO.
  // It must end by that signal, with the destination as it was for a
  // program that keeps it, and removed for one that empties it in place.
  const Bytes source = tool().source_for(pseudo_random(1000000));
  const Bytes fed(source.begin(), source.begin() + 400000);
  const int signals[] = {SIGHUP,    SIGINT,  SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM,  SIGTERM,
                         SIGVTALRM, SIGPROF, SIGXCPU, SIGIO,   SIGPWR,  SIGRTMIN, SIGRTMAX};
  for (const int sig : signals) {
    TempDir dir;
    write_file(dir.file("out"), bytes_of("keep me"));
    const std::string fifo = dir.file("in");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    auto expected = snapshot(dir.path());
    if (!tool().keeps_destination_on_failure) expected.erase("out");
    RunOptions options;
    options.while_running = [&](pid_t pid) {
      // Once more than a FIFO's capacity and a read buffer have gone in,
      // the program is reading, so it has opened its destination.
      const int fd = ::open(fifo.c_str(), O_WRONLY);
      ASSERT_GE(fd, 0);
      EXPECT_EQ(write_all(fd, fed), fed.size()) << strsignal(sig);
      ::kill(pid, sig);
      ::close(fd);
    };
    const RunResult r = run(fifo, dir.file("out"), options);
    EXPECT_EQ(r.signal, sig) << strsignal(sig);
    EXPECT_EQ(r.err, "") << strsignal(sig);
    EXPECT_EQ(snapshot(dir.path()), expected) << strsignal(sig);
  }
}

TEST_P(Pipeline, AWriteProtectedDestinationIsRefusedAndUnchanged) {
  // chmod 444 ro.txt; prog in ro.txt, as a user without root's override.
  TempDir dir;
  write_file(dir.file("in"), tool().source_for(kAbc));
  write_file(dir.file("ro.txt"), bytes_of("read only\n"));
  ASSERT_EQ(::chmod(dir.file("ro.txt").c_str(), 0444), 0);
  ASSERT_EQ(::chmod(dir.path().c_str(), 0777), 0);  // the folder is writable for anyone
  std::string program = tool().path;
  std::vector<std::string> args = tool().args(dir.file("in"), dir.file("ro.txt"));
  if (::geteuid() == 0) {
    if (::access("/usr/bin/setpriv", X_OK) != 0) {
      GTEST_SKIP() << "running as root and setpriv is missing, so no user lacks the override";
    }
    // The file belongs to the user, who could chmod it back, as with ">".
    if (::chown(dir.file("ro.txt").c_str(), 65534, 65534) != 0) {
      GTEST_SKIP() << "cannot give the file to the user nobody";
    }
    const RunResult probe = run_program(
        "/usr/bin/setpriv",
        {"--reuid=65534", "--regid=65534", "--clear-groups", "/usr/bin/test", "-x", program});
    if (probe.status != 0) {
      GTEST_SKIP() << "the user nobody cannot run " << program << " (" << probe.err << ")";
    }
    args.insert(args.begin(), {"--reuid=65534", "--regid=65534", "--clear-groups", program});
    program = "/usr/bin/setpriv";
  }
  const auto before = snapshot(dir.path());
  const RunResult r = run_program(program, args);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, dir.file("ro.txt") + ": Permission denied\n");
  EXPECT_EQ(snapshot(dir.path()), before);
  EXPECT_EQ(mode_of(dir.file("ro.txt")), 0444);
}

TEST_P(Pipeline, ANameForAClosedStandardDescriptorIsRefused) {
  // prog /dev/stdin out <&-: the descriptor stands for /dev/null inside the
  // run, but a source or destination named by it is no file at all.
  struct Case {
    const char* source;       // empty: a regular file
    const char* destination;  // empty: a new regular file
    int closed;
  };
  const Case cases[] = {
      {"/dev/stdin", "", 0},
      {"/proc/self/fd/0", "", 0},
      {"", "/dev/stdout", 1},
      {"", "/dev/fd/2", 2},
  };
  for (const Case& c : cases) {
    TempDir dir;
    write_file(dir.file("in"), tool().source_for(kAbc));
    const std::string source = *c.source != '\0' ? c.source : dir.file("in");
    const std::string destination = *c.destination != '\0' ? c.destination : dir.file("out");
    const std::string named = *c.source != '\0' ? c.source : c.destination;
    RunOptions options;
    options.closed_descriptors = {c.closed};
    const RunResult r = run(source, destination, options);
    EXPECT_EQ(r.status, 1) << named;
    EXPECT_EQ(r.out, "") << named;
    if (c.closed != 2) {
      EXPECT_EQ(r.err, named + ": Bad file descriptor\n");
    }
    EXPECT_EQ(list_dir(dir.path()), std::vector<std::string>{"in"}) << named;
  }
}

TEST_P(Pipeline, ALongDestinationPathWorksAsItDoesForOrdpack) {
  // A 4,093-byte path: the longest the system takes is 4,095, so a
  // temporary name beside it fits only relative to its folder.
  TempDir dir;
  write_file(dir.file("in"), tool().source_for(pseudo_text(2000, 1)));
  const Reference ref = reference(dir.file("in"));
  std::string folder = dir.path();
  while (4093 - folder.size() - 1 > 255) {
    folder += "/" + std::string(200, 'd');
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0) << folder.size();
  }
  const std::string destination = folder + "/" + std::string(4093 - folder.size() - 1, 'f');
  ASSERT_EQ(destination.size(), 4093u);
  for (const bool existing : {false, true}) {
    if (existing) write_file(destination, bytes_of("old"));
    const RunResult r = run(dir.file("in"), destination);
    EXPECT_EQ(r.status, 0) << existing << " " << r.err;
    EXPECT_EQ(r.out, ref.out) << existing;
    EXPECT_EQ(text_of(read_file(destination)), ref.destination) << existing;
    EXPECT_EQ(list_dir(folder).size(), 1u) << existing;
  }
  ASSERT_EQ(::unlink(destination.c_str()), 0);  // the folder's removal stays short of the limit
}

TEST_P(Pipeline, AnEmptyDestinationNameIsMissing) {
  TempDir dir;
  write_file(dir.file("in"), tool().source_for(kAbc));
  const RunResult r = run(dir.file("in"), "");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, ": No such file or directory\n");
  EXPECT_EQ(list_dir(dir.path()), std::vector<std::string>{"in"});
}

TEST_P(Pipeline, AnAppendOnlyFolderIsRefusedByAProgramThatRenames) {
  // chattr +a folder: a file can be created there, but not renamed or
  // removed. ordpack writes in place and works; a temporary file could
  // neither be put in place nor removed, so the others refuse up front.
  TempDir dir;
  write_file(dir.file("in"), tool().source_for(kAbc));
  const std::string folder = dir.file("log");
  ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
  if (::access("/usr/bin/chattr", X_OK) != 0 ||
      run_program("/usr/bin/chattr", {"+a", folder}).status != 0) {
    GTEST_SKIP() << "chattr +a is not possible here (it needs root and a file system with flags)";
  }
  struct Restore {
    std::string folder;
    ~Restore() { run_program("/usr/bin/chattr", {"-a", folder}); }
  } restore{folder};
  const Reference ref = reference(dir.file("in"));
  const RunResult r = run(dir.file("in"), folder + "/out");
  if (tool().keeps_destination_on_failure) {
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, folder + "/out: Operation not permitted\n");
    EXPECT_EQ(list_dir(folder), std::vector<std::string>{});
  } else {
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(text_of(read_file(folder + "/out")), ref.destination);
  }
}

INSTANTIATE_TEST_SUITE_P(Programs, Pipeline, ::testing::ValuesIn(kTools),
                         [](const auto& info) { return std::string(info.param.name); });

// ordtrace's standard output carries the trace: it is checked as the other
// programs check their completion line, it may not be the source, and the
// page is put in place only after it was written.
TEST(OrdtraceStandardOutput, ATraceThatCannotBeWrittenFailsAndKeepsThePage) {
  struct Case {
    const char* name;
    RunOptions::Output output;
    const char* stdout_path;  // for Output::path; "in": appended to the source
    std::string err;
  };
  const Case cases[] = {
      {"closed (>&-)", RunOptions::Output::captured_file, "",
       "standard output: Bad file descriptor\n"},
      {"full (> /dev/full)", RunOptions::Output::path, "/dev/full",
       "standard output: No space left on device\n"},
      {"the source (>> in)", RunOptions::Output::descriptor, "in",
       "standard output: source and destination are the same file\n"},
  };
  for (const Case& c : cases) {
    for (const bool existing_page : {false, true}) {
      TempDir dir;
      write_file(dir.file("in"), bytes_of("a short text\n"));
      if (existing_page) write_file(dir.file("page.html"), bytes_of("<p>an earlier page</p>"));
      const auto before = snapshot(dir.path());
      RunOptions options;
      options.output = c.output;
      options.stdout_path = c.stdout_path;
      int fd = -1;
      if (c.output == RunOptions::Output::captured_file) options.closed_descriptors = {1};
      if (c.output == RunOptions::Output::descriptor) {
        fd = ::open(dir.file("in").c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        options.stdout_descriptor = fd;
      }
      const RunResult r = run_program(
          ORDTRACE_BIN, {"--trace", "--html", dir.file("page.html"), dir.file("in")}, options);
      if (fd >= 0) ::close(fd);
      EXPECT_EQ(r.status, 1) << c.name << existing_page;
      EXPECT_EQ(r.err, c.err) << c.name << existing_page;
      EXPECT_EQ(snapshot(dir.path()), before) << c.name << existing_page;
    }
  }
}

TEST(UsageLine, ALostUsageLineIsReported) {
  // The usage line is finished like any other standard output: one that
  // went nowhere is an error, also for --help, which would otherwise succeed.
  struct Case {
    std::string program;
    std::vector<std::string> args;
    std::string first_err;  // what is wrong, before the lost line is reported
  };
  const Case cases[] = {
      {ORDPACK_BIN, {}, ""},
      {ORDUNPACK_BIN, {"one"}, ""},
      {ORDTRACE_BIN, {}, "missing from-file\n"},
      {ORDTRACE_BIN, {"--help"}, ""},
  };
  for (const Case& c : cases) {
    RunOptions options;
    options.output = RunOptions::Output::path;
    options.stdout_path = "/dev/full";
    const RunResult r = run_program(c.program, c.args, options);
    EXPECT_EQ(r.status, 1) << c.program << " " << c.args.size();
    EXPECT_EQ(r.err, c.first_err + "standard output: No space left on device\n") << c.program;
  }
}

}  // namespace
}  // namespace ordpack_test
