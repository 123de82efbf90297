// ordpack and ordunpack run as processes: messages, exit statuses and the
// files they leave behind.
#include <gtest/gtest.h>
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
};

const Program kPrograms[] = {
    {"ordpack", ORDPACK_BIN, "done(encoder)!\n", [](const Bytes& b) { return b; },
     [](const Bytes& b) { return encode_bytes(b); }},
    {"ordunpack", ORDUNPACK_BIN, "done(decoder)!\n", [](const Bytes& b) { return encode_bytes(b); },
     [](const Bytes& b) { return b; }},
};

void PrintTo(const Program& p, std::ostream* os) {
  *os << p.name;
}

class Cli : public ::testing::TestWithParam<Program> {
 protected:
  const Program& program() const { return GetParam(); }
  RunResult run(const std::vector<std::string>& args, const Bytes& stdin_data = {}) const {
    return run_program(program().path, args, stdin_data);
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
// destination file afterwards (devices are never removed).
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
    const RunResult r = run({args[0], args[1]});
    EXPECT_EQ(r.status, 1) << f.name;
    const bool done_first = f.prints_done_first && program().done_line == "done(encoder)!\n";
    EXPECT_EQ(r.out, done_first ? program().done_line : "") << f.name;
    EXPECT_EQ(r.err, args[2]) << f.name;
    EXPECT_FALSE(exists(dir.file("out"))) << f.name;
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

INSTANTIATE_TEST_SUITE_P(Programs, Cli, ::testing::ValuesIn(kPrograms),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(OrdunpackCli, RefusesADamagedStream) {
  const Bytes stream = encode_bytes(pseudo_random(5000));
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

}  // namespace
}  // namespace ordpack_test
