// Every part of the module's types as a user writes it: compiled by
// TypeScript with --strict, then run, so that the types and the module
// agree. It throws at the first value that is not what its type says.
import ordpack from "ordpack";

function check(ok: boolean, what: string): void {
  if (!ok) throw new Error("not as typed: " + what);
}

async function main(): Promise<void> {
  const m: ordpack.OrdpackModule = await ordpack();
  const input = new Uint8Array([97, 98, 99]);  // "abc"

  const stream: Uint8Array = m.compress(input);
  check(stream.length === 7, "compress");
  const copy = new ArrayBuffer(stream.length);
  new Uint8Array(copy).set(stream);
  check(m.decompress(copy).length === 3, "decompress of an ArrayBuffer");

  const c: ordpack.Compressor = new m.Compressor();
  const head: Uint8Array = c.compress(new DataView(input.buffer));
  const tail: Uint8Array = c.flush();
  check(head.length + tail.length === stream.length, "Compressor");

  const d: ordpack.Decompressor = new m.Decompressor();
  const restored: Uint8Array = d.decompress(stream);
  const eof: boolean = d.eof;
  const unused: Uint8Array = d.unusedData;
  d.end();
  check(restored.length === 3 && eof && unused.length === 0, "Decompressor");

  const records: ordpack.TraceRecord[] = m.trace(input);
  const first = records[0];
  const fields: [number, number, number, number, boolean, string] =
      [first.pos, first.sym, first.nlow, first.cost, first.halved, first.bits];
  check(fields.join() === "0,97,24735,8.006,false,0110000", "trace: " + fields.join());
  check(records[3].sym === 256 && records[3].paid === 1, "END_OF_STREAM's record");
  const text: string = m.traceTsv(input);
  check(text.startsWith("pos\tctx\tsym"), "traceTsv");

  const decoded: ordpack.DecoderRecord[] = m.traceDecoder(stream);
  check(decoded[0].code === 0x6100 && decoded[0].target === 97 && decoded[0].read === "1001111",
        "traceDecoder");

  try {
    m.decompress(stream.subarray(0, 3));
    check(false, "a cut stream was accepted");
  } catch (e) {
    const error = e as ordpack.CorruptStreamError;
    const kind: ordpack.StreamErrorKind = error.kind;
    check(kind === "cut" && error.name === "CorruptStreamError" && error.restored !== undefined,
          "the error of a cut stream");
  }
  try {
    m.traceDecoder(stream.subarray(0, 3));
  } catch (e) {
    const records: ordpack.DecoderRecord[] | undefined = (e as ordpack.CorruptStreamError).records;
    check(records !== undefined, "the records up to a refusal");
  }

  check(m.compare(input, stream) === null, "compare with our stream");
  check(m.compare(input, text) === null, "compare with our trace's text");
  const theirs: ordpack.TheirRecord[] = records.map((r) => ({ pos: r.pos, nlow: r.nlow }));
  theirs[1].nlow = 0;
  const difference: ordpack.Difference | null = m.compare(input, theirs);
  if (difference === null) throw new Error("not as typed: compare missed a difference");
  const position: number = difference.position;
  const ours: string = difference.ours["nlow"];
  const notes: string[] = difference.notes;
  check(position === 1 && ours === "801E" && difference.fields[0] === "nlow" &&
        difference.line.length > 0 && difference.explanation.length > 0 &&
        difference.toString().startsWith(difference.line) && notes.length === 0,
        "compare's difference: " + difference.line);
  const options: ordpack.CompareOptions = { decoder: true };
  check(m.compare(stream, m.traceDecoder(stream).map((r) => ({ pos: r.pos, code: r.code })), options) === null,
        "compare of a decoder's records");
  const kind: "encoder" | "decoder" | "none" = m.traceKind("# a comment\npos\tcode\n");
  check(kind === "decoder" && m.traceKind(text) === "encoder", "traceKind: " + kind);
  const columns: ordpack.TraceColumn[] = m.traceColumns();
  const nlow = columns.find((c) => c.name === "nlow");
  check(nlow !== undefined && nlow.record === "narrowed_low" && nlow.notation === "hex4",
        "traceColumns: nlow is " + JSON.stringify(nlow));
}

main().then(() => console.log("ok"));
