// ordtrace [--tsv] [--html FILE] [--limit N] from-file: codes a file as
// ordpack does and shows, symbol by symbol, what the coder did.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "coder_trace.h"
#include "file_job.h"
#include "process_guard.h"
#include "standard_output.h"
#include "trace_page.h"

namespace {

struct Options {
  bool tsv = false;
  const char* html_path = nullptr;
  std::optional<unsigned long long> limit;
  const char* source_path = nullptr;
};

[[noreturn]] void usage(const char* name, int status) {
  ordpack::exit_with_usage(name, "[--tsv] [--html FILE] [--limit N] from-file", status);
}

// A count of symbols: decimal digits only, no sign, no blanks, no overflow.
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

Options parse(int argc, char** argv) {
  const char* name = ordpack::invocation_name();
  Options o;
  bool options_done = false;
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    const bool is_option = !options_done && arg[0] == '-' && arg[1] != '\0';
    if (!is_option) {
      if (o.source_path != nullptr) usage(name, 1);
      o.source_path = arg;
    } else if (std::strcmp(arg, "--") == 0) {
      options_done = true;
    } else if (std::strcmp(arg, "--help") == 0) {
      usage(name, 0);
    } else if (std::strcmp(arg, "--tsv") == 0) {
      o.tsv = true;
    } else if (std::strcmp(arg, "--html") == 0 && i + 1 < argc && o.html_path == nullptr) {
      o.html_path = argv[++i];
    } else if (std::strcmp(arg, "--limit") == 0 && i + 1 < argc && !o.limit) {
      o.limit = parse_count(argv[++i]);
      if (!o.limit) usage(name, 1);
    } else {
      usage(name, 1);
    }
  }
  if (o.source_path == nullptr) usage(name, 1);
  return o;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace ordpack;
  // Standard descriptors and signals are made safe before anything else.
  prepare_process(argc, argv, "ordtrace");
  const Options options = parse(argc, argv);
  FileJob job;
  open_source(job, options.source_path);
  // The trace appended to its own source would be read back without end.
  refuse_source_as_standard_output(job);
  // The page is written beside its file and put in place only once it is
  // complete, so a failed or interrupted run leaves an existing page as it was.
  if (options.html_path != nullptr) open_replacement(job, options.html_path);

  CoderObserver observer;
  TraceSummary summary;
  TraceTable table(stdout, options.tsv);
  std::unique_ptr<TracePage> page;
  if (options.html_path != nullptr) page = std::make_unique<TracePage>(options.source_path);

  unsigned long long rows_left = options.limit.value_or(~0ull);
  std::uint64_t rows_left_out = 0;
  const auto record = [&](const TraceStep& step) {
    summary.add(step);
    if (page) page->add(step);
    if (rows_left == 0) {
      ++rows_left_out;
    } else {
      --rows_left;
      table.row(step);
    }
  };

  table.header();
  int c;
  while ((c = getc_unlocked(job.source)) != EOF) record(observer.step(c));
  if (std::ferror(job.source)) fail_errno(job.source_path, errno);
  record(observer.step(END_OF_STREAM));
  const TraceEnd end = observer.finish();
  summary.finish(observer.stream_bytes());
  table.footer(end, summary, rows_left_out);
  // The trace first: a page is put in place only by a run that succeeded,
  // and when both go to standard output the page follows the trace.
  finish_standard_stream(stdout);

  if (page) {
    const std::string text = page->finish(end, summary);
    if (std::fwrite(text.data(), 1, text.size(), job.destination) != text.size()) {
      fail_errno(options.html_path, errno);
    }
    finish_destination(job);
  }
  return 0;
}
