/* ordpack_file: compresses a file, or restores one, through the
 * streaming interface of the ordpack library, 4 KiB at a time.
 *
 *   ordpack_file c IN OUT   writes the ordpack stream of IN to OUT
 *   ordpack_file d IN OUT   restores the bytes of the stream IN to OUT
 *
 * The stream is the one the ordpack program writes. Restoring refuses a
 * truncated stream and bytes after the end of the stream. On any
 * failure the program says why, removes OUT and exits with status 1. */
#include <errno.h>
#include <stdio.h>
#include <string.h>

#include <ordpack.h>

static unsigned char in_bytes[4096];
static unsigned char out_bytes[4096];

/* Writes what out holds to f and empties out; 0 if that fails. */
static int flush(ordpack_out_buffer *out, FILE *f) {
  if (fwrite(out->dst, 1, out->pos, f) != out->pos) return 0;
  out->pos = 0;
  return 1;
}

/* compress and restore: NULL on success, or what went wrong. */
static const char *compress(FILE *from, FILE *to) {
  ordpack_encoder *enc = ordpack_encoder_create();
  ordpack_in_buffer in = {in_bytes, 0, 0};
  ordpack_out_buffer out = {out_bytes, sizeof out_bytes, 0};
  const char *error = NULL;
  int rc;

  if (enc == NULL) return ordpack_error_string(ORDPACK_ERROR_MEMORY);
  while (error == NULL &&
         (in.size = fread(in_bytes, 1, sizeof in_bytes, from)) > 0) {
    /* Each call stops when the input is used up or out is full. */
    for (in.pos = 0; error == NULL && in.pos < in.size;) {
      rc = ordpack_encode(enc, &in, &out);
      if (rc != ORDPACK_OK)
        error = ordpack_error_string(rc);
      else if (!flush(&out, to))
        error = "cannot write the output";
    }
  }
  if (error == NULL && ferror(from)) error = "cannot read the input";
  /* A positive result: the end of the stream needs more room. */
  while (error == NULL) {
    rc = ordpack_encode_end(enc, &out);
    if (rc < 0)
      error = ordpack_error_string(rc);
    else if (!flush(&out, to))
      error = "cannot write the output";
    else if (rc == 0)
      break;
  }
  ordpack_encoder_free(enc);
  return error;
}

static const char *restore(FILE *from, FILE *to) {
  ordpack_decoder *dec = ordpack_decoder_create();
  ordpack_in_buffer in = {in_bytes, 0, 0};
  ordpack_out_buffer out = {out_bytes, sizeof out_bytes, 0};
  const char *error = NULL;
  int rc = 1; /* positive: the decoder needs more input */
  int full;

  if (dec == NULL) return ordpack_error_string(ORDPACK_ERROR_MEMORY);
  while (error == NULL && rc > 0 &&
         (in.size = fread(in_bytes, 1, sizeof in_bytes, from)) > 0) {
    in.pos = 0;
    /* A positive result asks for more input, or for more room when the
     * output was filled: then call again, even with no input left. */
    do {
      rc = ordpack_decode(dec, &in, &out);
      full = out.pos == out.size;
      if (rc < 0)
        error = ordpack_error_string(rc);
      else if (!flush(&out, to))
        error = "cannot write the output";
    } while (error == NULL && rc > 0 && (in.pos < in.size || full));
  }
  if (error == NULL && ferror(from))
    error = "cannot read the input";
  else if (error == NULL && rc > 0)
    error = "truncated stream";
  /* The decoder stops just past the last byte of the stream. */
  else if (error == NULL && (in.pos < in.size || fgetc(from) != EOF))
    error = "bytes after the end of the stream";
  else if (error == NULL && ferror(from))
    error = "cannot read the input";
  ordpack_decoder_free(dec);
  return error;
}

int main(int argc, char **argv) {
  FILE *from;
  FILE *to;
  const char *error;

  if (argc != 4 ||
      (strcmp(argv[1], "c") != 0 && strcmp(argv[1], "d") != 0)) {
    fprintf(stderr,
            "usage: ordpack_file c IN OUT   compress IN into OUT\n"
            "       ordpack_file d IN OUT   restore IN into OUT\n"
            "(ordpack library %s)\n",
            ordpack_version_string());
    return 1;
  }
  from = fopen(argv[2], "rb");
  if (from == NULL) {
    fprintf(stderr, "ordpack_file: %s: %s\n", argv[2], strerror(errno));
    return 1;
  }
  to = fopen(argv[3], "wb");
  if (to == NULL) {
    fprintf(stderr, "ordpack_file: %s: %s\n", argv[3], strerror(errno));
    fclose(from);
    return 1;
  }
  error = argv[1][0] == 'c' ? compress(from, to) : restore(from, to);
  fclose(from);
  if (fclose(to) != 0 && error == NULL)
    error = "cannot write the output";
  if (error != NULL) {
    fprintf(stderr, "ordpack_file: %s: %s\n", argv[2], error);
    remove(argv[3]);
    return 1;
  }
  return 0;
}
