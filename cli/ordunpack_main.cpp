// ordunpack from-file to-file: restores the bytes of a stream that ordpack wrote.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <new>

#include "file_job.h"
#include "ordpack.h"
#include "process_guard.h"

int main(int argc, char** argv) {
  using namespace ordpack;
  prepare_process(argc, argv, "ordunpack");
  ordpack_decoder* decoder = ordpack_decoder_create();
  if (decoder == nullptr) out_of_memory();
  require_two_arguments(argc);

  FileJob job;
  open_source(job, argv[1]);
  // An existing destination is replaced only once the whole stream has been
  // decoded and accepted.
  open_replacement(job, argv[2]);

  // Allocated, not static, so that a tight memory limit ends in a message.
  constexpr std::size_t block_size = 1 << 16;
  std::unique_ptr<std::uint8_t[]> block(new (std::nothrow) std::uint8_t[block_size]);
  std::unique_ptr<std::uint8_t[]> restored(new (std::nothrow) std::uint8_t[block_size]);
  if (block == nullptr || restored == nullptr) out_of_memory();
  // Positive while the decoder wants more of the stream.
  int status = 1;
  std::size_t got;
  while (status > 0 && (got = std::fread(block.get(), 1, block_size, job.source)) > 0) {
    ordpack_in_buffer in = {block.get(), got, 0};
    ordpack_out_buffer out;
    do {
      out = {restored.get(), block_size, 0};
      status = ordpack_decode(decoder, &in, &out);
      if (std::fwrite(restored.get(), 1, out.pos, job.destination) != out.pos ||
          ferror_unlocked(job.destination)) {
        fail_errno(job.destination_path, errno);
      }
    } while (status > 0 && (in.pos < in.size || out.pos == out.size));
    // Anything after the end of the stream makes it no stream ordpack wrote.
    if (status == 0 && in.pos < in.size) status = ORDPACK_ERROR_CORRUPT;
  }
  if (std::ferror(job.source)) fail_errno(job.source_path, errno);
  if (status == 0 && std::fgetc(job.source) != EOF) status = ORDPACK_ERROR_CORRUPT;
  if (std::ferror(job.source)) fail_errno(job.source_path, errno);
  // Cut short (still positive at the end of the input) or refused.
  if (status != 0) fail(job.source_path, "corrupt or truncated stream");

  finish_destination(job);
  report_completion(job, "done(decoder)!\n");
  finish_report(job);
  ordpack_decoder_free(decoder);
  return 0;
}
