// ordpack from-file to-file: compresses a file into an order-1 arithmetic-coded stream.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <new>

#include "file_job.h"
#include "ordpack.h"
#include "process_guard.h"

namespace {

// Writes out's bytes to the destination; a failing destination (a full
// disk) is noticed at once, so a large source is not read for nothing.
void write_out(const ordpack::FileJob& job, const std::uint8_t* bytes,
               const ordpack_out_buffer& out) {
  if (std::fwrite(bytes, 1, out.pos, job.destination) != out.pos ||
      ferror_unlocked(job.destination)) {
    ordpack::fail_errno(job.destination_path, errno);
  }
}

}  // namespace

int main(int argc, char** argv) {
  using namespace ordpack;
  // Standard descriptors and signals are made safe before anything else.
  prepare_process(argc, argv, "ordpack");
  // Made before the destination is opened, so that a lack of memory leaves
  // no file behind. It writes only into the buffers handed to it, so an
  // early exit writes nothing and need not free it.
  ordpack_encoder* encoder = ordpack_encoder_create();
  if (encoder == nullptr) out_of_memory();
  require_two_arguments(argc);

  FileJob job;
  open_source(job, argv[1]);
  open_destination(job, argv[2]);

  // The output block has room for the largest stream an input block can
  // give, so each block is coded in one call. Both are allocated, not
  // static, so that a tight memory limit ends in a message rather than in
  // a process that cannot even start.
  constexpr std::size_t block_size = 1 << 16;
  const std::size_t coded_size = ordpack_compress_bound(block_size);
  std::unique_ptr<std::uint8_t[]> block(new (std::nothrow) std::uint8_t[block_size]);
  std::unique_ptr<std::uint8_t[]> coded(new (std::nothrow) std::uint8_t[coded_size]);
  if (block == nullptr || coded == nullptr) out_of_memory();
  std::size_t got;
  while ((got = std::fread(block.get(), 1, block_size, job.source)) > 0) {
    ordpack_in_buffer in = {block.get(), got, 0};
    while (in.pos < in.size) {
      ordpack_out_buffer out = {coded.get(), coded_size, 0};
      const int result = ordpack_encode(encoder, &in, &out);
      if (result != ORDPACK_OK) fail(job.source_path, ordpack_error_string(result));
      write_out(job, coded.get(), out);
    }
  }
  if (std::ferror(job.source)) fail_errno(job.source_path, errno);

  int more;
  do {
    ordpack_out_buffer out = {coded.get(), coded_size, 0};
    more = ordpack_encode_end(encoder, &out);
    write_out(job, coded.get(), out);
  } while (more > 0);
  report_completion(job, "done(encoder)!\n");
  finish_destination(job);
  finish_report(job);
  ordpack_encoder_free(encoder);
  return 0;
}
