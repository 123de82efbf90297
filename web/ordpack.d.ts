// The types of the ordpack module (ordpack.js): the factory, the coding
// functions, the streaming objects, the trace records and the comparison.
// Bytes are taken as any ArrayBuffer or typed array and given back as
// Uint8Array. The records' fields are the columns of `ordtrace --tsv` and
// `ordtrace --decoder --tsv`, under the columns' names.

/** Returns a promise of the module; every module is independent of the others. */
declare function ordpack(): Promise<ordpack.OrdpackModule>;

declare namespace ordpack {
  /** What the coding functions take: the bytes of any of these. */
  type Bytes = ArrayBuffer | ArrayBufferView;

  /** Why a stream is refused, as ordunpack refuses it. */
  type StreamErrorKind = "cut" | "damaged" | "extended";

  /** A stream that is not accepted: thrown by decompress, Decompressor and traceDecoder. */
  interface CorruptStreamError extends Error {
    name: "CorruptStreamError";
    /** "cut": it ends before the end of the stream; "damaged": not a stream
     * ordpack writes; "extended": bytes follow the end of the stream. */
    kind: StreamErrorKind;
    /** decompress and Decompressor.decompress: the bytes restored before the refusal. */
    restored?: Uint8Array;
    /** traceDecoder: the records up to the refusal. */
    records?: DecoderRecord[];
  }

  /** What the encoder did for one symbol: a line of `ordtrace --tsv`. */
  interface TraceRecord {
    /** The byte's offset; END_OF_STREAM's is the input's length. */
    pos: number;
    /** The previous byte, 0 before the first. */
    ctx: number;
    /** The byte, or END_OF_STREAM (256). */
    sym: number;
    count: number;
    total: number;
    /** log2(total / count), in bits. */
    cost: number;
    low: number;
    high: number;
    nlow: number;
    nhigh: number;
    /** Owed bits after the symbol. */
    owed: number;
    /** Whether the new context's counts were halved. */
    halved: boolean;
    /** The bits the symbol appended to the stream, as "0" and "1". */
    bits: string;
    cum_low: number;
    cum_high: number;
    range: number;
    low_after: number;
    high_after: number;
    /** How many of the bits paid owed bits. */
    paid: number;
  }

  /** What the decoder did for one symbol: a line of `ordtrace --decoder --tsv`. */
  interface DecoderRecord {
    pos: number;
    ctx: number;
    low: number;
    high: number;
    /** The code register: the next 16 stream bits. */
    code: number;
    range: number;
    total: number;
    /** The count the decoder searches for. */
    target: number;
    sym: number;
    cum_low: number;
    cum_high: number;
    count: number;
    nlow: number;
    nhigh: number;
    low_after: number;
    high_after: number;
    code_after: number;
    halved: boolean;
    /** The stream bits shifted into the code register, as "0" and "1". */
    read: string;
  }

  /** Their records for compare: any subset of a trace's columns, pos among them. */
  type TheirRecord = { pos: number | string } & { [column: string]: number | string | boolean };

  /** The first step where their coder and ours differ. */
  interface Difference {
    /** The symbol's position. */
    position: number;
    /** The columns that differ there. */
    fields: string[];
    /** Our cell of each differing field, as ordtrace writes it. */
    ours: { [field: string]: string };
    /** Their cell of each differing field. */
    theirs: { [field: string]: string };
    /** What `ordtrace --compare` prints after its first line. */
    explanation: string;
    /** The first line `ordtrace --compare` prints. */
    line: string;
    /** Notes on their trace, such as columns that are not the trace's. */
    notes: string[];
    /** All that `ordtrace --compare` prints. */
    toString(): string;
  }

  /** A column of either trace, as the library declares it. */
  interface TraceColumn {
    /** The column's name in a trace's header. */
    name: string;
    /** The same field's name in a Python record. */
    record: string;
    /** How its cells are written. */
    notation: "number" | "hex4" | "symbol" | "bits" | "flag" | "cost";
  }

  interface CompareOptions {
    /** data is a stream and theirs their decoder's trace. */
    decoder?: boolean;
  }

  /** An encoder fed in pieces: any split gives compress's stream. */
  interface Compressor {
    /** The stream bytes that are ready. */
    compress(data: Bytes): Uint8Array;
    /** Ends the stream and returns the rest; after it, both methods throw. */
    flush(): Uint8Array;
  }

  /** A decoder fed in pieces. */
  interface Decompressor {
    /** The bytes restored so far; throws a CorruptStreamError of kind
     * "damaged" as soon as the stream cannot be one ordpack writes. */
    decompress(data: Bytes): Uint8Array;
    /** ordunpack's verdict on all that was fed: throws a CorruptStreamError
     * of kind "cut" or "extended", or returns when it is accepted. */
    end(): void;
    /** The stream ended and was accepted. */
    readonly eof: boolean;
    /** The bytes fed after the stream's end. */
    readonly unusedData: Uint8Array;
  }

  /** Each call that needs the module's memory, when it has run out, throws
   * a RangeError; the module works again once objects are freed. */
  interface OrdpackModule {
    /** The stream ordpack writes for data. */
    compress(data: Bytes): Uint8Array;
    /** The bytes of the one stream data holds; throws a CorruptStreamError otherwise. */
    decompress(data: Bytes): Uint8Array;
    Compressor: new () => Compressor;
    Decompressor: new () => Decompressor;
    /** One record per coded symbol, END_OF_STREAM last. */
    trace(data: Bytes): TraceRecord[];
    /** The text `ordtrace --tsv` prints, byte for byte. */
    traceTsv(data: Bytes): string;
    /** The decoder's records for a stream; a refused stream throws a
     * CorruptStreamError with the records up to the refusal. */
    traceDecoder(stream: Bytes): DecoderRecord[];
    /** Their coder against ours: null when they agree, else the first difference. */
    compare(data: Bytes, theirs: Bytes | string | Iterable<TheirRecord>, options?: CompareOptions):
        Difference | null;
    /** Which trace a text holds, by its first line that is not a comment. */
    traceKind(text: Bytes | string): "encoder" | "decoder" | "none";
    /** The columns of both traces. */
    traceColumns(): TraceColumn[];
  }
}

export = ordpack;
