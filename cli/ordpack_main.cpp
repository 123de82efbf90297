// ordpack from-file to-file: compresses a file into an order-1 arithmetic-coded stream.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <new>

#include "context_encoder.h"
#include "file_job.h"
#include "process_guard.h"

int main(int argc, char** argv) {
  using namespace ordpack;
  // Standard descriptors and signals are made safe before anything else.
  prepare_process(argc, argv, "ordpack");
  // The object is about 261 KiB, too large to be a comfortable local. It is
  // never destroyed on the early exits, so they write no termination bits.
  // A failed allocation ends in out_of_memory (through the new-handler that
  // prepare_process installed, or here).
  std::unique_ptr<ContextEncoder> encoder(new (std::nothrow) ContextEncoder);
  if (encoder == nullptr) out_of_memory();
  require_two_arguments(argc);

  FileJob job;
  open_source(job, argv[1]);
  open_destination(job, argv[2]);
  encoder->in = job.source;
  encoder->out = job.destination;

  // A failing destination (a full disk) is noticed while coding, not only at
  // the end, so a large source is not read for nothing.
  static std::uint8_t block[1 << 16];
  std::size_t got;
  while ((got = std::fread(block, 1, sizeof block, encoder->in)) > 0) {
    encode_bytes(*encoder, block, got);
    if (ferror_unlocked(encoder->out)) fail_errno(job.destination_path, errno);
  }
  if (std::ferror(encoder->in)) fail_errno(job.source_path, errno);

  encoder->encode(END_OF_STREAM);
  report_completion(job, "done(encoder)!\n");
  encoder.reset();  // the termination writes the last bits here
  finish_destination(job);
  finish_report(job);
  return 0;
}
