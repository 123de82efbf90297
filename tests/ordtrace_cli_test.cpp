// ordtrace's command line: wrong arguments, help and version, options,
// where the trace and the page go, and failures that keep an existing page.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "ordtrace_output.h"
#include "test_support.h"

namespace ordpack_test {
namespace {

// Runs the ordtrace program as a child process and checks what a user would see: exit status, both
// output streams, and the files in a temporary directory. Command line mistakes are tabled with
// their exact messages, and accepted spellings are compared with the output of a plain run. The
// page tests cover its permissions and its window of bytes. Tests of failing runs also list the
// directory, to show that nothing new was left there and that an earlier page or the source kept
// its content.
const std::string kOrdtrace = ORDTRACE_BIN;

// ordtrace run on input with --html after options.
PageRun run_page(const Bytes& input, const std::vector<std::string>& options) {
  // The qualification is needed: unqualified, the name would find only this two-argument wrapper,
  // which hides the three-argument function of the enclosing namespace.
  return ordpack_test::run_page(kOrdtrace, input, options);
}

// Built from kOrdtrace, so it must stay below it: within one source file such objects are
// initialised in the order of their definitions. The usage text names the program by the path it
// was run as.
const std::string kUsage = "Usage: " + kOrdtrace + " [OPTION]... from-file\n";

// Each case has one mistake and one exact message. A number too large to hold, such as the one of
// 23 nines, is reported like text that is no number, while one that can be read but is not
// allowed, such as --bytes 4097, gets the range instead.
TEST(OrdtraceCli, WrongCommandLinesNameTheArgument) {
  TempDir dir;
  write_file(dir.file("in"), bytes_of("abc"));
  const std::string in = dir.file("in");
  const std::string page = dir.file("a.html");
  const struct {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{}, "missing from-file"},
      {{in, dir.file("two")}, dir.file("two") + ": a second from-file"},
      {{"--bogus", in}, "--bogus: unknown option"},
      {{"--bogus=3", in}, "--bogus=3: unknown option"},
      {{"-x", in}, "-x: unknown option"},
      {{"--tsv=yes", in}, "--tsv: takes no value"},
      {{in, "--html"}, "--html: needs a value"},
      {{"--html", page, "--html", dir.file("b.html"), in}, "--html: given twice"},
      {{in, "--limit"}, "--limit: needs a value"},
      {{"--limit", "-1", in}, "--limit: '-1' is not a decimal number"},
      {{"--limit", "abc", in}, "--limit: 'abc' is not a decimal number"},
      {{"--limit", "5x", in}, "--limit: '5x' is not a decimal number"},
      {{"--limit", "", in}, "--limit: '' is not a decimal number"},
      {{"--limit", " 5", in}, "--limit: ' 5' is not a decimal number"},
      {{"--limit", "99999999999999999999999", in},
       "--limit: '99999999999999999999999' is not a decimal number"},
      {{"--limit", "1", "--limit", "2", in}, "--limit: given twice"},
      {{"--html", page, "--from", "x1", in}, "--from: 'x1' is not a decimal number"},
      {{"--html", page, "--bytes", "0", in}, "--bytes: 0 is out of range (1 to 4096)"},
      {{"--html", page, "--bytes=4097", in}, "--bytes: 4097 is out of range (1 to 4096)"},
      {{"--html", page, "--narrowings", "0", in}, "--narrowings: 0 is out of range (1 to 64)"},
      {{"--html", page, "--narrowings", "65", in}, "--narrowings: 65 is out of range (1 to 64)"},
      {{"--html", page, "--context", "256", in},
       "--context: '256' is not a byte (0 to 255, 0xHH or one character)"},
      {{"--html", page, "--context", "0x1", in},
       "--context: '0x1' is not a byte (0 to 255, 0xHH or one character)"},
      {{"--html", page, "--context", "ab", in},
       "--context: 'ab' is not a byte (0 to 255, 0xHH or one character)"},
      {{"--from", "3", in}, "--from: only with --html"},
      {{"--context", "a", "--tsv", in}, "--context: only with --html"},
      {{"--work", "1", in}, "--work: only with --html"},
      {{"--html", page, "--work", "x", in}, "--work: 'x' is not a decimal number"},
  };
  for (const auto& c : cases) {
    const RunResult r = run_program(kOrdtrace, c.args);
    EXPECT_EQ(r.status, 1) << c.message;
    // Both on standard error: standard output, often a file, stays empty.
    EXPECT_EQ(r.err, c.message + "\n" + kUsage);
    EXPECT_EQ(r.out, "") << c.message;
  }
  // Several cases name a page, yet only the input may be there afterwards: a refused command line
  // creates no file.
  EXPECT_EQ(list_dir(dir.path()), std::vector<std::string>{"in"});
}

TEST(OrdtraceCli, HelpListsEveryOptionAndVersionIsTheProjects) {
  for (const char* help_option : {"--help", "-h"}) {
    const RunResult help = run_program(kOrdtrace, {help_option});
    EXPECT_EQ(help.status, 0) << help_option;
    EXPECT_EQ(help.err, "") << help_option;
    // rfind with position 0 can match only at the very start, so this checks that the help begins
    // with the usage line.
    EXPECT_EQ(help.out.rfind(kUsage, 0), 0u) << help.out;
    // One line each, starting with the option.
    for (const char* option :
         {"--tsv", "--limit N", "--html FILE", "--trace", "--from OFFSET", "--bytes N",
          "--narrowings N", "--context BYTE", "--decoder", "--compare THEIRS",
          "--check-coder COMMAND", "--check-decoder COMMAND", "--timeout SECONDS", "-v, --verbose",
          "-h, --help", "-V, --version"}) {
      // The line break and two blanks before the option, and the blank after it, keep mentions
      // inside other descriptions from being counted. A new option needs its own entry in the list
      // above to be covered.
      EXPECT_EQ(occurrences(help.out, std::string("\n  ") + option + " "), 1u) << option;
    }
  }
  for (const char* version_option : {"--version", "-V"}) {
    const RunResult version = run_program(kOrdtrace, {version_option});
    EXPECT_EQ(version.status, 0) << version_option;
    EXPECT_EQ(version.out, std::string("ordtrace (ordpack) ") + ORDPACK_VERSION + "\n");
    EXPECT_EQ(version.err, "") << version_option;
  }
}

TEST(OrdtraceCli, ValuesAfterAnEqualsSignAndAbbreviations) {
  TempDir dir;
  write_file(dir.file("in"), bytes_of("abc"));
  const std::string expected =
      run_program(kOrdtrace, {"--tsv", "--limit", "2", dir.file("in")}).out;
  // Each spelling must print exactly what the plain one does: a value after an equals sign,
  // shortened names placed after the file, and -- to end the options. --ts is as short as --tsv
  // can get without also fitting --trace and --timeout.
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"--tsv", "--limit=2", dir.file("in")},
           {dir.file("in"), "--lim=2", "--ts"},
           {"--limit", "2", "--tsv", "--", dir.file("in")},
       }) {
    const RunResult r = run_program(kOrdtrace, args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, expected);
  }
}

TEST(OrdtraceCli, WithAPageTheTraceIsPrintedOnlyWhenAskedFor) {
  const Bytes input = bytes_of("abc");
  TempDir dir;
  write_file(dir.file("in"), input);
  const std::string plain = run_program(kOrdtrace, {dir.file("in")}).out;
  const std::string tsv = run_program(kOrdtrace, {"--tsv", dir.file("in")}).out;
  const std::string limited = run_program(kOrdtrace, {"--limit", "1", dir.file("in")}).out;
  // Pairs the options given along with --html with the standard output expected. Asking for the
  // trace can be done by --trace, but --tsv or --limit alone does it as well, and the output must
  // equal that of the same run without a page.
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{}, ""},
      {{"--trace"}, plain},
      {{"--tsv"}, tsv},
      {{"--limit", "1"}, limited},
  };
  for (const auto& [options, expected] : cases) {
    const PageRun run = run_page(input, options);
    EXPECT_EQ(run.result.status, 0);
    EXPECT_EQ(run.result.out, expected) << options.size();
    EXPECT_EQ(run.result.err, "");
    EXPECT_NE(run.page.find("<h2>Summary</h2>"), std::string::npos);
  }
}

// The expected mode is the source's, without execute bits and without what the umask takes away.
// For 0755 and umask 022, 0755 & 0666 is 0644, and the umask removes nothing more; for 0666 and
// umask 027, the group loses write and others lose everything, giving 0640.
TEST(OrdtraceCli, PageHasTheSourcesReadAndWriteBitsOnly) {
  const struct {
    int source_mode;
    int umask;
    int page_mode;
  } cases[] = {
      {0755, 022, 0644},
      {0700, 022, 0600},
      {0666, 027, 0640},
      {0640, 0, 0640},
  };
  for (const auto& c : cases) {
    TempDir dir;
    // The literal is split because a hex escape takes every hex digit that follows: unsplit, the E
    // would become part of the escape.
    write_file(dir.file("in"), bytes_of("\x7F"
                                        "ELF"));
    // chmod is not subject to the umask, so the source gets exactly this mode whatever umask the
    // test itself runs under.
    ASSERT_EQ(::chmod(dir.file("in").c_str(), static_cast<mode_t>(c.source_mode)), 0);
    RunOptions options;
    options.umask = c.umask;
    // The same command is run twice in one directory: the first run creates the page, the second
    // replaces it, and the mode must come out the same. The flag itself serves only the failure
    // message.
    for (const bool replace : {false, true}) {
      const RunResult r =
          run_program(kOrdtrace, {"--html", dir.file("page.html"), dir.file("in")}, options);
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(mode_of(dir.file("page.html")), c.page_mode)
          << std::oct << c.source_mode << " umask " << c.umask << " replace " << replace;
    }
  }
}

TEST(OrdtraceCli, WindowPastTheEndIsRefusedAndKeepsThePage) {
  TempDir dir;
  write_file(dir.file("in"), bytes_of("abc"));
  const Bytes old_page = bytes_of("<p>an earlier page</p>");
  write_file(dir.file("page.html"), old_page);
  // With 3 bytes the valid offsets are 0 to 2, so 3 is the first one refused, although
  // END_OF_STREAM is coded there.
  for (const char* from : {"3", "1000"}) {
    const RunResult r =
        run_program(kOrdtrace, {"--from", from, "--html", dir.file("page.html"), dir.file("in")});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, std::string("--from: ") + from + " is past the end of the input (3 bytes)\n");
    EXPECT_EQ(read_file(dir.file("page.html")), old_page);
    EXPECT_EQ(list_dir(dir.path()), (std::vector<std::string>{"in", "page.html"}));
  }
  // A byte to work by hand must be one of the window's.
  for (const char* work : {"3", "1000"}) {
    // --bytes 2 without --from makes the window bytes 0 and 1.
    const RunResult r = run_program(kOrdtrace, {"--work", work, "--bytes", "2", "--html",
                                                dir.file("page.html"), dir.file("in")});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, std::string("--work: byte ") + work +
                         " is not in the window the page shows (--from, --bytes)\n");
    EXPECT_EQ(read_file(dir.file("page.html")), old_page);
  }
  // Byte 4 of abcabc is the second b after an a; the pair first occurs at bytes 0 and 1, which is
  // why the heading calls it seen before.
  const PageRun worked = run_page(bytes_of("abcabc"), {"--work", "4"});
  EXPECT_EQ(worked.result.status, 0);
  EXPECT_NE(worked.page.find("<h3>Byte 4: &#39;b&#39; after &#39;a&#39; &#8212; a cheap step: a "
                             "pair seen before; asked for</h3>"),
            std::string::npos);
  // The last byte starts a window of one byte and END_OF_STREAM.
  const PageRun last = run_page(bytes_of("abc"), {"--from", "2"});
  EXPECT_EQ(last.result.status, 0);
  // Two rows: the byte c at offset 2 and END_OF_STREAM.
  EXPECT_EQ(details_rows(last.page).size(), 2u);
}

// Covers a source that cannot be opened or read, a page that cannot be written, and a page that is
// the source itself. In each case the message starts with the path at fault.
TEST(OrdtraceCli, FailuresNameThePath) {
  TempDir dir;
  write_file(dir.file("in"), bytes_of("abc"));
  const std::string page = dir.file("page.html");
  const std::string cases[][3] = {
      // {source, page, standard error}
      {dir.file("nope"), page, dir.file("nope") + ": No such file or directory\n"},
      {dir.path(), page, dir.path() + ": Is a directory\n"},
      // Reading this process's memory at address 0 fails with EIO.
      {"/proc/self/mem", page, "/proc/self/mem: Input/output error\n"},
      {dir.file("in"), dir.file("no/page.html"),
       dir.file("no/page.html") + ": No such file or directory\n"},
      {dir.file("in"), dir.path(), dir.path() + ": Is a directory\n"},
      {dir.file("in"), dir.file("in"),
       dir.file("in") + ": source and destination are the same file\n"},
  };
  for (const auto& [source, html, message] : cases) {
    const RunResult r = run_program(kOrdtrace, {"--limit", "0", "--html", html, source});
    EXPECT_EQ(r.status, 1) << source;
    EXPECT_EQ(r.err, message);
    // The directory must hold nothing but the input, so neither a partial page nor a helper file
    // may stay behind.
    EXPECT_EQ(list_dir(dir.path()), std::vector<std::string>{"in"}) << source;
    // Matters most for the last case, where writing the page would have overwritten the input.
    EXPECT_EQ(read_file(dir.file("in")), bytes_of("abc")) << source;
  }
}

// The source fails on reading, after the command line has been accepted, and the earlier page must
// still be there byte for byte.
TEST(OrdtraceCli, FailedRunKeepsAnExistingPage) {
  TempDir dir;
  const Bytes old_page = bytes_of("<p>an earlier page</p>");
  write_file(dir.file("page.html"), old_page);
  const RunResult r =
      run_program(kOrdtrace, {"--limit", "0", "--html", dir.file("page.html"), "/proc/self/mem"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "/proc/self/mem: Input/output error\n");
  EXPECT_EQ(read_file(dir.file("page.html")), old_page);
  EXPECT_EQ(list_dir(dir.path()), std::vector<std::string>{"page.html"});
}

TEST(OrdtraceCli, ReadsAPipeAndOptionsAfterTheFile) {
  // 70000 bytes are more than the 65536 that a Linux pipe holds by default, so the input cannot
  // sit in the pipe all at once.
  const Bytes input = repeat('q', 70000);
  const RunResult r = run_program(kOrdtrace, {"/dev/stdin", "--tsv", "--limit", "1"}, input);
  EXPECT_EQ(r.status, 0);
  const TsvTrace t = parse_tsv(r.out);
  // --limit cuts only the printed records; the totals checked below still cover the whole input.
  EXPECT_EQ(t.rows.size(), 1u);
  EXPECT_EQ(t.values.at("stream bytes"), std::to_string(pack(input).size()));
  // All but the first q are counted in one row, 69999 in all. It is halved after 16127 of them and
  // then after every further 8064, as each halving takes the total from 16384 to 8320. The
  // remaining 53872 hold six such stretches, so 1 + 6 = 7.
  EXPECT_EQ(t.values.at("halvings"), "7");
}

}  // namespace
}  // namespace ordpack_test
