// ordpack run as a process: messages, exit statuses and files left behind.
#include <gtest/gtest.h>
#include <unistd.h>

#include "test_support.h"

namespace ordpack_test {
namespace {

const std::string kOrdpack = ORDPACK_BIN;
const Bytes kAbc = bytes_of("abc");
// The hand check in ordtrace_output_test.cpp derives these seven bytes, so a change to the coding
// has to update both places.
const Bytes kAbcStream = {0x61, 0x00, 0x9E, 0xD3, 0x04, 0x00, 0x00};

TEST(OrdpackCli, CompressesAFile) {
  TempDir dir;
  write_file(dir.file("in"), kAbc);
  const RunResult r = run_program(kOrdpack, {dir.file("in"), dir.file("out")});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "done(encoder)!\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(read_file(dir.file("out")), kAbcStream);
}

TEST(OrdpackCli, EmptySourceGivesTheMinimalStream) {
  TempDir dir;
  write_file(dir.file("in"), {});
  const RunResult r = run_program(kOrdpack, {dir.file("in"), dir.file("out")});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "done(encoder)!\n");
  // END_OF_STREAM alone narrows 0000-FFFF to FF00-FFFF, since 65536*256/257 = 65280. The shared
  // 11111111 is sent and low becomes 0000; its 16 termination bits and a whole zero byte of fill
  // make up the four bytes.
  EXPECT_EQ(read_file(dir.file("out")), (Bytes{0xFF, 0x00, 0x00, 0x00}));
}

TEST(OrdpackCli, ReplacesAnExistingDestination) {
  TempDir dir;
  write_file(dir.file("in"), kAbc);
  // Far longer than the seven bytes that replace it, so any old tail left behind would make the
  // comparison fail.
  write_file(dir.file("out"), repeat('x', 5000));
  const RunResult r = run_program(kOrdpack, {dir.file("in"), dir.file("out")});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(read_file(dir.file("out")), kAbcStream);
}

TEST(OrdpackCli, ReadsAPipe) {
  TempDir dir;
  // More than the 64 KiB a Linux pipe holds by default, so the input cannot all be waiting at once
  // and has to be read in several pieces.
  const Bytes input = repeat('q', 100000);
  const RunResult r = run_program(kOrdpack, {"/dev/stdin", dir.file("out")}, input);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(read_file(dir.file("out")), encode_bytes(input));
}

TEST(OrdpackCli, WrongArgumentCountPrintsUsage) {
  const std::vector<std::vector<std::string>> cases = {{}, {"in"}, {"in", "out", "extra"}};
  for (const auto& names : cases) {
    TempDir dir;
    write_file(dir.file("in"), kAbc);
    std::vector<std::string> args;
    // Full paths inside the temporary folder, so a file created by mistake would show up in the
    // listing below. The source exists, which leaves the argument count as the only reason to
    // fail.
    for (const auto& n : names) args.push_back(dir.file(n));
    const RunResult r = run_program(kOrdpack, args);
    EXPECT_EQ(r.status, 1) << names.size();
    EXPECT_EQ(r.out, "Usage: " + kOrdpack + " from-file to-file\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(list_dir(dir.path()), std::vector<std::string>{"in"}) << names.size();
  }
}

// Each failure: the exact message on standard error, status 1, and the
// destination absent afterwards (or, for devices, not removed).
struct FailureCase {
  const char* name;
  // Prepares the folder and returns {source, destination, expected stderr}.
  std::vector<std::string> (*setup)(const TempDir&);
  // Standard output for the case: empty unless the coding finished before the failure was noticed.
  const char* expected_out;
};

// The lambdas capture nothing, which is what lets them convert to the plain function pointer in
// setup.
const FailureCase kFailures[] = {
    {"missing_source",
     [](const TempDir& d) {
       return std::vector<std::string>{d.file("nope"), d.file("out"),
                                       d.file("nope") + ": No such file or directory\n"};
     },
     ""},
    {"destination_in_missing_folder",
     [](const TempDir& d) {
       write_file(d.file("in"), kAbc);
       return std::vector<std::string>{d.file("in"), d.file("no/out"),
                                       d.file("no/out") + ": No such file or directory\n"};
     },
     ""},
    {"destination_is_a_folder",
     [](const TempDir& d) {
       write_file(d.file("in"), kAbc);
       return std::vector<std::string>{d.file("in"), d.path(), d.path() + ": Is a directory\n"};
     },
     ""},
    {"folder_as_source",
     [](const TempDir& d) {
       return std::vector<std::string>{d.path(), d.file("out"), d.path() + ": Is a directory\n"};
     },
     ""},
    {"read_failure_midway",
     // Reading this process's memory at address 0 fails with EIO.
     [](const TempDir& d) {
       // The destination exists beforehand, yet the test expects it gone: a read that fails midway
       // does not bring the earlier file back.
       write_file(d.file("out"), kAbc);
       return std::vector<std::string>{"/proc/self/mem", d.file("out"),
                                       "/proc/self/mem: Input/output error\n"};
     },
     ""},
    {"full_device",
     [](const TempDir& d) {
       write_file(d.file("in"), kAbc);
       // Opening /dev/full works but writing to it fails with ENOSPC. With three bytes of source
       // the error surfaces only after the success line is out, hence the expected output.
       return std::vector<std::string>{d.file("in"), "/dev/full",
                                       "/dev/full: No space left on device\n"};
     },
     "done(encoder)!\n"},
    {"full_device_large_source",
     [](const TempDir& d) {
       // Large enough for the write error to arrive while coding is still going on, so the success
       // line is never printed.
       write_file(d.file("in"), repeat('z', 3000000));
       return std::vector<std::string>{d.file("in"), "/dev/full",
                                       "/dev/full: No space left on device\n"};
     },
     ""},
};

TEST(OrdpackCli, FailuresReportAndLeaveNoOutput) {
  for (const FailureCase& c : kFailures) {
    TempDir dir;
    const auto spec = c.setup(dir);
    const RunResult r = run_program(kOrdpack, {spec[0], spec[1]});
    EXPECT_EQ(r.status, 1) << c.name;
    EXPECT_EQ(r.out, c.expected_out) << c.name;
    EXPECT_EQ(r.err, spec[2]) << c.name;
    // The device cases never name a file in the folder; that the device itself survived is checked
    // once, after the loop.
    if (spec[1] != "/dev/full") {
      EXPECT_FALSE(exists(dir.file("out"))) << c.name;
    }
  }
  EXPECT_TRUE(exists("/dev/full"));
}

TEST(OrdpackCli, RefusesToOverwriteItsSource) {
  TempDir dir;
  write_file(dir.file("in"), kAbc);
  // A hard link has its own name and a symbolic link its own path, so comparing the argument
  // strings would miss both; they have to be recognised as the same file.
  ASSERT_EQ(::link(dir.file("in").c_str(), dir.file("hard").c_str()), 0);
  ASSERT_EQ(::symlink(dir.file("in").c_str(), dir.file("soft").c_str()), 0);
  for (const char* other : {"in", "hard", "soft"}) {
    const RunResult r = run_program(kOrdpack, {dir.file("in"), dir.file(other)});
    EXPECT_EQ(r.status, 1) << other;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, dir.file(other) + ": source and destination are the same file\n");
    // Opening the destination for writing would empty the source before it was read, so the
    // refusal must come first.
    EXPECT_EQ(read_file(dir.file("in")), kAbc) << other;
  }
}

}  // namespace
}  // namespace ordpack_test
