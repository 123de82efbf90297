// The module's JavaScript interface, added to the module object by the
// build (--post-js): compress, decompress, the streaming Compressor and
// Decompressor, and the trace records. Everything that codes runs in the
// library's C++ (module.cpp); this side copies bytes in and out of the
// module's memory and names the results.

// The messages of a stream that is not accepted, by the kind of refusal:
// the decoder's verdicts as the library names them (ordpackNames), which
// are ordunpack's.
var ORDPACK_MESSAGES = {
  cut: "ordpack stream cut short: the data ends before the end of the stream",
  damaged: "ordpack stream damaged: not a stream ordpack writes",
  extended: "ordpack stream extended: bytes follow the end of the stream",
};

function ordpackStreamError(kind) {
  var e = new Error(ORDPACK_MESSAGES[kind]);
  e.name = "CorruptStreamError";
  e.kind = kind;
  return e;
}

function ordpackNoMemory() {
  return new RangeError("ordpack: out of memory in the module");
}

// What a C function of module.cpp answers, or its RangeError when the
// memory ran out: a null pointer, or a negative number where it answers a
// count or an index.
function ordpackPointer(p) {
  if (!p) throw ordpackNoMemory();
  return p;
}
function ordpackNumber(n) {
  if (n < 0) throw ordpackNoMemory();
  return n;
}

function ordpackBytes(data, what) {
  if (data instanceof Uint8Array) return data;
  if (data instanceof ArrayBuffer) return new Uint8Array(data);
  if (ArrayBuffer.isView(data)) return new Uint8Array(data.buffer, data.byteOffset, data.byteLength);
  throw new TypeError(what + ": expected a Uint8Array, an ArrayBuffer or a typed array");
}

// Copies bytes into the module's memory; the caller frees the pointer.
function ordpackCopyIn(bytes) {
  var p = _malloc(bytes.length > 0 ? bytes.length : 1);
  if (!p) throw ordpackNoMemory();
  HEAPU8.set(bytes, p);
  return p;
}

// A copy of module memory [p, p + n): the memory may move when it grows.
function ordpackCopyOut(p, n) {
  return HEAPU8.slice(p, p + n);
}

function ordpackConcat(parts) {
  if (parts.length === 1) return parts[0];
  var n = 0, i;
  for (i = 0; i < parts.length; ++i) n += parts[i].length;
  var all = new Uint8Array(n);
  for (n = 0, i = 0; i < parts.length; ++i) {
    all.set(parts[i], n);
    n += parts[i].length;
  }
  return all;
}

// Frees the C objects of streaming objects that are dropped without
// reaching their end.
var ordpackReleaser = typeof FinalizationRegistry === "function"
  ? new FinalizationRegistry(function (held) { held.free(); })
  : null;

Module["compress"] = function (data) {
  var bytes = ordpackBytes(data, "compress");
  var src = ordpackCopyIn(bytes);
  var sizeBox = _malloc(4);
  try {
    if (!sizeBox) throw ordpackNoMemory();
    var out = _web_compress(src, bytes.length, sizeBox);
    if (!out) throw ordpackNoMemory();
    var stream = ordpackCopyOut(out, HEAPU32[sizeBox >> 2]);
    _free(out);
    return stream;
  } finally {
    _free(sizeBox);
    _free(src);
  }
};

// The bytes of the one stream data holds; an Error with kind "cut",
// "damaged" or "extended" for what ordunpack refuses. The bytes restored
// before the refusal are on the error as `restored`.
Module["decompress"] = function (data) {
  var bytes = ordpackBytes(data, "decompress");
  var src = ordpackCopyIn(bytes);
  var boxes = _malloc(8);
  try {
    if (!boxes) throw ordpackNoMemory();
    var verdict = _web_decompress(src, bytes.length, boxes, boxes + 4);
    var p = HEAPU32[boxes >> 2];
    var restored = ordpackCopyOut(p, HEAPU32[(boxes + 4) >> 2]);
    _free(p);
    // A verdict of the library's list, or -1 when the memory ran out.
    if (verdict < 0) throw ordpackNoMemory();
    var kind = ordpackNames().verdicts[verdict];
    if (kind !== "accepted") {
      var e = ordpackStreamError(kind);
      e.restored = restored;
      throw e;
    }
    return restored;
  } finally {
    _free(boxes);
    _free(src);
  }
};

// Room for the streaming objects' output, taken per call.
var ORDPACK_CHUNK = 1 << 16;

function OrdpackHeld(kind) {
  this.kind = kind;
  this.coder = 0;
  this.buffers = 0;
  this.out = 0;
}
OrdpackHeld.prototype.free = function () {
  if (this.coder) (this.kind === "enc" ? _ordpack_encoder_free : _ordpack_decoder_free)(this.coder);
  if (this.buffers) _free(this.buffers);
  if (this.out) _free(this.out);
  this.coder = this.buffers = this.out = 0;
};

function ordpackHold(owner, kind) {
  var held = new OrdpackHeld(kind);
  held.coder = kind === "enc" ? _ordpack_encoder_create() : _ordpack_decoder_create();
  held.buffers = _web_buffers_create();
  held.out = _malloc(ORDPACK_CHUNK);
  if (!held.coder || !held.buffers || !held.out) {
    held.free();
    throw ordpackNoMemory();
  }
  if (ordpackReleaser) ordpackReleaser.register(owner, held, held);
  return held;
}

function ordpackRelease(owner, held) {
  if (ordpackReleaser) ordpackReleaser.unregister(held);
  held.free();
}

// An encoder fed in pieces: any split of the input gives the stream that
// compress gives for the whole. compress returns the stream bytes that are
// ready; flush ends the stream and returns the rest. After flush the
// compressor refuses further calls, as the C interface does.
function Compressor() {
  if (!(this instanceof Compressor)) throw new TypeError("Compressor: use new");
  this._held = ordpackHold(this, "enc");
}
Compressor.prototype._finished = function () {
  return new Error("ordpack: the compressor was used after its stream has ended");
};
Compressor.prototype["compress"] = function (data) {
  var bytes = ordpackBytes(data, "Compressor.compress");
  var held = this._held;
  if (!held.coder) throw this._finished();
  var parts = [];
  // Pieces of at most a chunk in, so that one call's input never needs
  // twice its size of module memory.
  for (var at = 0; at < bytes.length || at === 0; at += ORDPACK_CHUNK) {
    var piece = bytes.subarray(at, at + ORDPACK_CHUNK);
    var src = ordpackCopyIn(piece);
    try {
      var used = 0;
      do {
        _web_buffers_set(held.buffers, src + used, piece.length - used, held.out, ORDPACK_CHUNK);
        var status = _web_encode(held.coder, held.buffers);
        if (status < 0) throw new Error("ordpack: " + UTF8ToString(_ordpack_error_string(status)));
        used += _web_buffers_in_pos(held.buffers);
        var n = _web_buffers_out_pos(held.buffers);
        if (n > 0) parts.push(ordpackCopyOut(held.out, n));
      } while (used < piece.length || n === ORDPACK_CHUNK);
    } finally {
      _free(src);
    }
  }
  return ordpackConcat(parts);
};
Compressor.prototype["flush"] = function () {
  var held = this._held;
  if (!held.coder) throw this._finished();
  var parts = [];
  var status;
  do {
    _web_buffers_set(held.buffers, 0, 0, held.out, ORDPACK_CHUNK);
    status = _web_encode_end(held.coder, held.buffers);
    if (status < 0) throw new Error("ordpack: " + UTF8ToString(_ordpack_error_string(status)));
    var n = _web_buffers_out_pos(held.buffers);
    if (n > 0) parts.push(ordpackCopyOut(held.out, n));
  } while (status > 0);
  ordpackRelease(this, held);
  return ordpackConcat(parts);
};

// A decoder fed in pieces. decompress returns the bytes restored so far,
// and throws an Error of kind "damaged" as soon as the stream cannot be one
// ordpack writes (and again on every later call). eof tells that the stream
// ended and was accepted; bytes after it are kept in unusedData, the
// caller's to judge. end() gives ordunpack's verdict on all that was fed:
// kind "cut" before the stream's end, "extended" with bytes after it.
function Decompressor() {
  if (!(this instanceof Decompressor)) throw new TypeError("Decompressor: use new");
  this._held = ordpackHold(this, "dec");
  this._eof = false;
  this._damaged = false;
  this._unused = [];
}
Decompressor.prototype["decompress"] = function (data) {
  var bytes = ordpackBytes(data, "Decompressor.decompress");
  if (this._damaged) throw ordpackStreamError("damaged");
  if (this._eof) {
    if (bytes.length) this._unused.push(bytes.slice());
    return new Uint8Array(0);
  }
  var held = this._held;
  var parts = [];
  for (var at = 0; at < bytes.length; at += ORDPACK_CHUNK) {
    var piece = bytes.subarray(at, at + ORDPACK_CHUNK);
    var src = ordpackCopyIn(piece);
    var used = 0, status, n;
    try {
      do {
        _web_buffers_set(held.buffers, src + used, piece.length - used, held.out, ORDPACK_CHUNK);
        status = _web_decode(held.coder, held.buffers);
        used += _web_buffers_in_pos(held.buffers);
        n = _web_buffers_out_pos(held.buffers);
        if (n > 0) parts.push(ordpackCopyOut(held.out, n));
      } while (status > 0 && (used < piece.length || n === ORDPACK_CHUNK));
    } finally {
      _free(src);
    }
    if (status === -1) {
      this._damaged = true;
      ordpackRelease(this, held);
      var e = ordpackStreamError("damaged");
      e.restored = ordpackConcat(parts);
      throw e;
    }
    if (status < 0) throw new Error("ordpack: " + UTF8ToString(_ordpack_error_string(status)));
    if (status === 0) {
      this._eof = true;
      ordpackRelease(this, held);
      if (used < piece.length) this._unused.push(piece.slice(used));
      if (at + ORDPACK_CHUNK < bytes.length) this._unused.push(bytes.slice(at + ORDPACK_CHUNK));
      break;
    }
  }
  return ordpackConcat(parts);
};
Decompressor.prototype["end"] = function () {
  if (this._damaged) throw ordpackStreamError("damaged");
  if (!this._eof) throw ordpackStreamError("cut");
  if (this._unused.length) throw ordpackStreamError("extended");
};
Object.defineProperty(Decompressor.prototype, "eof", {
  get: function () { return this._eof; },
});
Object.defineProperty(Decompressor.prototype, "unusedData", {
  get: function () { return ordpackConcat(this._unused); },
});

Module["Compressor"] = Compressor;
Module["Decompressor"] = Decompressor;

// ---------------------------------------------------------------- the trace

// Cells of `ordtrace --tsv` as record fields: symbols and contexts as
// numbers (END_OF_STREAM is 256), intervals as numbers, the bits as the
// string they are, the halving mark as a boolean.
var ORDPACK_EOS = 256;
function ordpackSymbolNumber(cell) {
  if (cell === "END_OF_STREAM") return ORDPACK_EOS;
  if (cell.length === 3 && cell[0] === "'") return cell.charCodeAt(1);
  if (/^0x[0-9A-Fa-f]{2}$/.test(cell)) return parseInt(cell.slice(2), 16);
  if (/^\d+$/.test(cell)) return Number(cell);
  return NaN;
}
// The library's names (trace/trace_columns.cpp and the enums of
// trace_compare.h and decoder_trace.h), read once: the columns with their
// notations, the decoder's verdicts, the comparison's modes, the kinds of
// trace.
var ORDPACK_NAMES = null;
function ordpackNames() {
  if (ORDPACK_NAMES === null) {
    var names = JSON.parse(ordpackTakeText(_web_trace_names()));
    names.notation = {};
    names.columns.forEach(function (c) { names.notation[c.name] = c.notation; });
    ORDPACK_NAMES = names;
  }
  return ORDPACK_NAMES;
}
function ordpackField(name, cell) {
  var notation = ordpackNames().notation[name];
  if (notation === "bits") return cell;
  if (notation === "flag") return cell !== "";
  if (notation === "symbol") return ordpackSymbolNumber(cell);
  if (notation === "hex4" && /^[0-9A-Fa-f]{4}$/.test(cell)) return parseInt(cell, 16);
  if (/^-?\d+(\.\d+)?$/.test(cell)) return Number(cell);
  return cell;
}

// Reads the records of a trace's text: the header names the columns, each
// symbol's line is one record, and the lines after the table (termination,
// fill, summary) go into `after` as [label, value, note].
function OrdpackTraceReader() {
  this.columns = null;
  this.records = [];
  this.after = [];
}
OrdpackTraceReader.prototype.read = function (text, sink) {
  var lines = text.split("\n");
  for (var i = 0; i < lines.length; ++i) {
    var line = lines[i];
    if (line === "") continue;
    var cells = line.split("\t");
    if (this.columns === null) {
      this.columns = cells;
      continue;
    }
    if (line[0] === "#" || cells.length !== this.columns.length || !/^\d+$/.test(cells[0])) {
      this.after.push(line[0] === "#" ? line.replace(/^#\s?/, "").split("\t") : cells);
      continue;
    }
    var r = {};
    for (var c = 0; c < cells.length; ++c) r[this.columns[c]] = ordpackField(this.columns[c], cells[c]);
    (sink || this.records).push(r);
  }
};

// A trace produced in batches over bytes copied into the module.
function OrdpackTracer(bytes, withPage) {
  this.size = bytes.length;
  this.data = ordpackCopyIn(bytes);
  this.tracer = _web_tracer_create(this.data, bytes.length, withPage ? 1 : 0);
  if (!this.tracer) {
    _free(this.data);
    throw ordpackNoMemory();
  }
}
// After a RangeError from header or lines the tracer has lost lines: free it.
OrdpackTracer.prototype.header = function () {
  return UTF8ToString(ordpackPointer(_web_tracer_header(this.tracer)));
};
OrdpackTracer.prototype.lines = function (n) {
  return UTF8ToString(ordpackPointer(_web_tracer_lines(this.tracer, n)));
};
function ordpackTakeText(p) {
  var text = UTF8ToString(ordpackPointer(p));
  _free(p);
  return text;
}
OrdpackTracer.prototype.worked = function (i) { return ordpackTakeText(_web_tracer_worked(this.tracer, i)); };
OrdpackTracer.prototype.decoderView = function (i, code, streamPtr, streamSize, bit, codeAfter) {
  return ordpackTakeText(_web_tracer_decoder_view(this.tracer, i, code, streamPtr, streamSize, bit,
                                                  codeAfter === undefined ? 0 : 1, codeAfter || 0));
};
OrdpackTracer.prototype.page = function () { return UTF8ToString(_web_tracer_page(this.tracer)); };
OrdpackTracer.prototype.free = function () {
  _web_tracer_free(this.tracer);
  _free(this.data);
  this.tracer = this.data = 0;
};

var ORDPACK_BATCH = 4096;

// The text of `ordtrace --tsv` for data, byte for byte.
Module["traceTsv"] = function (data) {
  var t = new OrdpackTracer(ordpackBytes(data, "traceTsv"));
  try {
    var parts = [t.header()];
    for (var text; (text = t.lines(ORDPACK_BATCH)) !== "";) parts.push(text);
    return parts.join("");
  } finally {
    t.free();
  }
};

// One record per coded symbol, the fields of `ordtrace --tsv`'s columns.
Module["trace"] = function (data) {
  var t = new OrdpackTracer(ordpackBytes(data, "trace"));
  try {
    var reader = new OrdpackTraceReader();
    reader.read(t.header());
    for (var text; (text = t.lines(ORDPACK_BATCH)) !== "";) reader.read(text);
    return reader.records;
  } finally {
    t.free();
  }
};

// The decoder's records, those of `ordtrace --decoder --tsv`, for a stream.
// A stream that is refused throws an Error of kind "cut", "damaged" or
// "extended", its message the trace's reason, with the records up to the
// refusal as `records`.
Module["traceDecoder"] = function (data) {
  var bytes = ordpackBytes(data, "traceDecoder");
  var src = ordpackCopyIn(bytes);
  var box = _malloc(4);
  try {
    if (!box) throw ordpackNoMemory();
    var text = ordpackTakeText(_web_trace_decoder(src, bytes.length, box));
    var verdict = HEAP32[box >> 2];
    var reader = new OrdpackTraceReader();
    reader.read(text);
    var kind = ordpackNames().verdicts[verdict];
    if (kind !== "accepted") {
      if (kind === "decoding") kind = "damaged";
      var e = ordpackStreamError(kind);
      reader.after.forEach(function (row) {
        if (row[0] === "stream" && row[2]) e.message = "ordpack stream " + row[1] + ": " + row[2];
      });
      e.records = reader.records;
      throw e;
    }
    return reader.records;
  } finally {
    _free(box);
    _free(src);
  }
};

// Their coder against ours, as `ordtrace --compare` compares them: theirs
// is their stream (bytes), the text of their trace (a string, its first
// line the column names), or their records (objects keyed by the trace's
// column names, any subset of them with pos among them; numbers or cells
// as ordtrace writes them). With {decoder: true}, data is a stream and
// theirs their decoder's trace. Returns null when they agree, else the
// first difference: position, fields, ours and theirs (cells by field),
// explanation, line (the first line of --compare) and toString (all of it).
// A malformed trace throws an Error naming the line and the cell.
function ordpackRecordsText(records) {
  var lines = [], columns = null;
  var n = 0;
  for (var record of records) {
    if (columns === null) {
      columns = Object.keys(record);
      lines.push(columns.join("\t"));
    }
    var cells = columns.map(function (c) {
      if (!(c in record)) throw new Error("ordpack.compare: record " + n + " has no field " + c);
      var v = record[c], notation = ordpackNames().notation[c];
      // A value that would write an empty cell, or a mark where a number is
      // due, is an error: an empty record would be read as a blank line.
      var markable = notation === "flag", emptiable = markable || notation === "bits";
      if (v === undefined || v === null || (v === "" && !emptiable) ||
          (typeof v === "boolean" && !markable)) {
        throw new Error("ordpack.compare: record " + n + ", field " + c + ": " +
          (typeof v === "boolean" ? "a boolean" : v === "" ? "empty" : String(v)) +
          " where " + (notation === undefined ? "a value" : "a " + notation) + " is due");
      }
      if (typeof v === "boolean") return v ? "halved" : "";
      if (typeof v === "number" && notation === "hex4") return "0x" + v.toString(16).toUpperCase();
      return String(v);
    });
    if (cells.some(function (cell) { return /[\t\n]/.test(cell); })) {
      throw new Error("ordpack.compare: record " + n + " has a tab or a line break in a field");
    }
    lines.push(cells.join("\t"));
    ++n;
  }
  if (columns === null) lines.push("pos");
  return lines.join("\n") + "\n";
}

Module["compare"] = function (data, theirs, options) {
  var decoder = !!(options && options.decoder);
  var bytes = ordpackBytes(data, "compare");
  var text, mode;
  var traceMode = decoder ? "decoder" : "encoder_trace";
  if (theirs instanceof Uint8Array || theirs instanceof ArrayBuffer || ArrayBuffer.isView(theirs)) {
    if (decoder) throw new TypeError("compare: with decoder, theirs must be a trace, not a stream");
    text = ordpackBytes(theirs, "compare");
    mode = "encoder_stream";
  } else if (typeof theirs === "string") {
    text = new TextEncoder().encode(theirs);
    mode = traceMode;
  } else if (theirs && typeof theirs[Symbol.iterator] === "function") {
    text = new TextEncoder().encode(ordpackRecordsText(theirs));
    mode = traceMode;
  } else {
    throw new TypeError("compare: theirs must be bytes, a string or records");
  }
  var src = ordpackCopyIn(bytes);
  var other = ordpackCopyIn(text);
  try {
    var c = JSON.parse(ordpackTakeText(_web_compare(src, bytes.length, other, text.length,
      ordpackNames().modes.indexOf(mode))));
  } finally {
    _free(other);
    _free(src);
  }
  if (c.status === 0) return null;
  if (c.status === 2) throw new Error("ordpack.compare: " + c.firstLine);
  var ours = {}, their = {};
  c.fields.forEach(function (f, i) { ours[f] = c.ours[i]; their[f] = c.theirs[i]; });
  return {
    position: c.position, fields: c.fields, ours: ours, theirs: their, explanation: c.explanation,
    line: c.firstLine, notes: c.notes,
    toString: function () { return c.firstLine + "\n" + c.explanation; },
  };
};

// Which trace a text holds, by its first line that is not a comment:
// "encoder", "decoder", or "none" when it names no column of either.
Module["traceKind"] = function (text) {
  var bytes = typeof text === "string" ? new TextEncoder().encode(text) : ordpackBytes(text, "traceKind");
  var p = ordpackCopyIn(bytes);
  try {
    return ordpackNames().kinds[ordpackNumber(_web_trace_kind(p, bytes.length))];
  } finally {
    _free(p);
  }
};

// The columns of both traces as the library declares them: name, the
// field of a Python record, notation.
Module["traceColumns"] = function () {
  return ordpackNames().columns.map(function (c) { return Object.assign({}, c); });
};

// For the explorer: a tracer that steps through an input held in the
// module, and the library's decoder stopped before any symbol.
Module["_explorer"] = {
  Tracer: OrdpackTracer,
  TraceReader: OrdpackTraceReader,
  skip: function (t, n, stopBit) { return ordpackNumber(_web_tracer_skip(t.tracer, n, stopBit)); },
  position: function (t) { return _web_tracer_position(t.tracer); },
  bits: function (t) { return _web_tracer_bits(t.tracer); },
  copyIn: ordpackCopyIn,
  pageStyle: function () { return ordpackTakeText(_web_page_style()); },
  // A symbol ('a', 0x0A, END_OF_STREAM) and a 16-bit value (four hex
  // digits) as the trace and the page write them.
  symbolName: function (s) { return ordpackTakeText(_web_symbol_name(s)); },
  hex4: function (v) { return ordpackTakeText(_web_hex4(v)); },
  free: function (p) { _free(p); },
  decoder: function (p, n) { return ordpackPointer(_web_decoder_create(p, n)); },
  decoderFree: function (d) { _web_decoder_free(d); },
  // The decoder's registers before symbol, decoding at most budget
  // symbols (all of them when not given); `there` is false when the budget
  // ran out first.
  decoderAt: function (d, symbol, budget) {
    var box = ordpackPointer(_malloc(72));
    try {
      ordpackNumber(_web_decoder_at(d, symbol, budget === undefined ? Infinity : budget, box));
      var v = HEAPF64.slice(box >> 3, (box >> 3) + 9);
    } finally {
      _free(box);
    }
    return {
      status: ["before", "accepted", "cut", "damaged"][v[0]], decoded: v[1], low: v[2], high: v[3],
      code: v[4], bitsRead: v[5], started: v[6] === 1, last: v[7], there: v[8] === 1,
    };
  },
};
