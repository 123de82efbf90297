// ordunpack from-file to-file: restores the bytes of a stream that ordpack wrote.
#include <cerrno>
#include <cstdio>
#include <memory>

#include "context_decoder.h"
#include "file_job.h"

int main(int argc, char** argv) {
  using namespace ordpack;
  auto decoder = std::make_unique<ContextDecoder>();
  require_two_arguments(argc, argv, "ordunpack");

  FileJob job;
  open_source(job, argv[1]);
  open_destination(job, argv[2]);
  // The decoder uses the streams held by job, so both opens must come first.
  decoder->in = job.source;
  decoder->out = job.destination;

  // The failure cases have no break: they rely on fail and fail_errno not returning.
  switch (decode_stream(*decoder)) {
    case DecodeResult::ok:
      break;
    case DecodeResult::corrupt:
      fail(job, job.source_path, "corrupt or truncated stream");
    case DecodeResult::read_error:
      // errno must still hold the decoder's error, so make no library call between decode_stream
      // and here.
      fail_errno(job, job.source_path, errno);
    case DecodeResult::write_error:
      fail_errno(job, job.destination_path, errno);
  }
  finish_destination(job);
  std::printf("done(decoder)!\n");
  return 0;
}
