// ordtrace [OPTION]... from-file: codes a file as ordpack does and shows,
// symbol by symbol, what the coder did, as text or as an HTML page.
// ordtrace --check-coder COMMAND (or --check-decoder): runs someone's coder
// on a table of cases and compares what it writes with ours.
#include <getopt.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "coder_check.h"
#include "coder_trace.h"
#include "decoder_trace.h"
#include "file_job.h"
#include "process_guard.h"
#include "run_command.h"
#include "standard_output.h"
#include "trace_compare.h"
#include "trace_page.h"

namespace {

struct Options {
  bool tsv = false;
  bool trace = false;  // --trace: the trace on standard output beside a page
  const char* html_path = nullptr;
  std::optional<unsigned long long> limit;
  ordpack::PageOptions page;
  const char* page_option = nullptr;  // the first option that shapes the page
  const char* source_path = nullptr;
  bool decoder = false;                 // --decoder: from-file is a stream to decode
  const char* compare_path = nullptr;   // --compare THEIRS
  const char* check_coder = nullptr;    // --check-coder COMMAND
  const char* check_decoder = nullptr;  // --check-decoder COMMAND
  unsigned timeout = 60;                // --timeout SECONDS, per case
  bool verbose = false;                 // -v: the whole answer for the first failure

  // With a page the trace is printed only when asked for: by --trace, or by
  // --tsv or --limit, which shape it and so mean it is wanted.
  bool prints_trace() const { return html_path == nullptr || trace || tsv || limit; }
};

constexpr const char* kOperands = "[OPTION]... from-file";

// The signal that interrupted a check: once the check has removed its
// folder, the program ends by it.
int check_interrupted_by = 0;

// Whether the command line asks for a comparison or a check, whose
// troubles end with status 2 (status 1 means "differ"), as for cmp and diff.
bool compare_asked = false;

[[noreturn]] void help(const char* name) {
  ordpack::print_usage(name, kOperands);
  std::fputs(
      "Codes from-file exactly as ordpack does and shows what the coder did with every symbol.\n"
      "\n"
      "  --decoder         from-file is a stream: show what the decoder does with it\n"
      "  --compare THEIRS  compare THEIRS, a trace or a stream, with ours of from-file\n"
      "  --check-coder COMMAND    run an encoder on every case of our table and compare its\n"
      "                    streams with ours; COMMAND holds {in}, {out} and optionally {trace}\n"
      "  --check-decoder COMMAND  run a decoder on our streams of the cases and on damaged\n"
      "                    ones; COMMAND holds {in} (the stream) and {out} (the bytes)\n"
      "  --timeout SECONDS with a check, the time a case may take (default 60)\n"
      "  -v, --verbose     with a check, print the whole answer for the first failing case\n"
      "  --tsv             print the trace as tab-separated values\n"
      "  --limit N         print the lines of the first N symbols only; the summary covers all\n"
      "  --html FILE       write a page that explains the coding to FILE, instead of the trace\n"
      "  --trace           with --html, print the trace as well (--tsv and --limit imply it)\n"
      "  --from OFFSET     the page shows the bytes from OFFSET on (default 0)\n"
      "  --bytes N         the page shows N bytes, 1 to 4096 (default 4096)\n"
      "  --narrowings N    draw N steps in a row, 1 to 64 (default: steps chosen to teach)\n"
      "  --work OFFSET     work the byte at OFFSET of the window by hand as well\n"
      "  --context BYTE    whose counts to draw: 0-255, 0xHH or one character (default: busiest)\n"
      "  -h, --help        print this help and exit\n"
      "  -V, --version     print the version and exit\n",
      stdout);
  ordpack::finish_standard_stream(stdout);
  std::exit(0);
}

// A wrong command line: what is wrong, naming the argument, and the usage
// line after it, both on standard error, so that standard output (often a
// file, as in ordtrace notes.txt > trace.txt) holds nothing but traces.
[[noreturn]] void refuse(const std::string& message) {
  std::fprintf(stderr, "%s\n", message.c_str());
  ordpack::print_usage(ordpack::invocation_name(), kOperands, stderr);
  ordpack::finish_standard_stream(stderr);
  std::exit(compare_asked ? 2 : 1);
}

// A count: decimal digits only, no sign, no blanks, no overflow.
std::optional<unsigned long long> parse_count(const char* text) {
  if (*text == '\0') return std::nullopt;
  for (const char* p = text; *p != '\0'; ++p) {
    if (*p < '0' || *p > '9') return std::nullopt;
  }
  errno = 0;
  const unsigned long long value = std::strtoull(text, nullptr, 10);
  if (errno == ERANGE) return std::nullopt;
  return value;
}

unsigned long long count_option(const char* option, const char* text, unsigned long long least,
                                unsigned long long most) {
  const std::optional<unsigned long long> value = parse_count(text);
  if (!value) refuse(ordpack::format("%s: '%s' is not a decimal number", option, text));
  if (*value < least || *value > most) {
    refuse(ordpack::format("%s: %s is out of range (%llu to %llu)", option, text, least, most));
  }
  return *value;
}

// A byte: decimal 0 to 255, 0x and two hex digits, or one character that is
// not a digit, standing for itself.
std::optional<int> parse_byte(const char* text) {
  const std::size_t length = std::strlen(text);
  if (length == 1 && (text[0] < '0' || text[0] > '9')) return static_cast<unsigned char>(text[0]);
  if (length == 4 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X') &&
      std::isxdigit(static_cast<unsigned char>(text[2])) &&
      std::isxdigit(static_cast<unsigned char>(text[3]))) {
    return static_cast<int>(std::strtol(text + 2, nullptr, 16));
  }
  const std::optional<unsigned long long> value = parse_count(text);
  if (value && *value <= 255) return static_cast<int>(*value);
  return std::nullopt;
}

enum OptionId : int {
  kTsv = 256,
  kTrace,
  kHtml,
  kLimit,
  kFrom,
  kBytes,
  kNarrowings,
  kWork,
  kContext,
  kDecoder,
  kCompare,
  kCheckCoder,
  kCheckDecoder,
  kTimeout,
  kVerbose,
  kHelp,
  kVersion,
};

const option kLongOptions[] = {
    {"tsv", no_argument, nullptr, kTsv},
    {"trace", no_argument, nullptr, kTrace},
    {"html", required_argument, nullptr, kHtml},
    {"limit", required_argument, nullptr, kLimit},
    {"from", required_argument, nullptr, kFrom},
    {"bytes", required_argument, nullptr, kBytes},
    {"narrowings", required_argument, nullptr, kNarrowings},
    {"work", required_argument, nullptr, kWork},
    {"context", required_argument, nullptr, kContext},
    {"decoder", no_argument, nullptr, kDecoder},
    {"compare", required_argument, nullptr, kCompare},
    {"check-coder", required_argument, nullptr, kCheckCoder},
    {"check-decoder", required_argument, nullptr, kCheckDecoder},
    {"timeout", required_argument, nullptr, kTimeout},
    {"verbose", no_argument, nullptr, kVerbose},
    {"help", no_argument, nullptr, kHelp},
    {"version", no_argument, nullptr, kVersion},
    {nullptr, 0, nullptr, 0},
};

std::string option_name(int id) {
  for (const option& o : kLongOptions) {
    if (o.val == id) return std::string("--") + o.name;
  }
  return ordpack::format("-%c", id);
}

Options parse(int argc, char** argv) {
  Options o;
  bool seen[kVersion + 1] = {};
  opterr = 0;  // the messages below name the argument
  // Any abbreviation of --compare or of a check starts so; none of another
  // option does.
  for (int i = 1; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
    if (std::strncmp(argv[i], "--comp", 6) == 0 || std::strncmp(argv[i], "--ch", 4) == 0) {
      compare_asked = true;
    }
  }
  // Leading ':': a missing value is told apart from an unknown option.
  int id;
  // -h, -V and -v are the short forms of --help, --version and --verbose.
  while ((id = getopt_long(argc, argv, ":hVv", kLongOptions, nullptr)) != -1) {
    if (id == 'h') id = kHelp;
    if (id == 'V') id = kVersion;
    if (id == 'v') id = kVerbose;
    if (id == '?') {
      // optopt is an option's id when it was given a value it does not take.
      if (optopt >= kTsv) refuse(option_name(optopt) + ": takes no value");
      refuse(std::string(optopt != 0 ? option_name(optopt) : argv[optind - 1]) +
             ": unknown option");
    }
    if (id == ':') refuse(option_name(optopt) + ": needs a value");
    const std::string name = option_name(id);
    if (seen[id]) refuse(name + ": given twice");
    seen[id] = true;
    switch (id) {
      case kTsv:
        o.tsv = true;
        break;
      case kTrace:
        o.trace = true;
        break;
      case kHtml:
        o.html_path = optarg;
        break;
      case kLimit:
        o.limit = count_option("--limit", optarg, 0, ~0ull);
        break;
      case kFrom:
        o.page.from = count_option("--from", optarg, 0, ~0ull);
        break;
      case kBytes:
        o.page.bytes = count_option("--bytes", optarg, 1, ordpack::PageOptions::MAX_BYTES);
        break;
      case kNarrowings:
        o.page.narrowings = static_cast<std::size_t>(
            count_option("--narrowings", optarg, 1, ordpack::PageOptions::MAX_NARROWINGS));
        break;
      case kWork:
        o.page.work = count_option("--work", optarg, 0, ~0ull - 1);
        break;
      case kContext: {
        const std::optional<int> byte = parse_byte(optarg);
        if (!byte) {
          refuse(ordpack::format("--context: '%s' is not a byte (0 to 255, 0xHH or one character)",
                                 optarg));
        }
        o.page.context = *byte;
        break;
      }
      case kDecoder:
        o.decoder = true;
        break;
      case kCompare:
        o.compare_path = optarg;
        break;
      case kCheckCoder:
        o.check_coder = optarg;
        break;
      case kCheckDecoder:
        o.check_decoder = optarg;
        break;
      case kTimeout:
        o.timeout = static_cast<unsigned>(count_option("--timeout", optarg, 1, 86400));
        break;
      case kVerbose:
        o.verbose = true;
        break;
      case kHelp:
        help(ordpack::invocation_name());
      case kVersion:
        std::printf("ordtrace (ordpack) %s\n", ORDPACK_VERSION);
        ordpack::finish_standard_stream(stdout);
        std::exit(0);
    }
    if (id >= kFrom && id <= kContext && o.page_option == nullptr) {
      o.page_option = kLongOptions[id - kTsv].name;
    }
  }
  const char* check = o.check_coder != nullptr ? "--check-coder" : "--check-decoder";
  if (o.check_coder != nullptr || o.check_decoder != nullptr) {
    if (o.check_coder != nullptr && o.check_decoder != nullptr) {
      refuse("--check-decoder: not with --check-coder");
    }
    const struct {
      bool given;
      const char* name;
    } others[] = {{o.tsv, "--tsv"},
                  {o.trace, "--trace"},
                  {o.html_path != nullptr, "--html"},
                  {o.limit.has_value(), "--limit"},
                  {o.decoder, "--decoder"},
                  {o.compare_path != nullptr, "--compare"}};
    for (const auto& other : others) {
      if (other.given) refuse(std::string(other.name) + ": not with " + check);
    }
    if (o.page_option != nullptr) refuse(std::string("--") + o.page_option + ": not with " + check);
    if (optind < argc) refuse(std::string(argv[optind]) + ": no from-file with " + check);
    return o;
  }
  if (seen[kTimeout] || o.verbose) {
    refuse(std::string(seen[kTimeout] ? "--timeout" : "--verbose") +
           ": only with --check-coder or --check-decoder");
  }
  if (optind == argc) refuse("missing from-file");
  if (optind + 1 < argc) refuse(std::string(argv[optind + 1]) + ": a second from-file");
  o.source_path = argv[optind];
  if (o.page_option != nullptr && o.html_path == nullptr) {
    refuse(std::string("--") + o.page_option + ": only with --html");
  }
  if (o.html_path != nullptr && (o.decoder || o.compare_path != nullptr)) {
    refuse(std::string("--html: not with --") + (o.decoder ? "decoder" : "compare"));
  }
  if (o.compare_path != nullptr && (o.tsv || o.limit || o.trace)) {
    refuse(std::string("--") +
           (o.tsv     ? "tsv"
            : o.limit ? "limit"
                      : "trace") +
           ": not with --compare");
  }
  return o;
}

// All of a file's bytes; a failure ends the run with status, naming path.
std::string read_all(std::FILE* file, const char* path, int status) {
  std::string bytes;
  char block[1 << 16];
  std::size_t got;
  while ((got = std::fread(block, 1, sizeof block, file)) > 0) bytes.append(block, got);
  if (std::ferror(file)) {
    if (status == 1) ordpack::fail_errno(path, errno);
    std::fprintf(stderr, "%s: %s\n", path, std::strerror(errno != 0 ? errno : EIO));
    std::exit(status);
  }
  return bytes;
}

// ordtrace --decoder: the trace, then for a stream that is refused the
// message that ordunpack gives and status 1.
[[noreturn]] void trace_decoder(const Options& options, ordpack::FileJob& job) {
  using namespace ordpack;
  const std::string stream = read_all(job.source, job.source_path, 1);
  const DecoderEnd end = write_decoder_trace(
      reinterpret_cast<const std::uint8_t*>(stream.data()), stream.size(), options.tsv,
      options.limit.value_or(~0ull),
      [](const std::string& text) { std::fwrite(text.data(), 1, text.size(), stdout); });
  finish_standard_stream(stdout);
  if (end.verdict != DecoderVerdict::accepted) fail(job.source_path, "corrupt or truncated stream");
  std::exit(0);
}

// All of a file's bytes for a comparison, whose troubles end with status 2.
std::string read_for_comparison(const char* path) {
  std::FILE* file = std::fopen(path, "rb");
  if (file == nullptr) {
    std::fprintf(stderr, "%s: %s\n", path, std::strerror(errno));
    std::exit(2);
  }
  std::string bytes = read_all(file, path, 2);
  std::fclose(file);
  return bytes;
}

// THEIRS as the comparison reads it: piece by piece, never whole, and
// what a pipe has so far without waiting for a whole block (fread would
// wait), so that the answer comes as soon as the bytes that decide it.
class FileSource : public ordpack::ByteSource {
 public:
  explicit FileSource(int descriptor) : descriptor_(descriptor) {}
  std::size_t read(std::uint8_t* buffer, std::size_t size) override {
    for (;;) {
      const ssize_t got = ::read(descriptor_, buffer, size);
      if (got >= 0) return static_cast<std::size_t>(got);
      if (errno != EINTR) {
        error_ = errno;
        return 0;
      }
    }
  }
  std::string failure() const override { return error_ != 0 ? std::strerror(error_) : ""; }

 private:
  int descriptor_;
  int error_ = 0;
};

// ordtrace --compare THEIRS from-file: the answer's first line, then the
// explanation; notes and troubles on standard error. Status 0 for the same
// records or stream, 1 for a difference, 2 for trouble.
[[noreturn]] void compare(const Options& options) {
  using namespace ordpack;
  std::FILE* theirs = std::fopen(options.compare_path, "rb");
  if (theirs == nullptr) {
    std::fprintf(stderr, "%s: %s\n", options.compare_path, std::strerror(errno));
    std::exit(2);
  }
  Comparison c;
  try {
    const std::string ours = read_for_comparison(options.source_path);
    FileSource source(fileno(theirs));
    c = ordpack::compare(options.decoder ? CompareMode::decoder : CompareMode::encoder,
                         reinterpret_cast<const std::uint8_t*>(ours.data()), ours.size(), source);
  } catch (const std::bad_alloc&) {
    // Status 1 would say "differ".
    std::fprintf(stderr, "%s: out of memory\n", options.source_path);
    std::exit(2);
  }
  for (const std::string& note : c.notes) {
    std::fprintf(stderr, "%s: %s\n", options.compare_path, note.c_str());
  }
  if (c.outcome == Comparison::Outcome::trouble) {
    std::fprintf(stderr, "%s: %s\n", options.compare_path, c.first_line.c_str());
    std::exit(2);
  }
  const std::string text = c.first_line + "\n" + c.explanation;
  std::fwrite(text.data(), 1, text.size(), stdout);
  // An answer that could not be written is trouble, not a difference.
  errno = 0;
  if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
    std::fprintf(stderr, "standard output: %s\n", std::strerror(errno != 0 ? errno : EIO));
    std::exit(2);
  }
  finish_standard_stream(stdout);
  std::exit(c.status());
}

// The temporary folder of a check, where each case's files are written and
// read back; removed with them at the end.
class CheckFolder {
 public:
  CheckFolder() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern =
        std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/ordtrace-check-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) {
      std::fprintf(stderr, "%s: %s\n", pattern.c_str(), std::strerror(errno));
      std::exit(2);
    }
    path_ = pattern;
  }
  ~CheckFolder() {
    for (const char* name : kNames) std::remove(file(name).c_str());
    rmdir(path_.c_str());
  }
  CheckFolder(const CheckFolder&) = delete;
  CheckFolder& operator=(const CheckFolder&) = delete;
  std::string file(const char* name) const { return path_ + "/" + name; }
  // Removes what the last case left, so that a file the command does not
  // write is not taken for one it did.
  void clear() const {
    for (const char* name : kNames) std::remove(file(name).c_str());
  }
  static constexpr const char* kNames[] = {"in", "out", "trace", "output"};

 private:
  std::string path_;
};

// A file's bytes, or nullopt if there is none.
std::optional<std::string> read_if_there(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return std::nullopt;
  std::string bytes = read_all(file, path.c_str(), 2);
  std::fclose(file);
  return bytes;
}

void write_whole(const std::string& path, const std::string& bytes) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size() ||
      std::fclose(file) != 0) {
    std::fprintf(stderr, "%s: %s\n", path.c_str(), std::strerror(errno != 0 ? errno : EIO));
    std::exit(2);
  }
}

// The command's words with {in}, {out} and {trace} replaced by the case's
// files.
std::vector<std::string> command_for(const std::vector<std::string>& words,
                                     const CheckFolder& folder) {
  std::vector<std::string> out;
  for (std::string word : words) {
    for (const char* name : {"in", "out", "trace"}) {
      const std::string mark = std::string("{") + name + "}";
      for (std::size_t at; (at = word.find(mark)) != std::string::npos;) {
        word.replace(at, mark.size(), folder.file(name));
      }
    }
    out.push_back(word);
  }
  return out;
}

// The last lines the command printed, at most count of them, each cut to
// 200 characters.
std::string output_tail(const CheckFolder& folder, std::size_t count) {
  const std::string output = read_if_there(folder.file("output")).value_or("");
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < output.size();) {
    std::size_t end = output.find('\n', at);
    if (end == std::string::npos) end = output.size();
    std::string line = output.substr(at, end - at);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line.size() > 200 ? line.substr(0, 200) + "..." : line);
    at = end + 1;
  }
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  std::string tail;
  for (std::size_t i = lines.size() > count ? lines.size() - count : 0; i < lines.size(); ++i) {
    tail += lines[i] + "\n";
  }
  return tail;
}

// A case the command gave no answer for: how it ended, with the last line
// it printed; -v shows the last lines.
ordpack::CaseResult failure(const std::string& name, const ordpack::CommandEnd& end,
                            const CheckFolder& folder) {
  std::string last = output_tail(folder, 1);
  if (!last.empty()) last.pop_back();
  ordpack::CaseResult r =
      ordpack::failed_case(name, last.empty() ? end.reason : end.reason + ": " + last);
  const std::string tail = output_tail(folder, 20);
  if (!tail.empty()) r.explanation += "The last lines it printed:\n" + tail;
  return r;
}

// ordtrace --check-coder COMMAND or --check-decoder COMMAND: a line for
// each case and the closing line. Status 0 when every case passes, 1 when
// one differs, 2 when the command could not give an answer for one.
// Returns the status, so that the folder is removed on the way out.
int check(const Options& options) {
  using namespace ordpack;
  const bool decoder = options.check_decoder != nullptr;
  const char* option = decoder ? "--check-decoder" : "--check-coder";
  const char* command = decoder ? options.check_decoder : options.check_coder;
  std::string error;
  const std::optional<std::vector<std::string>> words = split_command(command, error);
  if (!words) refuse(std::string(option) + ": " + error);
  bool has[3] = {};
  const char* const marks[] = {"{in}", "{out}", "{trace}"};
  for (const std::string& word : *words) {
    for (int i = 0; i < 3; ++i) has[i] = has[i] || word.find(marks[i]) != std::string::npos;
  }
  if (!has[0] || !has[1]) {
    refuse(std::string(option) + ": the command has no " + (has[0] ? "{out}" : "{in}"));
  }
  if (decoder && has[2]) refuse("--check-decoder: {trace} is for --check-coder only");
  const bool with_trace = has[2];

  CheckFolder folder;
  const std::vector<std::string> run = command_for(*words, folder);
  std::size_t passed = 0;
  bool differed = false;
  bool failed = false;
  bool explained = false;
  std::size_t cases = 0;
  int write_error = 0;
  // Runs the command on one case's input; judge gets its exit status.
  const auto one = [&](const std::string& name, const std::string& input, const auto& judge) {
    folder.clear();
    write_whole(folder.file("in"), input);
    const CommandEnd end = run_command(run, options.timeout, folder.file("output"));
    if (end.how == CommandEnd::How::interrupted) {
      check_interrupted_by = end.status;
      return false;
    }
    // An encoder must succeed; a decoder may refuse, with any status.
    const bool answered = end.how == CommandEnd::How::exited && (end.status == 0 || decoder);
    const CaseResult r = answered ? judge(end.status) : failure(name, end, folder);
    ++cases;
    if (r.outcome == CaseResult::Outcome::same) ++passed;
    differed = differed || r.outcome == CaseResult::Outcome::differ;
    failed = failed || r.outcome == CaseResult::Outcome::failed;
    std::printf("%s\n", r.line.c_str());
    if (options.verbose && r.outcome != CaseResult::Outcome::same && !explained) {
      explained = true;
      std::printf("\n%s\n", r.explanation.c_str());
    }
    // Each line as soon as it is known; an answer nobody reads ends the check.
    if (std::fflush(stdout) == 0) return true;
    write_error = errno;
    return false;
  };
  if (decoder) {
    for (const DecoderCase& c : decoder_cases()) {
      if (!one(c.name, c.stream, [&](int status) {
            const std::optional<std::string> restored = read_if_there(folder.file("out"));
            if (status == 0 && !restored)
              return failed_case(c.name, "exited with status 0 but wrote no {out}");
            return check_decoder_case(c, status == 0, restored.value_or(""));
          })) {
        break;
      }
    }
  } else {
    for (const CoderCase& c : coder_cases()) {
      if (!one(c.name, c.input, [&](int) {
            const std::optional<std::string> stream = read_if_there(folder.file("out"));
            if (!stream) return failed_case(c.name, "exited with status 0 but wrote no {out}");
            std::optional<std::string> trace;
            if (with_trace) {
              trace = read_if_there(folder.file("trace"));
              if (!trace) return failed_case(c.name, "exited with status 0 but wrote no {trace}");
            }
            return check_encoder_case(c, *stream, trace ? &*trace : nullptr);
          })) {
        break;
      }
    }
  }
  if (check_interrupted_by != 0) return 2;
  if (write_error == 0) {
    std::printf("%s\n", closing_line(passed, cases - passed).c_str());
    errno = 0;
    if (std::fflush(stdout) != 0) write_error = errno != 0 ? errno : EIO;
  }
  if (write_error != 0) {
    std::fprintf(stderr, "standard output: %s\n", std::strerror(write_error));
    return 2;
  }
  return failed ? 2 : differed ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace ordpack;
  // Standard descriptors and signals are made safe before anything else.
  prepare_process(argc, argv, "ordtrace");
  const Options options = parse(argc, argv);
  if (options.check_coder != nullptr || options.check_decoder != nullptr) {
    const int status = check(options);
    // The handler that prepare_process installed ends the program by it.
    if (check_interrupted_by != 0) raise(check_interrupted_by);
    return status;
  }
  if (options.compare_path != nullptr) compare(options);
  FileJob job;
  open_source(job, options.source_path);
  // The trace appended to its own source would be read back without end.
  refuse_source_as_standard_output(job);
  if (options.decoder) trace_decoder(options, job);
  // A page is never a program: it takes the source's read and write bits.
  job.new_file_mode &= 0666;
  // The page is written beside its file and put in place only once it is
  // complete, so a failed or interrupted run leaves an existing page as it was.
  if (options.html_path != nullptr) open_replacement(job, options.html_path);

  CoderObserver observer;
  TraceSummary summary;
  const bool print_trace = options.prints_trace();
  TraceTable table(stdout, options.tsv);
  std::unique_ptr<TracePage> page;
  if (options.html_path != nullptr) {
    page = std::make_unique<TracePage>(options.source_path, options.page);
    page->begin(observer);
  }

  unsigned long long rows_left = print_trace ? options.limit.value_or(~0ull) : 0;
  std::uint64_t rows_left_out = 0;
  const auto record = [&](const TraceStep& step) {
    summary.add(step);
    if (page) page->add(step, observer);
    if (rows_left == 0) {
      ++rows_left_out;
    } else {
      --rows_left;
      table.row(step);
    }
  };

  if (print_trace) table.header();
  int c;
  while ((c = getc_unlocked(job.source)) != EOF) record(observer.step(c));
  if (std::ferror(job.source)) fail_errno(job.source_path, errno);
  record(observer.step(END_OF_STREAM));
  const TraceEnd end = observer.finish();
  summary.finish(observer.stream_bytes());
  if (print_trace) table.footer(end, summary, rows_left_out);
  // The trace first: a page is put in place only by a run that succeeded,
  // and when both go to standard output the page follows the trace.
  finish_standard_stream(stdout);

  if (page) {
    if (!page->window_in_input()) {
      fail("--from", format("%llu is past the end of the input (%llu bytes)",
                            static_cast<unsigned long long>(options.page.from),
                            static_cast<unsigned long long>(page->input_bytes()))
                         .c_str());
    }
    if (!page->work_in_window()) {
      fail("--work", format("byte %llu is not in the window the page shows (--from, --bytes)",
                            static_cast<unsigned long long>(options.page.work))
                         .c_str());
    }
    const std::string text = page->finish(end, summary);
    if (std::fwrite(text.data(), 1, text.size(), job.destination) != text.size()) {
      fail_errno(options.html_path, errno);
    }
    finish_destination(job);
  }
  return 0;
}
