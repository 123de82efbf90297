// ordpack and ordunpack run as processes: messages, exit statuses and the
// files they leave behind.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include "test_support.h"

namespace ordpack_test {
namespace {

const Bytes kAbc = bytes_of("abc");
const Bytes kAbcStream = {0x61, 0x00, 0x9E, 0xD3, 0x04, 0x00, 0x00};

struct Program {
  const char* name;
  std::string path;
  std::string done_line;
  // A valid source and what the program makes of it.
  Bytes (*source_for)(const Bytes& original);
  Bytes (*output_for)(const Bytes& original);
  // ordunpack writes a new file and renames it over the destination, so a
  // failure leaves an existing destination as it was and success gives it
  // a new file's mode; ordpack empties it in place (and removes it on
  // failure).
  bool replaces_destination;
};

const Program kPrograms[] = {
    {"ordpack", ORDPACK_BIN, "done(encoder)!\n", [](const Bytes& b) { return b; },
     [](const Bytes& b) { return pack(b); }, false},
    {"ordunpack", ORDUNPACK_BIN, "done(decoder)!\n", [](const Bytes& b) { return pack(b); },
     [](const Bytes& b) { return b; }, true},
};

void PrintTo(const Program& p, std::ostream* os) {
  *os << p.name;
}

std::string text_of(const Bytes& b) {
  return std::string(b.begin(), b.end());
}

class Cli : public ::testing::TestWithParam<Program> {
 protected:
  const Program& program() const { return GetParam(); }
  RunResult run(const std::vector<std::string>& args, const Bytes& stdin_data = {}) const {
    return run_program(program().path, args, stdin_data);
  }
  RunResult run(const std::vector<std::string>& args, const RunOptions& options) const {
    return run_program(program().path, args, options);
  }
};

TEST_P(Cli, ConvertsAFile) {
  for (const Bytes& original : {Bytes{}, kAbc, repeat(0, 20000)}) {
    TempDir dir;
    write_file(dir.file("in"), program().source_for(original));
    const RunResult r = run({dir.file("in"), dir.file("out")});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, program().done_line);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(read_file(dir.file("out")), program().output_for(original));
  }
}

TEST_P(Cli, ReplacesAnExistingDestination) {
  TempDir dir;
  write_file(dir.file("in"), program().source_for(kAbc));
  write_file(dir.file("out"), repeat('x', 5000));
  const RunResult r = run({dir.file("in"), dir.file("out")});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(read_file(dir.file("out")), program().output_for(kAbc));
}

TEST_P(Cli, ReadsAPipe) {
  TempDir dir;
  const Bytes original = repeat('q', 100000);
  const RunResult r = run({"/dev/stdin", dir.file("out")}, program().source_for(original));
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(read_file(dir.file("out")), program().output_for(original));
}

TEST_P(Cli, WrongArgumentCountPrintsUsage) {
  const std::vector<std::vector<std::string>> cases = {{}, {"in"}, {"in", "out", "extra"}};
  for (const auto& names : cases) {
    TempDir dir;
    write_file(dir.file("in"), program().source_for(kAbc));
    std::vector<std::string> args;
    for (const auto& n : names) args.push_back(dir.file(n));
    const RunResult r = run(args);
    EXPECT_EQ(r.status, 1) << names.size();
    EXPECT_EQ(r.out, "Usage: " + program().path + " from-file to-file\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(list_dir(dir.path()), std::vector<std::string>{"in"}) << names.size();
  }
}

// Each failure: the exact message on standard error, status 1, and no
// destination file afterwards, unless it existed before and the program
// keeps it (devices are never removed).
struct Failure {
  const char* name;
  // Prepares the folder and returns {source, destination, expected stderr}.
  std::vector<std::string> (*setup)(const TempDir&, const Program&);
  bool prints_done_first;  // ordpack reports completion before its last write
};

const Failure kFailures[] = {
    {"missing_source",
     [](const TempDir& d, const Program&) {
       return std::vector<std::string>{d.file("nope"), d.file("out"),
                                       d.file("nope") + ": No such file or directory\n"};
     },
     false},
    {"destination_in_missing_folder",
     [](const TempDir& d, const Program& p) {
       write_file(d.file("in"), p.source_for(kAbc));
       return std::vector<std::string>{d.file("in"), d.file("no/out"),
                                       d.file("no/out") + ": No such file or directory\n"};
     },
     false},
    {"destination_is_a_folder",
     [](const TempDir& d, const Program& p) {
       write_file(d.file("in"), p.source_for(kAbc));
       return std::vector<std::string>{d.file("in"), d.path(), d.path() + ": Is a directory\n"};
     },
     false},
    {"folder_as_source",
     [](const TempDir& d, const Program&) {
       return std::vector<std::string>{d.path(), d.file("out"), d.path() + ": Is a directory\n"};
     },
     false},
    {"read_failure_midway",
     // Reading this process's memory at address 0 fails with EIO; the
     // destination existed before and is removed.
     [](const TempDir& d, const Program&) {
       write_file(d.file("out"), kAbc);
       return std::vector<std::string>{"/proc/self/mem", d.file("out"),
                                       "/proc/self/mem: Input/output error\n"};
     },
     false},
    {"full_device",
     [](const TempDir& d, const Program& p) {
       write_file(d.file("in"), p.source_for(kAbc));
       return std::vector<std::string>{d.file("in"), "/dev/full",
                                       "/dev/full: No space left on device\n"};
     },
     true},
};

TEST_P(Cli, FailuresReportAndLeaveNoOutput) {
  for (const Failure& f : kFailures) {
    TempDir dir;
    const auto args = f.setup(dir, program());
    const bool existed = exists(dir.file("out"));
    const Bytes before = existed ? read_file(dir.file("out")) : Bytes{};
    const RunResult r = run({args[0], args[1]});
    EXPECT_EQ(r.status, 1) << f.name;
    const bool done_first = f.prints_done_first && program().done_line == "done(encoder)!\n";
    EXPECT_EQ(r.out, done_first ? program().done_line : "") << f.name;
    EXPECT_EQ(r.err, args[2]) << f.name;
    const bool kept = existed && program().replaces_destination;
    EXPECT_EQ(exists(dir.file("out")), kept) << f.name;
    if (kept) {
      EXPECT_EQ(read_file(dir.file("out")), before) << f.name;
    }
  }
  EXPECT_TRUE(exists("/dev/full"));
}

TEST_P(Cli, ReportsAFullDeviceDuringALargeWrite) {
  TempDir dir;
  write_file(dir.file("in"), program().source_for(pseudo_random(3000000)));
  const RunResult r = run({dir.file("in"), "/dev/full"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "/dev/full: No space left on device\n");
}

TEST_P(Cli, OnFailureRemovesOnlyARegularFileItCreated) {
  // Through a symbolic link the failure leaves the link (and what it names)
  // in place; removing the link would hide the partial file, not remove it.
  TempDir dir;
  write_file(dir.file("target"), kAbc);
  ASSERT_EQ(::symlink(dir.file("target").c_str(), dir.file("link").c_str()), 0);
  const RunResult r = run({"/proc/self/mem", dir.file("link")});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "/proc/self/mem: Input/output error\n");
  EXPECT_EQ(list_dir(dir.path()), (std::vector<std::string>{"link", "target"}));
}

TEST_P(Cli, RefusesToOverwriteItsSource) {
  TempDir dir;
  const Bytes source = program().source_for(kAbc);
  write_file(dir.file("in"), source);
  ASSERT_EQ(::link(dir.file("in").c_str(), dir.file("hard").c_str()), 0);
  ASSERT_EQ(::symlink(dir.file("in").c_str(), dir.file("soft").c_str()), 0);
  for (const char* other : {"in", "hard", "soft"}) {
    const RunResult r = run({dir.file("in"), dir.file(other)});
    EXPECT_EQ(r.status, 1) << other;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, dir.file(other) + ": source and destination are the same file\n");
    EXPECT_EQ(read_file(dir.file("in")), source) << other;
  }
}

TEST_P(Cli, WritesThroughLinks) {
  // What each name holds afterwards. A symbolic link stays a link and the
  // file it leads to gets the output; of two hard links, ordpack empties
  // the shared file in place, while ordunpack puts a new file under the
  // given name only.
  const Bytes output = program().output_for(kAbc);
  const bool in_place = !program().replaces_destination;
  struct Case {
    const char* name;
    void (*setup)(const TempDir&);
    Snapshot after;
  };
  const Case cases[] = {
      {"symbolic_link",
       [](const TempDir& d) {
         write_file(d.file("target"), bytes_of("old"));
         ASSERT_EQ(::symlink("target", d.file("out").c_str()), 0);
       },
       {{"out", "link to target"}, {"target", "file " + text_of(output)}}},
      {"chain_of_relative_links",
       [](const TempDir& d) {
         ASSERT_EQ(::mkdir(d.file("sub").c_str(), 0755), 0);
         write_file(d.file("sub/target"), bytes_of("old"));
         ASSERT_EQ(::symlink("sub/middle", d.file("out").c_str()), 0);
         ASSERT_EQ(::symlink("target", d.file("sub/middle").c_str()), 0);
       },
       {{"out", "link to sub/middle"},
        {"sub", "folder"},
        {"sub/middle", "link to target"},
        {"sub/target", "file " + text_of(output)}}},
      {"dangling_link",
       [](const TempDir& d) { ASSERT_EQ(::symlink("target", d.file("out").c_str()), 0); },
       {{"out", "link to target"}, {"target", "file " + text_of(output)}}},
      {"second_hard_link",
       [](const TempDir& d) {
         write_file(d.file("out"), bytes_of("old"));
         ASSERT_EQ(::link(d.file("out").c_str(), d.file("other").c_str()), 0);
       },
       {{"out", "file " + text_of(output)},
        {"other", "file " + (in_place ? text_of(output) : std::string("old"))}}},
  };
  for (const Case& c : cases) {
    TempDir dir;
    c.setup(dir);
    TempDir source_dir;
    write_file(source_dir.file("in"), program().source_for(kAbc));
    const RunResult r = run({source_dir.file("in"), dir.file("out")});
    EXPECT_EQ(r.status, 0) << c.name;
    EXPECT_EQ(r.err, "") << c.name;
    EXPECT_EQ(snapshot(dir.path()), c.after) << c.name;
  }
}

TEST_P(Cli, ASignalRemovesWhatTheRunCreated) {
  // The run is stopped midway, while it still has input to come: by SIGTERM
  // while its source is a FIFO that is fed and kept open, and by the file
  // size limit (SIGXFSZ). It must end by that signal, and the destination
  // is then absent, or as it was for a program that keeps it.
  const Bytes original = pseudo_random(3000000);
  const Bytes source = program().source_for(original);
  const Bytes fed(source.begin(), source.begin() + 2000000);
  struct Case {
    const char* name;
    int signal;
    bool existing_destination;
  };
  const Case cases[] = {
      {"sigterm_new_destination", SIGTERM, false},
      {"sigterm_existing_destination", SIGTERM, true},
      {"sigxfsz_new_destination", SIGXFSZ, false},
      {"sigxfsz_existing_destination", SIGXFSZ, true},
  };
  for (const Case& c : cases) {
    TempDir dir;
    if (c.existing_destination) write_file(dir.file("out"), bytes_of("keep me"));
    RunOptions options;
    std::string source_path = dir.file("in");
    if (c.signal == SIGTERM) {
      ASSERT_EQ(::mkfifo(source_path.c_str(), 0600), 0);
      options.while_running = [&](pid_t pid) {
        // Once more than a FIFO's capacity has gone in, the program is
        // reading, so it has opened its output: it opens that first.
        const int fd = ::open(source_path.c_str(), O_WRONLY);
        ASSERT_GE(fd, 0);
        EXPECT_EQ(write_all(fd, fed), fed.size()) << c.name;
        ::kill(pid, SIGTERM);
        ::close(fd);
      };
    } else {
      write_file(source_path, source);
      options.file_size_limit = 100000;
    }
    auto expected = snapshot(dir.path());
    if (!program().replaces_destination) expected.erase("out");
    const RunResult r = run({source_path, dir.file("out")}, options);
    EXPECT_EQ(r.signal, c.signal) << c.name;
    EXPECT_EQ(r.err, "") << c.name;
    EXPECT_EQ(snapshot(dir.path()), expected) << c.name;
  }
}

TEST_P(Cli, StandardOutputAsDestinationGetsOnlyTheData) {
  // The completion line goes to standard error when the destination is
  // standard output itself, whether that is a file or a pipe.
  const Bytes original = pseudo_random(50000);
  struct Case {
    const char* destination;
    RunOptions::Output output;
  };
  const Case cases[] = {
      {"/dev/stdout", RunOptions::Output::path},
      {"/dev/stdout", RunOptions::Output::captured_pipe},
      {"/proc/self/fd/1", RunOptions::Output::path},
  };
  for (const Case& c : cases) {
    TempDir dir;
    write_file(dir.file("in"), program().source_for(original));
    RunOptions options;
    options.output = c.output;
    options.stdout_path = dir.file("captured");
    const RunResult r = run({dir.file("in"), c.destination}, options);
    const std::string label =
        std::string(c.destination) + (c.output == RunOptions::Output::path ? " file" : " pipe");
    EXPECT_EQ(r.status, 0) << label;
    EXPECT_EQ(r.err, program().done_line) << label;
    const std::string data =
        c.output == RunOptions::Output::path ? text_of(read_file(dir.file("captured"))) : r.out;
    EXPECT_EQ(data, text_of(program().output_for(original))) << label;
  }
}

TEST_P(Cli, ClosedStandardDescriptorsNeverReceiveTheOutput) {
  // A closed descriptor stands for /dev/null, so the destination never
  // lands on it; a completion line for a closed standard output is an error.
  const std::vector<std::vector<int>> cases = {{0}, {1}, {2}, {0, 1}, {1, 2}, {0, 1, 2}};
  for (const auto& closed : cases) {
    TempDir dir;
    write_file(dir.file("in"), program().source_for(kAbc));
    RunOptions options;
    options.closed_descriptors = closed;
    const RunResult r = run({dir.file("in"), dir.file("out")}, options);
    const auto is_closed = [&](int fd) {
      return std::find(closed.begin(), closed.end(), fd) != closed.end();
    };
    std::string label = "closed";
    for (int fd : closed) label += " " + std::to_string(fd);
    EXPECT_EQ(r.status, is_closed(1) ? 1 : 0) << label;
    EXPECT_EQ(r.out, is_closed(1) ? "" : program().done_line) << label;
    EXPECT_EQ(r.err, is_closed(1) && !is_closed(2) ? "standard output: Bad file descriptor\n" : "")
        << label;
    EXPECT_EQ(read_file(dir.file("out")), program().output_for(kAbc)) << label;
    EXPECT_EQ(list_dir(dir.path()), (std::vector<std::string>{"in", "out"})) << label;
  }
}

TEST_P(Cli, AFullStandardOutputIsAnErrorButKeepsTheDestination) {
  TempDir dir;
  write_file(dir.file("in"), program().source_for(kAbc));
  RunOptions options;
  options.output = RunOptions::Output::path;
  options.stdout_path = "/dev/full";
  const RunResult r = run({dir.file("in"), dir.file("out")}, options);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "standard output: No space left on device\n");
  EXPECT_EQ(read_file(dir.file("out")), program().output_for(kAbc));
}

TEST_P(Cli, NewDestinationGetsNoPermissionTheSourceLacks) {
  // -1 as a source mode: the source is a pipe. -1 as an existing mode: no
  // destination before the run.
  struct Case {
    int source_mode;
    int umask;
    int existing_mode;
    int expected_in_place;  // ordpack, which empties an existing file
    int expected_replaced;  // ordunpack, which replaces it with a new one
  };
  const Case cases[] = {
      {0600, 022, -1, 0600, 0600},   {0644, 022, -1, 0644, 0644},  {0755, 077, -1, 0700, 0700},
      {0666, 027, -1, 0640, 0640},   {-1, 022, -1, 0644, 0644},    {-1, 077, -1, 0600, 0600},
      {0600, 022, 0644, 0644, 0600}, {04755, 022, -1, 0755, 0755},
  };
  for (const Case& c : cases) {
    TempDir dir;
    RunOptions options;
    options.umask = c.umask;
    std::string source = dir.file("in");
    if (c.source_mode < 0) {
      source = "/dev/stdin";
      options.stdin_data = program().source_for(kAbc);
    } else {
      write_file(dir.file("in"), program().source_for(kAbc));
      ASSERT_EQ(::chmod(dir.file("in").c_str(), static_cast<mode_t>(c.source_mode)), 0);
    }
    if (c.existing_mode >= 0) {
      write_file(dir.file("out"), bytes_of("old"));
      ASSERT_EQ(::chmod(dir.file("out").c_str(), static_cast<mode_t>(c.existing_mode)), 0);
    }
    const RunResult r = run({source, dir.file("out")}, options);
    char label[64];
    std::snprintf(label, sizeof label, "source %o umask %o existing %o", c.source_mode, c.umask,
                  c.existing_mode);
    EXPECT_EQ(r.status, 0) << label;
    EXPECT_EQ(mode_of(dir.file("out")),
              program().replaces_destination ? c.expected_replaced : c.expected_in_place)
        << label;
    EXPECT_EQ(read_file(dir.file("out")), program().output_for(kAbc)) << label;
  }
}

TEST_P(Cli, DevicesAndFifosAreWrittenDirectly) {
  const Bytes original = pseudo_random(200000);
  for (const bool fifo : {false, true}) {
    TempDir dir;
    write_file(dir.file("in"), program().source_for(original));
    std::string destination = "/dev/null";
    std::string received;
    RunOptions options;
    if (fifo) {
      destination = dir.file("fifo");
      ASSERT_EQ(::mkfifo(destination.c_str(), 0600), 0);
      options.while_running = [&](pid_t) {
        const int fd = ::open(destination.c_str(), O_RDONLY);
        ASSERT_GE(fd, 0);
        char buffer[4096];
        ssize_t n;
        while ((n = ::read(fd, buffer, sizeof buffer)) > 0) received.append(buffer, buffer + n);
        ::close(fd);
      };
    }
    const RunResult r = run({dir.file("in"), destination}, options);
    EXPECT_EQ(r.status, 0) << destination;
    EXPECT_EQ(r.out, program().done_line) << destination;
    if (fifo) {
      EXPECT_EQ(received, text_of(program().output_for(original)));
    }
    const std::vector<std::string> names =
        fifo ? std::vector<std::string>{"fifo", "in"} : std::vector<std::string>{"in"};
    EXPECT_EQ(list_dir(dir.path()), names);
  }
  EXPECT_TRUE(exists("/dev/null"));
}

TEST_P(Cli, RunningOutOfMemoryIsReportedOnOneLine) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizers reserve address space far beyond any limit tried here";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  GTEST_SKIP() << "the sanitizers reserve address space far beyond any limit tried here";
#endif
#endif
  // Raising the address space limit step by step, the program first cannot
  // even be loaded, then cannot allocate its coder object, then runs. Every
  // run in between must end with a message and status 1, never a crash.
  TempDir dir;
  write_file(dir.file("in"), program().source_for(kAbc));
  int out_of_memory_runs = 0;
  for (long long limit = 1 << 20; limit < (256ll << 20); limit += 16 << 10) {
    RunOptions options;
    options.address_space_limit = limit;
    const RunResult r = run({dir.file("in"), dir.file("out")}, options);
    ASSERT_EQ(r.signal, 0) << limit;
    if (r.status == 0) break;
    if (r.status == 127) continue;  // the loader could not map the program
    EXPECT_EQ(r.status, 1) << limit;
    // Past the coder object, opening a file can be what runs out.
    if (r.err == program().path + ": out of memory\n") {
      ++out_of_memory_runs;
    } else {
      EXPECT_NE(r.err.find(": Cannot allocate memory\n"), std::string::npos) << r.err;
    }
    EXPECT_FALSE(exists(dir.file("out"))) << limit;
  }
  EXPECT_GT(out_of_memory_runs, 0);
  EXPECT_EQ(read_file(dir.file("out")), program().output_for(kAbc));
}

INSTANTIATE_TEST_SUITE_P(Programs, Cli, ::testing::ValuesIn(kPrograms),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(OrdunpackCli, RefusesADamagedStream) {
  const Bytes stream = pack(pseudo_random(5000));
  Bytes flipped = stream;
  flipped[flipped.size() / 2] ^= 0x10;
  const std::pair<const char*, Bytes> cases[] = {
      {"not a stream", bytes_of("hello, world\n")},
      {"cut short", Bytes(stream.begin(), stream.end() - 1)},
      {"extended",
       [&] {
         Bytes b = stream;
         b.push_back(0);
         return b;
       }()},
      {"flipped bit", flipped},
  };
  for (const auto& [label, damaged] : cases) {
    TempDir dir;
    write_file(dir.file("in"), damaged);
    const RunResult r = run_program(ORDUNPACK_BIN, {dir.file("in"), dir.file("out")});
    EXPECT_EQ(r.status, 1) << label;
    EXPECT_EQ(r.out, "") << label;
    EXPECT_EQ(r.err, dir.file("in") + ": corrupt or truncated stream\n") << label;
    EXPECT_FALSE(exists(dir.file("out"))) << label;
  }
}

TEST(OrdunpackCli, AFailedRunLeavesTheDestinationAsItWas) {
  // Every way a decode can fail, over a destination that already holds a
  // file's only compressed copy, or is reached through links.
  const Bytes notes = pseudo_text(30000, 4);
  const Bytes stream = pack(notes);
  Bytes flipped = stream;
  flipped[flipped.size() / 3] ^= 0x04;
  struct Case {
    const char* name;
    // Prepares the folder and returns {source, destination, expected stderr}.
    std::vector<std::string> (*setup)(const TempDir&, const Bytes& stream, const Bytes& flipped);
    long long file_size_limit;
  };
  const Case cases[] = {
      {"swapped_arguments",
       [](const TempDir& d, const Bytes& st, const Bytes&) {
         write_file(d.file("notes.txt"), unpack(st).bytes);
         write_file(d.file("notes.txt.op"), st);
         return std::vector<std::string>{d.file("notes.txt"), d.file("notes.txt.op"),
                                         d.file("notes.txt") + ": corrupt or truncated stream\n"};
       },
       -1},
      {"damaged_stream",
       [](const TempDir& d, const Bytes& st, const Bytes& fl) {
         write_file(d.file("notes.txt"), unpack(st).bytes);
         write_file(d.file("bad.op"), fl);
         return std::vector<std::string>{d.file("bad.op"), d.file("notes.txt"),
                                         d.file("bad.op") + ": corrupt or truncated stream\n"};
       },
       -1},
      {"cut_short",
       [](const TempDir& d, const Bytes& st, const Bytes&) {
         write_file(d.file("notes.txt"), bytes_of("old"));
         write_file(d.file("cut.op"), Bytes(st.begin(), st.end() - 3));
         return std::vector<std::string>{d.file("cut.op"), d.file("notes.txt"),
                                         d.file("cut.op") + ": corrupt or truncated stream\n"};
       },
       -1},
      {"read_error",
       [](const TempDir& d, const Bytes&, const Bytes&) {
         write_file(d.file("notes.txt"), bytes_of("old"));
         return std::vector<std::string>{"/proc/self/mem", d.file("notes.txt"),
                                         "/proc/self/mem: Input/output error\n"};
       },
       -1},
      {"write_error_file_too_large",
       [](const TempDir& d, const Bytes& st, const Bytes&) {
         write_file(d.file("notes.txt"), bytes_of("old"));
         write_file(d.file("notes.op"), st);
         return std::vector<std::string>{d.file("notes.op"), d.file("notes.txt"),
                                         d.file("notes.txt") + ": File too large\n"};
       },
       20000},
      {"through_a_symbolic_link",
       [](const TempDir& d, const Bytes&, const Bytes& fl) {
         write_file(d.file("notes.txt"), bytes_of("old"));
         write_file(d.file("bad.op"), fl);
         EXPECT_EQ(::symlink("notes.txt", d.file("link").c_str()), 0);
         return std::vector<std::string>{d.file("bad.op"), d.file("link"),
                                         d.file("bad.op") + ": corrupt or truncated stream\n"};
       },
       -1},
      {"with_a_second_hard_link",
       [](const TempDir& d, const Bytes&, const Bytes& fl) {
         write_file(d.file("notes.txt"), bytes_of("old"));
         write_file(d.file("bad.op"), fl);
         EXPECT_EQ(::link(d.file("notes.txt").c_str(), d.file("other").c_str()), 0);
         return std::vector<std::string>{d.file("bad.op"), d.file("notes.txt"),
                                         d.file("bad.op") + ": corrupt or truncated stream\n"};
       },
       -1},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const auto args = c.setup(dir, stream, flipped);
    const auto before = snapshot(dir.path());
    RunOptions options;
    options.file_size_limit = c.file_size_limit;
    options.ignored_signals = {SIGXFSZ};  // a write past the limit then fails with EFBIG
    const RunResult r = run_program(ORDUNPACK_BIN, {args[0], args[1]}, options);
    EXPECT_EQ(r.status, 1) << c.name;
    EXPECT_EQ(r.out, "") << c.name;
    EXPECT_EQ(r.err, args[2]) << c.name;
    EXPECT_EQ(snapshot(dir.path()), before) << c.name;
  }
}

}  // namespace
}  // namespace ordpack_test
