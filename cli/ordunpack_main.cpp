// ordunpack from-file to-file: restores the bytes of a stream that ordpack wrote.
#include <cerrno>
#include <cstdio>
#include <memory>
#include <new>

#include "context_decoder.h"
#include "file_job.h"
#include "process_guard.h"

int main(int argc, char** argv) {
  using namespace ordpack;
  prepare_process(argc, argv, "ordunpack");
  std::unique_ptr<ContextDecoder> decoder(new (std::nothrow) ContextDecoder);
  if (decoder == nullptr) out_of_memory();
  require_two_arguments(argc);

  FileJob job;
  open_source(job, argv[1]);
  // An existing destination is replaced only once the whole stream has been
  // decoded and accepted.
  open_replacement(job, argv[2]);
  decoder->in = job.source;
  decoder->out = job.destination;

  switch (decode_stream(*decoder)) {
    case DecodeResult::ok:
      break;
    case DecodeResult::corrupt:
      fail(job.source_path, "corrupt or truncated stream");
    case DecodeResult::read_error:
      fail_errno(job.source_path, errno);
    case DecodeResult::write_error:
      fail_errno(job.destination_path, errno);
  }
  finish_destination(job);
  report_completion(job, "done(decoder)!\n");
  finish_report(job);
  return 0;
}
