/* The C interface used from C99: the header compiles as C with every
 * warning, and the golden streams come out of it. Exits 1 on a mismatch. */
#include <stdio.h>
#include <string.h>

#include "ordpack.h"

/* Round-trips known texts through the C interface: each is encoded whole, compared with a golden
   stream, then decoded from that stream and compared with the text, with one flag carrying any
   failure to the exit status. */
static int check(const char* text, size_t size, const unsigned char* expected,
                 size_t expected_size) {
  unsigned char stream[64];
  unsigned char back[64];
  ordpack_encoder* enc = ordpack_encoder_create();
  ordpack_decoder* dec = ordpack_decoder_create();
  ordpack_in_buffer in;
  ordpack_out_buffer out;
  /* Every later step is guarded by ok, so a failed create skips the coder calls yet still reaches
     the frees and the message. */
  int ok = enc != NULL && dec != NULL;
  in.src = text;
  in.size = size;
  in.pos = 0;
  out.dst = stream;
  out.size = sizeof stream;
  out.pos = 0;
  ok = ok && ordpack_encode(enc, &in, &out) == ORDPACK_OK && ordpack_encode_end(enc, &out) == 0;
  ok = ok && out.pos == expected_size && memcmp(stream, expected, expected_size) == 0;
  in.src = stream;
  /* Take the stream length from out.pos before it is reset for decoding; for "abc" it is 7. */
  in.size = out.pos;
  in.pos = 0;
  out.dst = back;
  out.size = sizeof back;
  out.pos = 0;
  ok =
      ok && ordpack_decode(dec, &in, &out) == 0 && out.pos == size && memcmp(back, text, size) == 0;
  ordpack_encoder_free(enc);
  ordpack_decoder_free(dec);
  if (!ok) fprintf(stderr, "mismatch for \"%s\"\n", text);
  return ok;
}

int main(void) {
  static const unsigned char empty[] = {0xFF, 0x00, 0x00, 0x00};
  static const unsigned char abc[] = {0x61, 0x00, 0x9E, 0xD3, 0x04, 0x00, 0x00};
  int ok = check("", 0, empty, sizeof empty);
  /* The call stands left of && so it runs even after an earlier mismatch. */
  ok = check("abc", 3, abc, sizeof abc) && ok;
  ok = strcmp(ordpack_version_string(), ORDPACK_VERSION_STRING) == 0 && ok;
  return ok ? 0 : 1;
}
