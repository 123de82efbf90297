// ordtrace --check-coder and --check-decoder: that each case of the table
// holds what its name says, the verdicts on one case, and the learner's
// coder with each of its mistakes, ordunpack, and commands that fail, run
// through the program as a user runs them.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <set>

#include "coder_check.h"
#include "coder_trace.h"
#include "ordtrace_output.h"
#include "test_support.h"

namespace ordpack_test {
namespace {

using ordpack::CaseResult;
using ordpack::DecoderVerdict;

// Passed to env as the program to run, and also expected word for word in the usage text that
// WrongCommandLinesNameTheArgument compares, so both have to be spelled the same way.
const std::string kOrdtrace = ORDTRACE_BIN;
const std::string kOrdunpack = ORDUNPACK_BIN;
// The learner's coder, run by Debian's Python as a learner would run it.
const std::string kLearner = std::string("/usr/bin/python3 '") + LEARNER_CODER + "'";

// Finds an encoder case by its exact name. The search stops at the first match, which is the only
// one as long as names are unique; EachCaseHoldsWhatItsNameSays checks that.
const ordpack::CoderCase& coder_case(const std::string& name) {
  const auto& all = ordpack::coder_cases();
  const auto found = std::find_if(all.begin(), all.end(),
                                  [&](const ordpack::CoderCase& c) { return c.name == name; });
  EXPECT_NE(found, all.end()) << name;
  return *found;
}

// The same lookup in the decoder table. An encoder case and the decoder case made from its stream
// share one name, so "text" or "byte-boundary" can be asked for in either table.
const ordpack::DecoderCase& decoder_case(const std::string& name) {
  const auto& all = ordpack::decoder_cases();
  const auto found = std::find_if(all.begin(), all.end(),
                                  [&](const ordpack::DecoderCase& c) { return c.name == name; });
  EXPECT_NE(found, all.end()) << name;
  return *found;
}

// What our encoder does with a case's input, in the terms the cases speak.
struct Coded {
  std::vector<std::uint64_t> halvings;  // positions of the symbols whose update halved
  // The largest owed_after seen over all steps, not the count left at the end; that one is in
  // end.owed.
  std::int32_t most_owed = 0;
  std::int32_t last_total = 0;  // the row total END_OF_STREAM was coded with
  // What finish() returns once END_OF_STREAM has been coded: here the fill bits and the bits still
  // owed are read from it.
  ordpack::TraceEnd end;
};

// Runs an input through the observer one symbol at a time and keeps only what the case names speak
// of. The observer is local, so each call starts from a fresh model and no case affects another.
Coded code(const std::string& input) {
  ordpack::CoderObserver observer;
  Coded c;
  // The bound is <= because there is one step more than there are bytes: the last one codes
  // END_OF_STREAM. An empty input still takes that single step. The cast to unsigned char makes
  // byte 0xff the symbol 255; a plain signed char would give -1.
  for (std::size_t i = 0; i <= input.size(); ++i) {
    const ordpack::TraceStep& s = observer.step(
        i < input.size() ? static_cast<unsigned char>(input[i]) : ordpack::END_OF_STREAM);
    if (s.halved) c.halvings.push_back(s.position);
    c.most_owed = std::max(c.most_owed, s.owed_after);
    // Overwritten at each step, so what remains after the loop is the total of the END_OF_STREAM
    // step.
    c.last_total = s.total;
  }
  // Must follow the END_OF_STREAM step, since it closes the stream that the steps built up.
  c.end = observer.finish();
  return c;
}

TEST(CoderCheck, EachCaseHoldsWhatItsNameSays) {
  std::size_t size = 0;
  std::set<std::string> names;
  for (const ordpack::CoderCase& c : ordpack::coder_cases()) {
    size += c.input.size();
    // insert() reports false in .second for a name already in the set, so a duplicate fails here.
    // The lookups by name depend on this.
    EXPECT_TRUE(names.insert(c.name).second) << c.name;
    EXPECT_FALSE(c.why.empty()) << c.name;
  }
  // Small enough for a coder in Python to run the whole table in seconds.
  EXPECT_LE(size, 100000u);

  EXPECT_EQ(coder_case("empty").input, "");
  EXPECT_EQ(coder_case("one-byte").input.size(), 1u);
  const std::string& every = coder_case("every-byte").input;
  // 256 distinct values in an input of 256 bytes: together the two checks mean that each byte
  // value occurs exactly once.
  EXPECT_EQ(std::set<char>(every.begin(), every.end()).size(), 256u);
  EXPECT_EQ(every.size(), 256u);

  // The row of context 0x00 one short of the halving, halved by the last
  // byte, and halved twice, the second time by the last byte as well.
  const Coded before = code(coder_case("before-halving").input);
  EXPECT_TRUE(before.halvings.empty());
  // 16383 is the total END_OF_STREAM meets when no update has halved yet; the case named halving
  // has its one halving at its last byte.
  EXPECT_EQ(before.last_total, 16383);
  const std::string& first = coder_case("halving").input;
  // The braces make a vector of one element, the position of the last byte. Parentheses would make
  // a vector of size() - 1 zeros instead. Positions count from 0, so an input of N bytes ends at N
  // - 1.
  EXPECT_EQ(code(first).halvings, std::vector<std::uint64_t>{first.size() - 1});
  const std::string& twice = coder_case("halved-twice").input;
  const Coded twice_coded = code(twice);
  // ASSERT rather than EXPECT, because the next line reads element 1 and must not run on a shorter
  // vector.
  ASSERT_EQ(twice_coded.halvings.size(), 2u);
  EXPECT_EQ(twice_coded.halvings[1], twice.size() - 1);
  for (const char* name : {"before-halving", "halving", "halved-twice"}) {
    const std::string& input = coder_case(name).input;
    // Nothing but zero bytes, so that every byte after the first is coded in the context of a 0x00
    // and its counts gather in one row. The cast matches the signed type that std::count returns.
    EXPECT_EQ(std::count(input.begin(), input.end(), '\0'), static_cast<long>(input.size()))
        << name;
  }

  // The termination ends on a byte boundary: the fill is a whole byte.
  EXPECT_EQ(code(coder_case("byte-boundary").input).end.fill, "00000000");
  // More owed bits at once than a byte can count, and some owed at the end.
  const Coded owing = code(coder_case("owed-bits").input);
  EXPECT_GT(owing.most_owed, 255);
  EXPECT_GT(owing.end.owed, 0);
  const std::string& top = coder_case("top").input;
  EXPECT_EQ(std::count(top.begin(), top.end(), '\xff'), static_cast<long>(top.size()));
  EXPECT_GE(top.size(), 4096u);
}

// The tutorial's tables list every case, and its size is the table's.
TEST(CoderCheck, TheTutorialListsEveryCase) {
  // The tutorial is read as plain text, so the checks below depend on its exact table markup and
  // on the wording of its sentence about the size.
  const Bytes doc = read_file(CHECK_YOUR_CODER);
  const std::string text(doc.begin(), doc.end());
  std::size_t size = 0;
  for (const ordpack::CoderCase& c : ordpack::coder_cases()) {
    // The needle is the start of a table row, such as a newline and then | `halving` |. A mention
    // in running text does not count, and the backquotes keep halving from matching inside
    // before-halving. Exactly one row is wanted, so a doubled row fails as well.
    EXPECT_EQ(occurrences(text, "\n| `" + c.name + "` |"), 1u) << c.name;
    size += c.input.size();
  }
  for (const ordpack::DecoderCase& c : ordpack::decoder_cases()) {
    // The accepted decoder cases carry the encoder cases' names and were looked for in the loop
    // above; only the refused ones need rows of their own.
    if (!c.must_accept()) {
      EXPECT_EQ(occurrences(text, "\n| `" + c.name + "` |"), 1u) << c.name;
    }
  }
  // Writes the total with a thousands comma. %03zu keeps the zeros of the lower part: 61007 gives
  // 61 and 7, printed as "61,007". This form suits totals from 1,000 to 999,999, and the table is
  // held to at most 100,000. Changing any case's input length means changing the tutorial's
  // sentence too.
  const std::string thousands = ordpack::format("%zu,%03zu", size / 1000, size % 1000);
  EXPECT_NE(text.find("The whole table is " + thousands + " bytes."), std::string::npos)
      << thousands;
}

TEST(CoderCheck, DecoderCasesAreOurStreamsWholeOrRefused) {
  // Every encoder case's stream, which ours restores to its input.
  for (const ordpack::CoderCase& c : ordpack::coder_cases()) {
    // Found by the encoder case's name, so adding an encoder case requires a decoder case with the
    // same name, the input as its restored bytes and the packed input as its stream.
    const ordpack::DecoderCase& d = decoder_case(c.name);
    EXPECT_EQ(d.verdict, DecoderVerdict::accepted) << c.name;
    EXPECT_EQ(d.restored, c.input) << c.name;
    const Bytes stream = pack(bytes_of(c.input));
    EXPECT_EQ(d.stream, std::string(stream.begin(), stream.end())) << c.name;
  }
  // The damaged ones, each refused as it says.
  const std::string text = decoder_case("text").stream;
  // This stream's fill is a whole zero byte, so taking off its last byte removes the fill and
  // nothing else. That is how cut-before-the-fill is checked below.
  const std::string boundary = decoder_case("byte-boundary").stream;
  const struct {
    const char* name;
    DecoderVerdict verdict;
  } damaged[] = {
      {"cut-to-nothing", DecoderVerdict::cut},
      {"cut-to-one-byte", DecoderVerdict::cut},
      {"cut-in-the-middle", DecoderVerdict::cut},
      {"cut-in-the-termination", DecoderVerdict::cut},
      {"cut-before-the-fill", DecoderVerdict::cut},
      {"byte-after-the-end", DecoderVerdict::extended},
      {"flipped-body-bit", DecoderVerdict::damaged},
      {"flipped-termination-bit", DecoderVerdict::damaged},
      {"fill-not-zero", DecoderVerdict::damaged},
  };
  for (const auto& d : damaged) {
    const ordpack::DecoderCase& c = decoder_case(d.name);
    // Compares the kind of refusal, not just that there is one: a case listed as cut that came out
    // as damaged would fail, with the decoder's reason in the message.
    EXPECT_EQ(c.verdict, d.verdict) << d.name << ": " << c.reason;
    EXPECT_FALSE(c.must_accept()) << d.name;
  }
  // Closes the table from the other side: a decoder case that is neither an encoder case's stream
  // nor in the list above makes the sizes differ. A new damaged case has to be added to that list.
  EXPECT_EQ(ordpack::decoder_cases().size(), ordpack::coder_cases().size() + std::size(damaged));
  EXPECT_EQ(decoder_case("cut-before-the-fill").stream, boundary.substr(0, boundary.size() - 1));
  // std::string(1, '\0') is a string of one zero byte. Appending the literal "\0" would add
  // nothing, since it is read as an empty C string.
  EXPECT_EQ(decoder_case("byte-after-the-end").stream, text + std::string(1, '\0'));
  // A flipped bit is one bit: the stream keeps its length.
  for (const char* name : {"flipped-body-bit", "flipped-termination-bit", "fill-not-zero"}) {
    const std::string& s = decoder_case(name).stream;
    // The loop below indexes both strings by s.size(), so unequal lengths have to stop the test
    // here.
    ASSERT_EQ(s.size(), text.size()) << name;
    int differing = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
      // XOR leaves a 1 for each bit that differs, and popcount adds them up over the stream. The
      // cast matters where char is signed: 0x80 against 0x00 would be widened to 0xffffff80 and
      // count as 25 bits instead of 1.
      differing += __builtin_popcount(static_cast<unsigned char>(s[i] ^ text[i]));
    }
    EXPECT_EQ(differing, 1) << name;
  }
}

// Calls the judging functions directly, without running a command, so the exact wording of each
// verdict can be tested on streams and traces made by hand.
TEST(CoderCheck, VerdictsOnOneCase) {
  const ordpack::CoderCase& text = coder_case("text");
  const Bytes ours = pack(bytes_of(text.input));
  const std::string stream(ours.begin(), ours.end());
  // A null trace pointer means that the command gave no trace, and only the stream is compared.
  EXPECT_EQ(ordpack::check_encoder_case(text, stream, nullptr).line, "same text");

  std::string wrong = stream;
  // Flips the lowest bit of the byte at index 100 and keeps the length, so the difference lies
  // inside the stream and is not a missing or extra end.
  wrong[100] = static_cast<char>(wrong[100] ^ 1);
  const CaseResult differ = ordpack::check_encoder_case(text, wrong, nullptr);
  EXPECT_EQ(differ.outcome, CaseResult::Outcome::differ);
  // rfind with position 0 can match only at the start, so a result of 0 means "begins with". The
  // tests below use the same idiom. The symbol's number is left open here because it depends on
  // the text.
  EXPECT_EQ(differ.line.rfind("differ text: differ at symbol ", 0), 0u) << differ.line;
  // The last six characters are ": bits", so bits is the only field named: without a trace there
  // is nothing else to compare.
  EXPECT_EQ(differ.line.substr(differ.line.size() - 6), ": bits");
  EXPECT_EQ(differ.explanation.rfind(differ.comparison.first_line + "\n", 0), 0u);

  // A trace is compared first; one that cannot be read fails the case.
  const std::string trace = "pos\n0\nnot-a-number\n";
  const CaseResult unreadable = ordpack::check_encoder_case(text, stream, &trace);
  EXPECT_EQ(unreadable.outcome, CaseResult::Outcome::failed);
  EXPECT_EQ(unreadable.line.rfind("failed text: their trace: line 3", 0), 0u) << unreadable.line;
  const std::string short_trace = "pos\n0\n";
  // This trace can be read but stops after the row for symbol 0. The first row it lacks is symbol
  // 1's, and the verdict is a difference there, not a failure, even though the stream is right.
  EXPECT_EQ(ordpack::check_encoder_case(text, stream, &short_trace).line,
            "differ text: differ at symbol 1: pos");

  const ordpack::DecoderCase& whole = decoder_case("one-byte");
  const ordpack::DecoderCase& cut = decoder_case("cut-in-the-middle");
  // Each row is a case, whether the decoder accepted the stream, what it restored, and the line
  // expected. The one-byte case restores to "a" (0x61): "b" differs at byte 0, while "ab" agrees
  // as far as "a" goes and is only longer. For a cut stream refusal is the right answer, and
  // accepting it is wrong whatever was restored.
  const struct {
    const ordpack::DecoderCase& c;
    bool accepted;
    std::string restored;
    std::string line;
  } decoders[] = {
      {whole, true, whole.restored, "same one-byte"},
      {whole, false, "", "differ one-byte: refused a stream that ours restores (1 byte(s))"},
      {whole, true, "b",
       "differ one-byte: restored 1 byte(s), ours 1; the first that differs is byte 0, ours 0x61 "
       "and theirs 0x62"},
      {whole, true, "ab",
       "differ one-byte: restored 2 byte(s), ours 1; the shorter is the start "
       "of the longer"},
      {cut, false, "", "same cut-in-the-middle"},
      {cut, true, "abc", "differ cut-in-the-middle: accepted a stream that ours refuses as cut"},
  };
  for (const auto& d : decoders) {
    EXPECT_EQ(ordpack::check_decoder_case(d.c, d.accepted, d.restored).line, d.line);
  }
  EXPECT_EQ(ordpack::failed_case("top", "exited with status 3").line,
            "failed top: exited with status 3");
  EXPECT_EQ(ordpack::closing_line(9, 2), "9 passed, 2 failed");
}

// ordtrace run with TMPDIR set to a folder of the test's, which must be
// empty again afterwards: the check leaves nothing behind.
RunResult run_check(const std::vector<std::string>& args) {
  TempDir tmp;
  // env takes NAME=value arguments before the program to run, so TMPDIR is set for ordtrace alone
  // and the test's own environment stays as it is.
  std::vector<std::string> all = {"TMPDIR=" + tmp.path(), kOrdtrace};
  all.insert(all.end(), args.begin(), args.end());
  RunResult r = run_program("/usr/bin/env", all);
  EXPECT_EQ(list_dir(tmp.path()), std::vector<std::string>{});
  return r;
}

// Splits at newlines and drops them. Text after the last newline is left out, so "a\nb" gives only
// "a", and empty text gives no lines. Every line ordtrace prints must therefore end in a newline
// to be counted.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(text.substr(start, end - start));
  }
  return lines;
}

// Builds the command line for the learner's coder. An empty mistake gives the correct coder. {in},
// {out} and {trace} stay as they are for ordtrace to replace, and it is the presence of {trace}
// that makes it compare a trace as well.
std::string coder_command(const std::string& mistake, bool trace) {
  return kLearner + (mistake.empty() ? "" : " --mistake " + mistake) +
         " --stream {in} --out {out}" + (trace ? " --trace-out {trace}" : "");
}

TEST(CoderCheck, TheCorrectCoderPassesEveryCase) {
  for (bool trace : {false, true}) {
    const RunResult r = run_check({"--check-coder", coder_command("", trace)});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.err, "");
    // The whole output is built from the table, in table order, and compared as one string, so an
    // extra, missing or reordered line fails too.
    std::string expected;
    for (const ordpack::CoderCase& c : ordpack::coder_cases()) expected += "same " + c.name + "\n";
    expected += ordpack::closing_line(ordpack::coder_cases().size(), 0) + "\n";
    EXPECT_EQ(r.out, expected);
  }
}

// Each of the learner's mistakes, with its stream alone and with its trace.
class LearnerMistake : public testing::TestWithParam<std::tuple<std::string, bool>> {};

TEST_P(LearnerMistake, FailsACaseThatNamesTheSymbol) {
  const auto [mistake, trace] = GetParam();
  const RunResult r = run_check({"--check-coder", coder_command(mistake, trace)});
  // Status 1 says that the command answered but some answer differs. Where a command gives no
  // answer at all, the tests below expect 2.
  EXPECT_EQ(r.status, 1) << r.out << r.err;
  const std::vector<std::string> lines = lines_of(r.out);
  // One line for each case and the closing line. The loop below indexes lines by case, so a wrong
  // count must stop the test.
  ASSERT_EQ(lines.size(), ordpack::coder_cases().size() + 1) << r.out;
  std::size_t failed = 0;
  for (std::size_t i = 0; i < ordpack::coder_cases().size(); ++i) {
    const std::string& name = ordpack::coder_cases()[i].name;
    if (lines[i] == "same " + name) continue;
    ++failed;
    // The case, then the comparison's first line: the symbol and fields.
    const std::string head = "differ " + name + ": differ at symbol ";
    // The head begins with "differ", so a case reported as "failed" does not pass: a mistaken
    // coder must still run to its end and give an answer.
    EXPECT_EQ(lines[i].rfind(head, 0), 0u) << lines[i];
    // Searching from the end of the head skips the colon after the case's name and finds the one
    // between the symbol's number and its fields.
    EXPECT_NE(lines[i].find(": ", head.size()), std::string::npos) << lines[i];
  }
  EXPECT_GE(failed, 1u);
  // lines.size() - 1 is the number of cases, so the first argument is those that passed. The
  // closing line has to agree with the lines counted above.
  EXPECT_EQ(lines.back(), ordpack::closing_line(lines.size() - 1 - failed, failed));
}

// The mistakes that a trace shows at the step where the stream shows
// them only later, or not at all: with {trace} the first failing case
// names a field other than bits.
TEST(CoderCheck, WithTheTraceTheAnswerNamesTheField) {
  // The halving case halves at its last byte, so END_OF_STREAM is the one symbol coded with the
  // halved row. A wrongly rounded total shows there in the trace, while the stream still comes out
  // the same, as the second run checks.
  const RunResult r = run_check({"--check-coder", coder_command("halving-floor", true)});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("\ndiffer halving: differ at symbol 16127: total,"), std::string::npos)
      << r.out;
  const RunResult stream = run_check({"--check-coder", coder_command("halving-floor", false)});
  EXPECT_NE(stream.out.find("\nsame halving\n"), std::string::npos) << stream.out;
}

// Combine crosses the eight mistakes with trace off and on, which makes sixteen tests. A mistake
// added to the learner's coder is tested only once it is listed here.
INSTANTIATE_TEST_SUITE_P(
    EveryMistake, LearnerMistake,
    testing::Combine(testing::Values<std::string>("range-without-plus-one", "high-from-new-low",
                                                  "halving-floor", "halving-at-16383",
                                                  "counted-before-coding",
                                                  "owed-as-the-settled-bit",
                                                  "owed-after-termination", "fill-of-a-whole-byte"),
                     testing::Bool()),
    [](const auto& info) {
      std::string name = std::get<0>(info.param) + (std::get<1>(info.param) ? "_trace" : "_stream");
      // googletest allows only letters, digits and underscores in these names, so the hyphens have
      // to go: halving-floor with the trace becomes halving_floor_trace.
      std::replace(name.begin(), name.end(), '-', '_');
      return name;
    });

TEST(CoderCheck, VerboseExplainsTheFirstFailingCase) {
  const RunResult r =
      run_check({"-v", "--check-coder", coder_command("owed-after-termination", true)});
  EXPECT_EQ(r.status, 1);
  // The first failing case's line, then --compare's whole answer for it,
  // then the other cases' lines alone.
  const std::string first = "differ halved-twice: differ at symbol 24191: bits\n";
  const std::size_t at = r.out.find(first);
  // The substr below starts at an offset from this position, so the test cannot go on when the
  // line was not found.
  ASSERT_NE(at, std::string::npos) << r.out;
  const std::string rest = r.out.substr(at + first.size());
  EXPECT_EQ(rest.rfind("\ndiffer at symbol 24191: bits\n", 0), 0u) << rest;
  EXPECT_NE(rest.find("The first differing bit is bit "), std::string::npos) << rest;
  EXPECT_NE(rest.find("\ndiffer owed-bits: differ at symbol 42: bits\n"), std::string::npos);
  // Counted over the whole output: owed-bits fails too, but only the first failing case gets the
  // long answer.
  EXPECT_EQ(occurrences(r.out, "The first differing bit"), 1u);

  // For a command that gave no answer: the last lines it printed.
  const RunResult failed = run_check(
      {"-v", "--check-coder", "sh -c 'echo reading; echo no such format >&2; exit 3' {in} {out}"});
  EXPECT_EQ(failed.status, 2);
  // The reason on the case's line takes the message from standard error, while the block below it
  // shows what was printed to standard output as well. The one-byte case follows with its line
  // alone, though it failed in the same way.
  EXPECT_EQ(failed.out.rfind("failed empty: exited with status 3: no such format\n\n"
                             "failed empty: exited with status 3: no such format\n"
                             "The last lines it printed:\nreading\nno such format\n\n"
                             "failed one-byte: exited with status 3: no such format\n",
                             0),
            0u)
      << failed.out;
}

TEST(CoderCheck, OrdunpackPassesEveryDecoderCase) {
  // The single quotes keep the path one argument when ordtrace splits the command into words, even
  // if the path has a space in it.
  const RunResult r = run_check({"--check-decoder", "'" + kOrdunpack + "' {in} {out}"});
  // Status 0 although ordunpack fails on the damaged streams: for those a refusal is the expected
  // answer and counts as passed.
  EXPECT_EQ(r.status, 0) << r.out;
  const std::vector<std::string> lines = lines_of(r.out);
  ASSERT_EQ(lines.size(), ordpack::decoder_cases().size() + 1);
  for (std::size_t i = 0; i < ordpack::decoder_cases().size(); ++i) {
    EXPECT_EQ(lines[i], "same " + ordpack::decoder_cases()[i].name);
  }
  EXPECT_EQ(lines.back(), ordpack::closing_line(ordpack::decoder_cases().size(), 0));
}

TEST(CoderCheck, ADecoderThatIgnoresDamageFailsTheDamagedCases) {
  // The learner's decoder notices only that its bits run out.
  const RunResult r =
      run_check({"--check-decoder", kLearner + " --decoder --bytes {in} --out {out}"});
  EXPECT_EQ(r.status, 1) << r.out << r.err;
  for (const ordpack::DecoderCase& c : ordpack::decoder_cases()) {
    // The cases this decoder gets right: the whole streams and the four cuts that take away bits
    // it needs. The other five damaged cases, among them cut-before-the-fill, which lacks only
    // zero bits, are accepted and so must be reported as differing.
    const bool noticed = c.must_accept() || c.name == "cut-to-nothing" ||
                         c.name == "cut-to-one-byte" || c.name == "cut-in-the-middle" ||
                         c.name == "cut-in-the-termination";
    const std::string line = noticed ? "same " + c.name
                                     : "differ " + c.name +
                                           ": accepted a stream that ours refuses as " +
                                           ordpack::verdict_name(c.verdict);
    EXPECT_NE(r.out.find(line + "\n"), std::string::npos) << line << "\n" << r.out;
  }
  // A target without its - 1 restores the random case wrong, and says where.
  const RunResult target = run_check(
      {"--check-decoder",
       kLearner + " --decoder --mistake target-without-minus-one --bytes {in} --out {out}"});
  // Bytes count from 0, so byte 1093 is the last of the 1094 restored: the decoder was right for
  // 1093 bytes, got one wrong and then stopped.
  EXPECT_NE(target.out.find("differ random: restored 1094 byte(s), ours 4096; the first that "
                            "differs is byte 1093"),
            std::string::npos)
      << target.out;
}

TEST(CoderCheck, CommandsThatGiveNoAnswerFailEveryCaseWithTheReason) {
  // One command for each way of giving no answer: a program that does not exist, a status other
  // than 0 with a message, a shell that kills itself with a signal, success without an output
  // file, and cp with three operands, which fails because its last one is not a folder.
  const struct {
    std::vector<std::string> args;
    std::string reason;
  } cases[] = {
      {{"--check-coder", "no-such-coder-here {in} {out}"},
       "cannot run no-such-coder-here: No such file or directory"},
      {{"--check-coder", "sh -c 'echo cannot read it >&2; exit 1' {in} {out}"},
       "exited with status 1: cannot read it"},
      {{"--check-coder", "sh -c 'kill -SEGV $$' {in} {out}"},
       "was killed by signal 11 (Segmentation fault)"},
      {{"--check-coder", "true {in} {out}"}, "exited with status 0 but wrote no {out}"},
      {{"--check-coder", "cp {in} {out} {trace}"}, "exited with status 1: cp: target '"},
  };
  for (const auto& c : cases) {
    const RunResult r = run_check(c.args);
    EXPECT_EQ(r.status, 2) << c.reason;
    const std::vector<std::string> lines = lines_of(r.out);
    ASSERT_GE(lines.size(), 2u) << r.out;
    // Written as i + 1 < size() to leave out the closing line, which is checked after the loop.
    for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
      // The reason must begin right at the first ": ", directly after the case's name. Only its
      // beginning is compared, so the cp row can stop at "target '" and leave out the path and the
      // rest of cp's message. If the reason is missing, find gives npos and the two differ.
      EXPECT_EQ(lines[i].find(": " + c.reason), lines[i].find(": ")) << lines[i];
      EXPECT_EQ(lines[i].rfind("failed ", 0), 0u) << lines[i];
    }
    EXPECT_EQ(lines.back(), ordpack::closing_line(0, lines.size() - 1));
  }
}

TEST(CoderCheck, ADecoderThatRefusesEveryStreamFailsTheWholeOnes) {
  // A status other than 0 is a decoder's refusal, right for the damaged
  // streams only.
  const RunResult r = run_check({"--check-decoder", "sh -c 'exit 1' {in} {out}"});
  EXPECT_EQ(r.status, 1) << r.out;
  std::size_t whole = 0;
  for (const ordpack::DecoderCase& c : ordpack::decoder_cases()) {
    const std::string line = c.must_accept()
                                 ? ordpack::format(
                                       "differ %s: refused a stream that ours restores (%zu "
                                       "byte(s))",
                                       c.name.c_str(), c.restored.size())
                                 : "same " + c.name;
    // Adds 1 for each stream that must be accepted. These are the cases this decoder fails, so the
    // closing line below has them as its second number.
    whole += c.must_accept();
    EXPECT_NE(r.out.find(line + "\n"), std::string::npos) << line << "\n" << r.out;
  }
  EXPECT_NE(r.out.find(ordpack::closing_line(ordpack::decoder_cases().size() - whole, whole)),
            std::string::npos);
}

TEST(CoderCheck, ACommandPastTheTimeLimitIsKilledWithWhatItStarted) {
  // It hangs on the empty case only, in a child of the shell: both are
  // killed, and the other cases run.
  const RunResult r = run_check(
      {"--timeout", "1", "--check-coder", "sh -c 'test -s {in} || sleep 600; cp {in} {out}'"});
  // Status 2 although other cases merely differ: one case without an answer outweighs the
  // differences, which alone would give 1.
  EXPECT_EQ(r.status, 2) << r.out;
  const std::vector<std::string> lines = lines_of(r.out);
  ASSERT_EQ(lines.size(), ordpack::coder_cases().size() + 1) << r.out;
  EXPECT_EQ(lines[0], "failed empty: took longer than 1 s and was killed");
  // The command goes on to copy the input as if it were the stream, which is a wrong answer but an
  // answer. A "differ" line here shows that the check went on after the kill.
  EXPECT_EQ(lines[1].rfind("differ one-byte: differ at symbol 1: bits", 0), 0u) << lines[1];
}

TEST(CoderCheck, AnInterruptedCheckEndsTheCommandAndRemovesItsFolder) {
  TempDir tmp;
  TempDir scratch;
  // The pid file lives in a second folder, because the first one is TMPDIR and has to be empty at
  // the end.
  const std::string pid_file = scratch.file("pid");
  RunOptions options;
  pid_t command = 0;
  // env replaces itself with ordtrace and keeps its process id, so the id passed in here is
  // ordtrace's own and the signal reaches it directly.
  options.while_running = [&](pid_t ordtrace) {
    // Once the command has started, ordtrace is sent SIGTERM.
    while (!exists(pid_file) || read_file(pid_file).empty()) usleep(10000);
    const Bytes pid = read_file(pid_file);
    // stol stops at the newline that echo wrote. The shell records its own id and then execs
    // sleep, which keeps that id, so this is the process that must be gone later.
    command = static_cast<pid_t>(std::stol(std::string(pid.begin(), pid.end())));
    kill(ordtrace, SIGTERM);
  };
  const RunResult r = run_program("/usr/bin/env",
                                  {"TMPDIR=" + tmp.path(), kOrdtrace, "--check-coder",
                                   "sh -c 'echo $$ > " + pid_file + "; exec sleep 600' {in} {out}"},
                                  options);
  // ordtrace must end by the signal itself, not by an ordinary exit status, so whoever started it
  // can see that it was interrupted.
  EXPECT_EQ(r.signal, SIGTERM) << r.out << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(list_dir(tmp.path()), std::vector<std::string>{});
  // Guards the next call: kill with process id 0 addresses the test's own process group and would
  // succeed, which says nothing about the command.
  ASSERT_GT(command, 0);
  // Signal 0 sends nothing and only asks whether the process exists. ESRCH means there is none,
  // not even one that ended and was not yet waited for. errno is read right after the call, before
  // anything else can change it.
  EXPECT_EQ(kill(command, 0), -1);
  EXPECT_EQ(errno, ESRCH);
}

TEST(CoderCheck, WrongCommandLinesNameTheArgument) {
  const std::string ok = "cp {in} {out}";
  // Each row is the arguments, the status and the message without the usage line. Characters in
  // the command count from 1: in "cp '{in} {out}" the open quote is the fourth. The last two rows
  // do not ask for a check, and their status is 1 instead of 2. -v is reported under its long
  // name.
  const struct {
    std::vector<std::string> args;
    int status;
    std::string message;
  } cases[] = {
      {{"--check-coder", "cp {in}"}, 2, "--check-coder: the command has no {out}"},
      {{"--check-decoder", "cp x {out}"}, 2, "--check-decoder: the command has no {in}"},
      {{"--check-decoder", "cp {in} {out} {trace}"},
       2,
       "--check-decoder: {trace} is for --check-coder only"},
      {{"--check-coder", "cp '{in} {out}"},
       2,
       "--check-coder: the quote at character 4 is not closed"},
      {{"--check-coder", "  "}, 2, "--check-coder: the command is empty"},
      {{"--check-coder", ok, "file"}, 2, "file: no from-file with --check-coder"},
      {{"--check-coder", ok, "--check-decoder", ok}, 2, "--check-decoder: not with --check-coder"},
      {{"--check-coder", ok, "--tsv"}, 2, "--tsv: not with --check-coder"},
      {{"--check-decoder", ok, "--decoder"}, 2, "--decoder: not with --check-decoder"},
      {{"--check-coder", ok, "--timeout", "0"}, 2, "--timeout: 0 is out of range (1 to 86400)"},
      {{"--timeout", "5", "file"}, 1, "--timeout: only with --check-coder or --check-decoder"},
      {{"-v", "file"}, 1, "--verbose: only with --check-coder or --check-decoder"},
  };
  for (const auto& c : cases) {
    const RunResult r = run_program(kOrdtrace, c.args);
    EXPECT_EQ(r.status, c.status) << c.message;
    // The whole of standard error is compared: the message, then one usage line, with the program
    // named by the path it was started with.
    EXPECT_EQ(r.err, c.message + "\nUsage: " + kOrdtrace + " [OPTION]... from-file\n");
    EXPECT_EQ(r.out, "") << c.message;
  }
}

}  // namespace
}  // namespace ordpack_test
