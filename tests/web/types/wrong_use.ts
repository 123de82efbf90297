// Misuses of the module that TypeScript must refuse: each line that ends
// in "wrong" is one error, and no other line is.
import ordpack from "ordpack";

async function main(): Promise<void> {
  const m = await ordpack();
  const input = new Uint8Array([97, 98, 99]);
  m.compress("abc");  // wrong: text is not bytes
  ordpack.compress(input);  // wrong: the factory is not the module
  const later: Promise<Uint8Array> = m.decompress(input);  // wrong: it returns the bytes
  new m.Compressor().flush(input);  // wrong: flush takes nothing
  const d = new m.Decompressor();
  d.eof = true;  // wrong: eof is read only
  const pos: string = m.trace(input)[0].pos;  // wrong: a number
  m.trace(input)[0].position;  // wrong: the field is pos
  m.traceDecoder(input)[0].bits;  // wrong: the decoder's record has read, not bits
  m.compare(input, 42);  // wrong: theirs is bytes, a string or records
  m.compare(input, [{ nlow: 1 }]);  // wrong: a record needs pos
  const difference: ordpack.Difference = m.compare(input, input);  // wrong: it may be null
  const kind: "stream" = m.traceKind("pos\n");  // wrong: a trace's kind is encoder, decoder or none
  m.traceColumns()[0].notation === "hex";  // wrong: no such notation
  try {
    m.decompress(input);
  } catch (e) {
    if ((e as ordpack.CorruptStreamError).kind === "truncated") return;  // wrong: no such kind
  }
  console.log(later, pos, difference, kind);
}

main();
