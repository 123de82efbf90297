// ordpack._ordpack: the CPython extension over the C interface of ordpack.h.
//
// It holds what does the coding: the one-shot compress and
// decompress, Compressor, Decompressor, and the Tracer behind ordpack.trace.
// Every call of the coder runs with the GIL released, so threads that code
// different data run in parallel; each object has its own lock, so threads
// that share one object take turns. The file layer and the trace's record
// type are Python, in the package beside this module.
#define PY_SSIZE_T_CLEAN
#include <Python.h>
#include <pythread.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "coder_check.h"
#include "coder_trace.h"
#include "decoder_trace.h"
#include "order1_model.h"
#include "ordpack.h"
#include "page_figures.h"
#include "page_style.h"
#include "page_text.h"
#include "trace_columns.h"
#include "trace_compare.h"

namespace {

PyObject* corrupt_stream_error = nullptr;  // ordpack.CorruptStreamError
// ordpack.CutStreamError: a CorruptStreamError that is an EOFError too, as
// the standard library's compression modules raise EOFError for data that
// ends before its stream does.
PyObject* cut_stream_error = nullptr;

// Raises CorruptStreamError, or CutStreamError for a cut stream, with its
// kind ("cut", "damaged" or "extended") as an attribute, so that callers
// can tell the three apart without reading the message.
void raise_corrupt(const char* kind, const std::string& message) {
  PyObject* const type = std::string(kind) == "cut" ? cut_stream_error : corrupt_stream_error;
  PyObject* error = PyObject_CallFunction(type, "s", message.c_str());
  if (error == nullptr) return;
  PyObject* kind_text = PyUnicode_FromString(kind);
  if (kind_text == nullptr || PyObject_SetAttrString(error, "kind", kind_text) < 0) {
    Py_XDECREF(kind_text);
    Py_DECREF(error);
    return;
  }
  Py_DECREF(kind_text);
  PyErr_SetObject(type, error);
  Py_DECREF(error);
}

void raise_cut() {
  raise_corrupt("cut", "ordpack stream cut short: the data ends before the end of the stream");
}

void raise_damaged() {
  raise_corrupt("damaged", "ordpack stream damaged: not a stream ordpack writes");
}

void raise_extended(std::size_t stream_size, std::size_t extra) {
  raise_corrupt("extended", "ordpack stream extended: " + std::to_string(extra) +
                                " byte(s) follow the end of the stream at byte " +
                                std::to_string(stream_size));
}

// The stream has no levels: for any data there is one. A level given where
// bz2 takes one (compresslevel) is refused with a message that says so,
// rather than taken for another argument. Returns whether none was given.
bool no_level(PyObject* level) {
  if (level == nullptr) return true;
  PyErr_Format(PyExc_TypeError,
               "ordpack has no compression levels: the stream for given data is fixed to the "
               "bit, so compresslevel=%R cannot be chosen",
               level);
  return false;
}

// Raises for a negative code of the C interface other than a corrupt stream.
void raise_code(int code) {
  if (code == ORDPACK_ERROR_MEMORY) {
    PyErr_NoMemory();
  } else {
    PyErr_SetString(PyExc_ValueError, ordpack_error_string(code));
  }
}

// Runs work() with the GIL released and returns its result. work must not
// touch Python objects.
template <typename Work>
auto without_gil(Work work) {
  PyThreadState* const state = PyEval_SaveThread();
  const auto result = work();
  PyEval_RestoreThread(state);
  return result;
}

// A per-object lock. Taking it without waiting keeps the uncontended case
// cheap; when another thread holds it, the wait runs without the GIL, which
// that thread may need to finish.
class ObjectLock {
 public:
  bool create() {
    lock_ = PyThread_allocate_lock();
    return lock_ != nullptr;
  }
  void destroy() {
    if (lock_ != nullptr) PyThread_free_lock(lock_);
    lock_ = nullptr;
  }
  void acquire() {
    if (!PyThread_acquire_lock(lock_, NOWAIT_LOCK)) {
      without_gil([this] { return PyThread_acquire_lock(lock_, WAIT_LOCK); });
    }
  }
  void release() { PyThread_release_lock(lock_); }

 private:
  PyThread_type_lock lock_ = nullptr;
};

class Held {
 public:
  explicit Held(ObjectLock& lock) : lock_(lock) { lock_.acquire(); }
  ~Held() { lock_.release(); }
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;

 private:
  ObjectLock& lock_;
};

// A bytes object that output is written into and that grows while the GIL
// is held; the coder fills its room with the GIL released. The result is
// the object itself, shrunk to what was written, so no copy is made.
class BytesOutput {
 public:
  BytesOutput() = default;
  BytesOutput(const BytesOutput&) = delete;
  BytesOutput& operator=(const BytesOutput&) = delete;
  ~BytesOutput() { Py_XDECREF(bytes_); }

  // Makes the room at least want bytes (at least 1), without passing limit
  // bytes in all. False with an exception set when memory runs out.
  bool grow(std::size_t want, std::size_t limit) {
    const std::size_t size = this->size();
    if (size >= limit) return true;
    // Geometric growth, so that a long output takes few reallocations.
    std::size_t target = std::max({size + std::max<std::size_t>(want, 1), size + size / 2,
                                   static_cast<std::size_t>(1) << 15});
    target = std::min({target, limit, static_cast<std::size_t>(PY_SSIZE_T_MAX)});
    if (bytes_ == nullptr) {
      bytes_ = PyBytes_FromStringAndSize(nullptr, static_cast<Py_ssize_t>(target));
      return bytes_ != nullptr;
    }
    return _PyBytes_Resize(&bytes_, static_cast<Py_ssize_t>(target)) == 0;
  }

  std::uint8_t* data() {
    return bytes_ == nullptr ? nullptr : reinterpret_cast<std::uint8_t*>(PyBytes_AS_STRING(bytes_));
  }
  std::size_t size() const {
    return bytes_ == nullptr ? 0 : static_cast<std::size_t>(PyBytes_GET_SIZE(bytes_));
  }

  // The bytes written, as a new reference; the output is empty afterwards.
  PyObject* finish(std::size_t used) {
    if (bytes_ == nullptr) return PyBytes_FromStringAndSize(nullptr, 0);
    if (used != size() && _PyBytes_Resize(&bytes_, static_cast<Py_ssize_t>(used)) < 0) {
      return nullptr;
    }
    PyObject* result = bytes_;
    bytes_ = nullptr;
    return result;
  }

 private:
  PyObject* bytes_ = nullptr;
};

// A contiguous buffer argument, released when it goes out of scope.
class BufferArg {
 public:
  BufferArg() { view.obj = nullptr; }
  ~BufferArg() {
    if (view.obj != nullptr) PyBuffer_Release(&view);
  }
  BufferArg(const BufferArg&) = delete;
  BufferArg& operator=(const BufferArg&) = delete;
  const std::uint8_t* data() const { return static_cast<const std::uint8_t*>(view.buf); }
  std::size_t size() const { return static_cast<std::size_t>(view.len); }

  Py_buffer view;
};

// Encodes all of in into output, from used on. Returns the C interface's
// code, or ORDPACK_ERROR_MEMORY with an exception set.
int encode_all(ordpack_encoder* enc, ordpack_in_buffer& in, BytesOutput& output,
               std::size_t& used) {
  for (;;) {
    // Room for about half the input, the usual size of a stream, rounds
    // the growth towards its end.
    const std::size_t remaining = in.size - in.pos;
    if (used == output.size() &&
        !output.grow(remaining / 2 + 64, ordpack_compress_bound(remaining) + used)) {
      return ORDPACK_ERROR_MEMORY;
    }
    ordpack_out_buffer out = {output.data(), output.size(), used};
    const int status = without_gil([&] { return ordpack_encode(enc, &in, &out); });
    used = out.pos;
    if (status < 0) return status;
    if (in.pos == in.size && out.pos < out.size) return ORDPACK_OK;
  }
}

// Ends the stream into output, from used on.
int encode_end(ordpack_encoder* enc, BytesOutput& output, std::size_t& used) {
  for (;;) {
    ordpack_out_buffer out = {output.data(), output.size(), used};
    const int status = without_gil([&] { return ordpack_encode_end(enc, &out); });
    used = out.pos;
    if (status <= 0) return status;
    if (!output.grow(static_cast<std::size_t>(status), static_cast<std::size_t>(-1))) {
      return ORDPACK_ERROR_MEMORY;
    }
  }
}

// Decodes from in into output, from used on, until the stream ends or is
// refused, the decoder wants more input, or limit bytes are out. Returns the
// C interface's code, or ORDPACK_ERROR_MEMORY with an exception set.
int decode_all(ordpack_decoder* dec, ordpack_in_buffer& in, BytesOutput& output, std::size_t& used,
               std::size_t limit) {
  int status = 1;
  while (status > 0) {
    if (used == output.size()) {
      if (used == limit) break;
      // Text comes out about three times the size of its stream.
      if (!output.grow(3 * (in.size - in.pos) + 89, limit)) return ORDPACK_ERROR_MEMORY;
    }
    ordpack_out_buffer out = {output.data(), output.size(), used};
    status = without_gil([&] { return ordpack_decode(dec, &in, &out); });
    used = out.pos;
    // Positive with the input used up and room to spare: it wants input.
    if (status > 0 && in.pos == in.size && out.pos < out.size) break;
  }
  return status;
}

// A method table entry for a function of any signature: the cast through
// void (*)() is the one that says the mismatch is meant.
template <typename Function>
PyCFunction as_method(Function function) {
  return reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(function));
}

// ---------------------------------------------------------------- one-shot

PyObject* compress(PyObject*, PyObject* args, PyObject* kwargs) {
  static const char* keywords[] = {"data", "compresslevel", nullptr};
  BufferArg data;
  PyObject* level = nullptr;
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "y*|O:compress", const_cast<char**>(keywords),
                                   &data.view, &level) ||
      !no_level(level)) {
    return nullptr;
  }
  ordpack_encoder* enc = ordpack_encoder_create();
  if (enc == nullptr) return PyErr_NoMemory();
  BytesOutput output;
  std::size_t used = 0;
  ordpack_in_buffer in = {data.data(), data.size(), 0};
  int status = encode_all(enc, in, output, used);
  if (status == ORDPACK_OK) status = encode_end(enc, output, used);
  ordpack_encoder_free(enc);
  if (status != ORDPACK_OK) {
    if (!PyErr_Occurred()) raise_code(status);
    return nullptr;
  }
  return output.finish(used);
}

PyObject* decompress(PyObject*, PyObject* args, PyObject* kwargs) {
  static const char* keywords[] = {"data", nullptr};
  BufferArg data;
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "y*:decompress", const_cast<char**>(keywords),
                                   &data.view)) {
    return nullptr;
  }
  ordpack_decoder* dec = ordpack_decoder_create();
  if (dec == nullptr) return PyErr_NoMemory();
  BytesOutput output;
  std::size_t used = 0;
  ordpack_in_buffer in = {data.data(), data.size(), 0};
  const int status = decode_all(dec, in, output, used, static_cast<std::size_t>(-1));
  ordpack_decoder_free(dec);
  if (status == ORDPACK_ERROR_MEMORY && PyErr_Occurred()) return nullptr;
  if (status == ORDPACK_ERROR_CORRUPT) {
    raise_damaged();
  } else if (status < 0) {
    raise_code(status);
  } else if (status > 0) {
    raise_cut();
  } else if (in.pos < in.size) {
    raise_extended(in.pos, in.size - in.pos);
  } else {
    return output.finish(used);
  }
  return nullptr;
}

// -------------------------------------------------------------- Compressor

struct Compressor {
  PyObject ob_base;
  ordpack_encoder* enc;
  bool flushed;
  ObjectLock lock;
};

PyObject* compressor_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
  static const char* keywords[] = {"compresslevel", nullptr};
  PyObject* level = nullptr;
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "|O:Compressor", const_cast<char**>(keywords),
                                   &level) ||
      !no_level(level)) {
    return nullptr;
  }
  auto* self = reinterpret_cast<Compressor*>(type->tp_alloc(type, 0));
  if (self == nullptr) return nullptr;
  new (&self->lock) ObjectLock();
  self->flushed = false;
  self->enc = ordpack_encoder_create();
  if (self->enc == nullptr || !self->lock.create()) {
    Py_DECREF(self);
    return PyErr_NoMemory();
  }
  return reinterpret_cast<PyObject*>(self);
}

void compressor_dealloc(Compressor* self) {
  PyTypeObject* type = Py_TYPE(self);
  ordpack_encoder_free(self->enc);
  self->lock.destroy();
  type->tp_free(self);
  Py_DECREF(type);
}

PyObject* compressor_compress(Compressor* self, PyObject* args) {
  BufferArg data;
  if (!PyArg_ParseTuple(args, "y*:compress", &data.view)) return nullptr;
  Held held(self->lock);
  if (self->flushed) {
    PyErr_SetString(PyExc_ValueError, "Compressor has been flushed");
    return nullptr;
  }
  BytesOutput output;
  std::size_t used = 0;
  ordpack_in_buffer in = {data.data(), data.size(), 0};
  const int status = encode_all(self->enc, in, output, used);
  if (status != ORDPACK_OK) {
    if (!PyErr_Occurred()) raise_code(status);
    return nullptr;
  }
  return output.finish(used);
}

PyObject* compressor_flush(Compressor* self, PyObject*) {
  Held held(self->lock);
  if (self->flushed) {
    PyErr_SetString(PyExc_ValueError, "Repeated call to flush()");
    return nullptr;
  }
  BytesOutput output;
  std::size_t used = 0;
  // The end-of-stream symbol, the termination and the fill: a few bytes
  // plus the owed bits.
  if (!output.grow(64, static_cast<std::size_t>(-1))) return nullptr;
  const int status = encode_end(self->enc, output, used);
  if (status != ORDPACK_OK) {
    if (!PyErr_Occurred()) raise_code(status);
    return nullptr;
  }
  self->flushed = true;
  return output.finish(used);
}

PyMethodDef compressor_methods[] = {
    {"compress", as_method(compressor_compress), METH_VARARGS,
     "compress($self, data, /)\n--\n\n"
     "Code data and return the stream bytes that are ready; the encoder may\n"
     "keep some back until a later call or flush()."},
    {"flush", as_method(compressor_flush), METH_NOARGS,
     "flush($self, /)\n--\n\n"
     "End the stream and return its remaining bytes. The compressor cannot be\n"
     "used afterwards."},
    {nullptr, nullptr, 0, nullptr}};

PyType_Slot compressor_slots[] = {
    {Py_tp_new, reinterpret_cast<void*>(compressor_new)},
    {Py_tp_dealloc, reinterpret_cast<void*>(compressor_dealloc)},
    {Py_tp_methods, compressor_methods},
    {Py_tp_doc,
     const_cast<char*>("Compressor()\n--\n\n"
                       "An incremental encoder. Feed data with compress() and end the stream\n"
                       "with flush(); the concatenated results are exactly ordpack.compress()\n"
                       "of the concatenated data, whatever the split.")},
    {0, nullptr}};

PyType_Spec compressor_description = {"ordpack.Compressor", sizeof(Compressor), 0,
                                      Py_TPFLAGS_DEFAULT, compressor_slots};

// ------------------------------------------------------------ Decompressor

struct Decompressor {
  PyObject ob_base;
  ordpack_decoder* dec;
  // Input given but not yet read, what did not fit under a max_length:
  // (*kept_input)[kept_begin, size()). A call that reads some of it
  // moves kept_begin, not the bytes, so that each costs what it reads
  // whatever is left.
  std::string* kept_input;
  std::size_t kept_begin;
  // A byte decoded ahead to learn whether more output could come without
  // more input; it is the first of the next call's output.
  int lookahead;
  // The decoder has accepted the whole stream; eof once lookahead is out.
  bool stream_done;
  bool needs_input;
  PyObject* unused_data;
  ObjectLock lock;
};

PyObject* decompressor_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
  if (!PyArg_ParseTuple(args, ":Decompressor") || (kwargs != nullptr && PyDict_Size(kwargs) != 0)) {
    if (!PyErr_Occurred()) PyErr_SetString(PyExc_TypeError, "Decompressor() takes no arguments");
    return nullptr;
  }
  auto* self = reinterpret_cast<Decompressor*>(type->tp_alloc(type, 0));
  if (self == nullptr) return nullptr;
  new (&self->lock) ObjectLock();
  self->lookahead = -1;
  self->kept_begin = 0;
  self->stream_done = false;
  self->needs_input = true;
  self->unused_data = PyBytes_FromStringAndSize(nullptr, 0);
  self->kept_input = new (std::nothrow) std::string();
  self->dec = ordpack_decoder_create();
  if (self->unused_data == nullptr || self->kept_input == nullptr || self->dec == nullptr ||
      !self->lock.create()) {
    Py_DECREF(self);
    return PyErr_NoMemory();
  }
  return reinterpret_cast<PyObject*>(self);
}

void decompressor_dealloc(Decompressor* self) {
  PyTypeObject* type = Py_TYPE(self);
  ordpack_decoder_free(self->dec);
  delete self->kept_input;
  Py_XDECREF(self->unused_data);
  self->lock.destroy();
  type->tp_free(self);
  Py_DECREF(type);
}

bool decompressor_eof(const Decompressor* self) {
  return self->stream_done && self->lookahead < 0;
}

// Appends bytes to unused_data.
bool add_unused(Decompressor* self, const std::uint8_t* data, std::size_t size) {
  if (size == 0) return true;
  PyObject* more =
      PyBytes_FromStringAndSize(reinterpret_cast<const char*>(data), static_cast<Py_ssize_t>(size));
  if (more == nullptr) return false;
  PyBytes_ConcatAndDel(&self->unused_data, more);
  return self->unused_data != nullptr;
}

PyObject* decompressor_decompress(Decompressor* self, PyObject* args, PyObject* kwargs) {
  static const char* keywords[] = {"data", "max_length", nullptr};
  BufferArg data;
  Py_ssize_t max_length = -1;
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "y*|n:decompress", const_cast<char**>(keywords),
                                   &data.view, &max_length)) {
    return nullptr;
  }
  Held held(self->lock);
  if (decompressor_eof(self)) {
    PyErr_SetString(PyExc_EOFError, "End of stream already reached");
    return nullptr;
  }
  const std::size_t limit =
      max_length < 0 ? static_cast<std::size_t>(-1) : static_cast<std::size_t>(max_length);
  BytesOutput output;
  std::size_t used = 0;

  // The input: what was left over, then data.
  std::string& kept = *self->kept_input;
  std::size_t& begin = self->kept_begin;
  const auto drop_kept = [&] {
    kept.clear();
    begin = 0;
  };
  const bool from_kept = begin < kept.size();
  if (from_kept && data.size() > 0) {
    // The bytes already read go before more are added, once they are at
    // least as many as those left: each left byte is then moved at most
    // once per byte read before it, so the moves cost no more than reading.
    if (begin > 0 && begin >= kept.size() - begin) {
      kept.erase(0, begin);
      begin = 0;
    }
    kept.append(reinterpret_cast<const char*>(data.data()), data.size());
  }
  ordpack_in_buffer in = {from_kept ? static_cast<const void*>(kept.data() + begin) : data.data(),
                          from_kept ? kept.size() - begin : data.size(), 0};
  const std::uint8_t* const src = static_cast<const std::uint8_t*>(in.src);

  if (self->lookahead >= 0 && limit > 0) {
    if (!output.grow(1, limit)) return nullptr;
    output.data()[used++] = static_cast<std::uint8_t>(self->lookahead);
    self->lookahead = -1;
  }

  int status = self->stream_done ? 0 : decode_all(self->dec, in, output, used, limit);
  if (status == ORDPACK_ERROR_MEMORY && PyErr_Occurred()) return nullptr;
  if (status < 0) {
    drop_kept();
    if (status == ORDPACK_ERROR_CORRUPT) {
      raise_damaged();
    } else {
      raise_code(status);
    }
    return nullptr;
  }

  if (status > 0 && used == limit && self->lookahead < 0) {
    // The room is used up. Input left over need not give more output (the
    // decoder hands back bytes it will still need), and the decoder may
    // hold bits that do without more input: one byte decoded ahead tells
    // which, and is the first of the next call's output.
    std::uint8_t byte = 0;
    ordpack_out_buffer one = {&byte, 1, 0};
    status = without_gil([&] { return ordpack_decode(self->dec, &in, &one); });
    if (one.pos == 1) self->lookahead = byte;
  }

  if (status == 0) {
    // Everything after the stream's end is the caller's.
    self->stream_done = true;
    if (!add_unused(self, src + in.pos, in.size - in.pos)) return nullptr;
    drop_kept();
    self->needs_input = false;
  } else if (status < 0) {
    // Refused while decoding ahead. The output of this call is good; the
    // next call decodes again and raises.
    drop_kept();
    self->needs_input = false;
  } else {
    // Keep what is left of the input for the next call.
    if (in.pos == in.size) {
      drop_kept();
    } else if (from_kept) {
      begin += in.pos;
    } else {
      kept.assign(reinterpret_cast<const char*>(src + in.pos), in.size - in.pos);
      begin = 0;
    }
    // More output without input comes only from the byte decoded ahead
    // and from input kept because that byte filled the room.
    self->needs_input = self->lookahead < 0;
  }
  return output.finish(used);
}

PyObject* decompressor_get_eof(Decompressor* self, void*) {
  return PyBool_FromLong(decompressor_eof(self));
}

PyObject* decompressor_get_needs_input(Decompressor* self, void*) {
  return PyBool_FromLong(self->needs_input);
}

PyObject* decompressor_get_unused_data(Decompressor* self, void*) {
  Py_INCREF(self->unused_data);
  return self->unused_data;
}

PyMethodDef decompressor_methods[] = {
    {"decompress", as_method(decompressor_decompress), METH_VARARGS | METH_KEYWORDS,
     "decompress($self, /, data, max_length=-1)\n--\n\n"
     "Decode data, after any input kept from earlier calls, and return what\n"
     "it restores. With max_length >= 0 at most that many bytes come back and\n"
     "the rest of the input is kept; call again (with b'' if needs_input is\n"
     "False) for more. Raises EOFError after the end of the stream and\n"
     "CorruptStreamError for a damaged stream."},
    {nullptr, nullptr, 0, nullptr}};

PyGetSetDef decompressor_getset[] = {
    {"eof", reinterpret_cast<getter>(decompressor_get_eof), nullptr,
     "True once the end of the stream has been reached and all its bytes returned.", nullptr},
    {"needs_input", reinterpret_cast<getter>(decompressor_get_needs_input), nullptr,
     "False if decompress() can return more bytes before it needs more input.", nullptr},
    {"unused_data", reinterpret_cast<getter>(decompressor_get_unused_data), nullptr,
     "The bytes found after the end of the stream.", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr}};

PyType_Slot decompressor_slots[] = {
    {Py_tp_new, reinterpret_cast<void*>(decompressor_new)},
    {Py_tp_dealloc, reinterpret_cast<void*>(decompressor_dealloc)},
    {Py_tp_methods, decompressor_methods},
    {Py_tp_getset, decompressor_getset},
    {Py_tp_doc,
     const_cast<char*>("Decompressor()\n--\n\n"
                       "An incremental decoder of one stream, fed in pieces of any size, with\n"
                       "the eof, unused_data and needs_input of bz2.BZ2Decompressor. Bytes\n"
                       "after the stream end up in unused_data; the one-shot decompress()\n"
                       "refuses them instead.")},
    {0, nullptr}};

PyType_Spec decompressor_description = {"ordpack.Decompressor", sizeof(Decompressor), 0,
                                        Py_TPFLAGS_DEFAULT, decompressor_slots};

// ------------------------------------------------------------------ Tracer

// Records made per release of the GIL: enough that the release costs
// little, few enough that the first record comes soon.
constexpr std::size_t kTraceBatch = 4096;

struct Tracer {
  PyObject ob_base;
  Py_buffer view;
  bool has_view;
  PyObject* record_type;  // called with a record's fields
  ordpack::CoderObserver* observer;
  std::vector<ordpack::TraceStep>* batch;
  std::size_t next_in_batch;
  std::size_t next_byte;   // input offset of the next symbol to code
  bool end_coded;          // END_OF_STREAM has been coded
  ordpack::TraceEnd* end;  // what followed it, shown with its record
  PyObject* termination;   // None until the END_OF_STREAM record is out
  PyObject* fill;
  ObjectLock lock;
};

PyObject* tracer_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
  static const char* keywords[] = {"data", "record_type", nullptr};
  PyObject* data = nullptr;
  PyObject* record_type = nullptr;
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "OO:Tracer", const_cast<char**>(keywords), &data,
                                   &record_type)) {
    return nullptr;
  }
  auto* self = reinterpret_cast<Tracer*>(type->tp_alloc(type, 0));
  if (self == nullptr) return nullptr;
  new (&self->lock) ObjectLock();
  self->has_view = false;
  self->next_in_batch = 0;
  self->next_byte = 0;
  self->end_coded = false;
  Py_INCREF(record_type);
  self->record_type = record_type;
  Py_INCREF(Py_None);
  self->termination = Py_None;
  Py_INCREF(Py_None);
  self->fill = Py_None;
  if (PyObject_GetBuffer(data, &self->view, PyBUF_SIMPLE) < 0) {
    Py_DECREF(self);
    return nullptr;
  }
  self->has_view = true;
  // The observer allocates its encoder with new, which may throw.
  try {
    self->observer = new ordpack::CoderObserver();
  } catch (const std::bad_alloc&) {
    self->observer = nullptr;
  }
  self->batch = new (std::nothrow) std::vector<ordpack::TraceStep>();
  self->end = new (std::nothrow) ordpack::TraceEnd();
  if (self->observer == nullptr || self->batch == nullptr || self->end == nullptr ||
      !self->lock.create()) {
    Py_DECREF(self);
    return PyErr_NoMemory();
  }
  return reinterpret_cast<PyObject*>(self);
}

void tracer_dealloc(Tracer* self) {
  PyTypeObject* type = Py_TYPE(self);
  if (self->has_view) PyBuffer_Release(&self->view);
  delete self->observer;
  delete self->batch;
  delete self->end;
  Py_XDECREF(self->record_type);
  Py_XDECREF(self->termination);
  Py_XDECREF(self->fill);
  self->lock.destroy();
  type->tp_free(self);
  Py_DECREF(type);
}

PyObject* bit_text(const std::string& bits) {
  return PyUnicode_FromStringAndSize(bits.data(), static_cast<Py_ssize_t>(bits.size()));
}

// A record of type (TraceRecord, DecoderRecord), its fields the trace's
// columns in TSV order, each as its notation reads in Python: numbers as
// int, the cost as float, the mark as bool, bits as str. The types are
// built from the same table and order, which _trace_names() hands over.
template <typename Step>
PyObject* record_of(PyObject* type, const ordpack::ColumnTable& table,
                    const ordpack::StepColumn<Step>* columns, const Step& s) {
  const std::size_t count = table.layout.count;
  PyObject* fields = PyTuple_New(static_cast<Py_ssize_t>(count));
  if (fields == nullptr) return nullptr;
  for (std::size_t i = 0; i < count; ++i) {
    const ordpack::FieldValue v = columns[i].value(s);
    PyObject* field = nullptr;
    switch (table.notations[i]) {
      case ordpack::Notation::cost:
        field = PyFloat_FromDouble(v.real);
        break;
      case ordpack::Notation::flag:
        field = PyBool_FromLong(v.number != 0);
        break;
      case ordpack::Notation::bits:
        field = bit_text(*v.text);
        break;
      default:
        field = PyLong_FromLongLong(v.number);
    }
    if (field == nullptr) {
      Py_DECREF(fields);
      return nullptr;
    }
    PyTuple_SET_ITEM(fields, static_cast<Py_ssize_t>(i), field);
  }
  PyObject* record = PyObject_Call(type, fields, nullptr);
  Py_DECREF(fields);
  return record;
}

// Codes the next batch of symbols, the end of the stream included, with
// the GIL released. After END_OF_STREAM it sends the termination and fill.
bool tracer_refill(Tracer* self) {
  std::vector<ordpack::TraceStep>& batch = *self->batch;
  batch.clear();
  self->next_in_batch = 0;
  const auto* data = static_cast<const std::uint8_t*>(self->view.buf);
  const std::size_t size = static_cast<std::size_t>(self->view.len);
  const bool failed = without_gil([&] {
    try {
      while (batch.size() < kTraceBatch && self->next_byte < size) {
        batch.push_back(self->observer->step(data[self->next_byte++]));
      }
      if (batch.size() < kTraceBatch && !self->end_coded) {
        batch.push_back(self->observer->step(ordpack::END_OF_STREAM));
        self->end_coded = true;
        *self->end = self->observer->finish();
      }
    } catch (const std::bad_alloc&) {
      return true;
    }
    return false;
  });
  if (failed) PyErr_NoMemory();
  return !failed;
}

// Shows the termination and the fill, once the END_OF_STREAM record is out.
bool tracer_show_end(Tracer* self) {
  PyObject* termination = bit_text(self->end->bits);
  PyObject* fill = bit_text(self->end->fill);
  if (termination == nullptr || fill == nullptr) {
    Py_XDECREF(termination);
    Py_XDECREF(fill);
    return false;
  }
  Py_SETREF(self->termination, termination);
  Py_SETREF(self->fill, fill);
  return true;
}

PyObject* tracer_next(Tracer* self) {
  Held held(self->lock);
  if (self->next_in_batch == self->batch->size()) {
    if (self->end_coded) return nullptr;  // StopIteration
    if (!tracer_refill(self)) return nullptr;
  }
  const ordpack::TraceStep& s = (*self->batch)[self->next_in_batch++];
  if (s.symbol == ordpack::END_OF_STREAM && !tracer_show_end(self)) return nullptr;
  return record_of(self->record_type, ordpack::encoder_table(), ordpack::encoder_columns(), s);
}

PyObject* tracer_get_termination(Tracer* self, void*) {
  Py_INCREF(self->termination);
  return self->termination;
}

PyObject* tracer_get_fill(Tracer* self, void*) {
  Py_INCREF(self->fill);
  return self->fill;
}

PyGetSetDef tracer_getset[] = {
    {"termination", reinterpret_cast<getter>(tracer_get_termination), nullptr,
     "The termination's bits, or None before the END_OF_STREAM record.", nullptr},
    {"fill", reinterpret_cast<getter>(tracer_get_fill), nullptr,
     "The fill's zero bits, or None before the END_OF_STREAM record.", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr}};

PyType_Slot tracer_slots[] = {
    {Py_tp_new, reinterpret_cast<void*>(tracer_new)},
    {Py_tp_dealloc, reinterpret_cast<void*>(tracer_dealloc)},
    {Py_tp_iter, reinterpret_cast<void*>(PyObject_SelfIter)},
    {Py_tp_iternext, reinterpret_cast<void*>(tracer_next)},
    {Py_tp_getset, tracer_getset},
    {Py_tp_doc, const_cast<char*>("Tracer(data, record_type)\n--\n\n"
                                  "The coder's records for data, one per symbol; see "
                                  "ordpack.trace.")},
    {0, nullptr}};

PyType_Spec tracer_description = {"ordpack._ordpack.Tracer", sizeof(Tracer), 0, Py_TPFLAGS_DEFAULT,
                                  tracer_slots};

// ----------------------------------------------------------- DecoderTracer

// The decoder's records of one stream, from ordtrace's decoder observer.
// The stream is copied, so the caller's buffer is free at once; a record
// takes a few microseconds, so the GIL is kept.
struct DecoderTracer {
  PyObject ob_base;
  std::string* stream;
  ordpack::DecoderObserver* observer;
  PyObject* record_type;
  bool ended;  // no more records; a refusal has been raised
  ObjectLock lock;
};

PyObject* decoder_tracer_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
  static const char* keywords[] = {"stream", "record_type", nullptr};
  BufferArg stream;
  PyObject* record_type = nullptr;
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "y*O:DecoderTracer", const_cast<char**>(keywords),
                                   &stream.view, &record_type)) {
    return nullptr;
  }
  auto* self = reinterpret_cast<DecoderTracer*>(type->tp_alloc(type, 0));
  if (self == nullptr) return nullptr;
  new (&self->lock) ObjectLock();
  self->ended = false;
  Py_INCREF(record_type);
  self->record_type = record_type;
  try {
    self->stream = new std::string(reinterpret_cast<const char*>(stream.data()), stream.size());
    self->observer = new ordpack::DecoderObserver(
        reinterpret_cast<const std::uint8_t*>(self->stream->data()), self->stream->size());
  } catch (const std::bad_alloc&) {
    self->observer = nullptr;
  }
  if (self->stream == nullptr || self->observer == nullptr || !self->lock.create()) {
    Py_DECREF(self);
    return PyErr_NoMemory();
  }
  return reinterpret_cast<PyObject*>(self);
}

void decoder_tracer_dealloc(DecoderTracer* self) {
  PyTypeObject* type = Py_TYPE(self);
  delete self->observer;
  delete self->stream;
  Py_XDECREF(self->record_type);
  self->lock.destroy();
  type->tp_free(self);
  Py_DECREF(type);
}

PyObject* decoder_tracer_next(DecoderTracer* self) {
  Held held(self->lock);
  if (self->ended) return nullptr;
  const ordpack::DecoderStep* s = self->observer->step();
  if (s == nullptr) {
    self->ended = true;
    const ordpack::DecoderEnd& end = self->observer->end();
    if (end.verdict != ordpack::DecoderVerdict::accepted) {
      const char* kind = ordpack::verdict_name(end.verdict);
      raise_corrupt(kind, std::string("ordpack stream ") + kind + ": " + end.reason);
    }
    return nullptr;
  }
  return record_of(self->record_type, ordpack::decoder_table(), ordpack::decoder_columns(), *s);
}

// How the stream ended: None while records are still to come.
PyObject* decoder_tracer_get_end(DecoderTracer* self, void*) {
  const ordpack::DecoderEnd& end = self->observer->end();
  if (end.verdict == ordpack::DecoderVerdict::decoding) Py_RETURN_NONE;
  return Py_BuildValue("{s:s,s:s,s:s,s:s}", "verdict", ordpack::verdict_name(end.verdict), "reason",
                       end.reason.c_str(), "start", end.start_bits.c_str(), "fill",
                       end.fill.c_str());
}

PyGetSetDef decoder_tracer_getset[] = {
    {"end", reinterpret_cast<getter>(decoder_tracer_get_end), nullptr,
     "How the stream ended (verdict, reason, start and fill bits), or None before.", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr}};

PyType_Slot decoder_tracer_slots[] = {
    {Py_tp_new, reinterpret_cast<void*>(decoder_tracer_new)},
    {Py_tp_dealloc, reinterpret_cast<void*>(decoder_tracer_dealloc)},
    {Py_tp_iter, reinterpret_cast<void*>(PyObject_SelfIter)},
    {Py_tp_iternext, reinterpret_cast<void*>(decoder_tracer_next)},
    {Py_tp_getset, decoder_tracer_getset},
    {Py_tp_doc, const_cast<char*>("DecoderTracer(stream, record_type)\n--\n\n"
                                  "The decoder's records for stream; see "
                                  "ordpack.trace_decoder.")},
    {0, nullptr}};

PyType_Spec decoder_tracer_description = {"ordpack._ordpack.DecoderTracer", sizeof(DecoderTracer),
                                          0, Py_TPFLAGS_DEFAULT, decoder_tracer_slots};

// ----------------------------------------------------------------- compare

PyObject* string_tuple(const std::vector<std::string>& items) {
  PyObject* tuple = PyTuple_New(static_cast<Py_ssize_t>(items.size()));
  if (tuple == nullptr) return nullptr;
  for (std::size_t i = 0; i < items.size(); ++i) {
    PyObject* item =
        PyUnicode_DecodeUTF8(items[i].data(), static_cast<Py_ssize_t>(items[i].size()), "replace");
    if (item == nullptr) {
      Py_DECREF(tuple);
      return nullptr;
    }
    PyTuple_SET_ITEM(tuple, static_cast<Py_ssize_t>(i), item);
  }
  return tuple;
}

// The names of a trace's columns in TSV order: the fields, in order, of
// the records record_of makes from that trace.
PyObject* layout_names(const ordpack::TableLayout& layout) {
  std::vector<std::string> names;
  for (std::size_t i = 0; i < layout.count; ++i) names.push_back(layout.columns[i].name);
  return string_tuple(names);
}

// _trace_names(): the trace library's names, each list in the order of
// its enum: {"columns": ((name, record name, notation, unit, meaning), ...),
// "encoder": (column names in TSV order), "decoder": (the same), "verdicts":
// (...), "modes": (...)}.
PyObject* trace_names(PyObject*, PyObject*) {
  std::size_t count = 0;
  const ordpack::ColumnInfo* columns = ordpack::all_columns(count);
  PyObject* column_tuple = PyTuple_New(static_cast<Py_ssize_t>(count));
  if (column_tuple == nullptr) return nullptr;
  for (std::size_t i = 0; i < count; ++i) {
    PyObject* c = Py_BuildValue("(sssss)", columns[i].name, columns[i].record_name,
                                ordpack::notation_name(columns[i].notation), columns[i].unit,
                                columns[i].meaning);
    if (c == nullptr) {
      Py_DECREF(column_tuple);
      return nullptr;
    }
    PyTuple_SET_ITEM(column_tuple, static_cast<Py_ssize_t>(i), c);
  }
  std::vector<std::string> verdicts, modes;
  for (int v = 0; v <= static_cast<int>(ordpack::DecoderVerdict::extended); ++v) {
    verdicts.push_back(ordpack::verdict_name(static_cast<ordpack::DecoderVerdict>(v)));
  }
  for (int m = 0; m <= static_cast<int>(ordpack::CompareMode::decoder); ++m) {
    modes.push_back(ordpack::compare_mode_name(static_cast<ordpack::CompareMode>(m)));
  }
  return Py_BuildValue("{s:N,s:N,s:N,s:N,s:N}", "columns", column_tuple, "encoder",
                       layout_names(ordpack::encoder_table().layout), "decoder",
                       layout_names(ordpack::decoder_table().layout), "verdicts",
                       string_tuple(verdicts), "modes", string_tuple(modes));
}

// _compare(ours, theirs, mode): mode is the index of one of the modes of
// _trace_names(), trace_compare.h's CompareMode (for decoder, ours is a
// stream). Returns
// (status, position, fields, ours, theirs, first_line, explanation, notes);
// trouble (status 2) raises ValueError with its message.
PyObject* compare(PyObject*, PyObject* args) {
  BufferArg ours;
  BufferArg theirs;
  int mode = 0;
  if (!PyArg_ParseTuple(args, "y*y*i:_compare", &ours.view, &theirs.view, &mode)) return nullptr;
  if (mode < 0 || mode > static_cast<int>(ordpack::CompareMode::decoder)) {
    PyErr_SetString(PyExc_ValueError, "no such mode");
    return nullptr;
  }
  ordpack::Comparison c;
  const bool failed = without_gil([&] {
    try {
      c = ordpack::compare(static_cast<ordpack::CompareMode>(mode), ours.data(), ours.size(),
                           theirs.data(), theirs.size());
    } catch (const std::bad_alloc&) {
      return true;
    }
    return false;
  });
  if (failed) return PyErr_NoMemory();
  if (c.outcome == ordpack::Comparison::Outcome::trouble) {
    PyObject* message = PyUnicode_DecodeUTF8(
        c.first_line.data(), static_cast<Py_ssize_t>(c.first_line.size()), "replace");
    if (message != nullptr) {
      PyErr_SetObject(PyExc_ValueError, message);
      Py_DECREF(message);
    }
    return nullptr;
  }
  // Their cells and lines are shown as they wrote them, in any encoding.
  const auto text = [](const std::string& t) {
    return PyUnicode_DecodeUTF8(t.data(), static_cast<Py_ssize_t>(t.size()), "replace");
  };
  return Py_BuildValue("iKNNNNNN", c.status(), static_cast<unsigned long long>(c.position),
                       string_tuple(c.fields), string_tuple(c.ours), string_tuple(c.theirs),
                       text(c.first_line), text(c.explanation), string_tuple(c.notes));
}

// ----------------------------------------------------------------- figures

// The stream's bits as '0' and '1', in the encoder's coordinates, as far
// as coding has gone: what the decoder's register holds at a step.
struct StreamBits {
  std::string bits;
  bool complete = false;  // the termination and the fill are in
  unsigned at(std::uint64_t i) const { return i < bits.size() && bits[i] == '1' ? 1u : 0u; }
};

// Where the decoder's code register before a step starts in the stream:
// its first bit is the stream's next one, the owed bits after that are
// its opposite (folded away by the expansions about the middle) and its
// 15 other bits follow them. The step shifts `shifts` bits in after those.
struct CodeWindow {
  std::uint64_t first = 0;
  std::uint64_t rest = 0;
  int shifts = 0;
  CodeWindow(std::uint64_t bits_before, const ordpack::TraceStep& st)
      : first(bits_before),
        rest(bits_before + 1 + static_cast<std::uint64_t>(st.owed_before)),
        shifts(st.settled + st.straddles) {}
  std::uint64_t end() const { return rest + 15 + static_cast<std::uint64_t>(shifts); }
  std::uint16_t code(const StreamBits& s) const {
    unsigned v = s.at(first);
    for (std::uint64_t k = 0; k < 15; ++k) v = (v << 1) | s.at(rest + k);
    return static_cast<std::uint16_t>(v);
  }
  std::string read(const StreamBits& s) const {
    std::string r;
    for (int k = 0; k < shifts; ++k) r += static_cast<char>('0' + s.at(rest + 15 + k));
    return r;
  }
};

// The page's worked figure of the step at position (a byte's offset, or
// the input's length for END_OF_STREAM), the decoder's side included.
// Coding goes on after the step until the stream holds the decoder's
// register for it and for the next step, or to the stream's end.
std::string worked_figure(const std::uint8_t* data, std::size_t size, std::size_t position) {
  ordpack::CoderObserver observer;
  StreamBits stream;
  ordpack::StepSurroundings around;
  ordpack::TraceStep chosen;
  std::uint64_t next_bits_before = 0;
  ordpack::TraceStep next;
  bool has_next = false;
  for (std::size_t i = 0; i <= size; ++i) {
    if (i == position) {
      const ordpack::CountRow& row = observer.counts_of(i == 0 ? 0 : data[i - 1]);
      around.counts.assign(row + 1, row + ordpack::TABLE_SIZE);
      around.bits_before = stream.bits.size();
      const std::size_t keep = std::min(stream.bits.size(), ordpack::StepSurroundings::kTailBits);
      around.tail_before = stream.bits.substr(stream.bits.size() - keep);
    }
    if (i == position + 1) next_bits_before = stream.bits.size();
    const ordpack::TraceStep& st = observer.step(i < size ? data[i] : ordpack::END_OF_STREAM);
    stream.bits += st.bits;
    if (i == position) chosen = st;
    if (i == position + 1) {
      next = st;
      has_next = true;
    }
    if (i > position && (i == size || has_next)) {
      const std::uint64_t needed =
          std::max(CodeWindow(around.bits_before, chosen).end(),
                   has_next ? CodeWindow(next_bits_before, next).end() : 0);
      if (stream.bits.size() >= needed) break;
    }
    if (i == size) {
      const ordpack::TraceEnd end = observer.finish();
      stream.bits += end.bits + end.fill;
      stream.complete = true;
    }
  }
  const CodeWindow window(around.bits_before, chosen);
  around.has_code = true;
  around.code = window.code(stream);
  around.read = window.read(stream);
  if (has_next) {
    around.has_code_after = true;
    around.code_after = CodeWindow(next_bits_before, next).code(stream);
  }
  const std::string heading = ordpack::format(
      "%s %s: %s after %s", chosen.symbol == ordpack::END_OF_STREAM ? "END_OF_STREAM at" : "Byte",
      ordpack::position_text(chosen.position).c_str(), ordpack::name_html(chosen.symbol).c_str(),
      chosen.position == 0 ? "0x00, the imagined byte before the file"
                           : ordpack::name_html(chosen.context).c_str());
  return ordpack::worked_step(chosen, around, heading);
}

// _worked_step(data, position): the worked figure's HTML, as the page of
// `ordtrace --html` draws it, for its style sheet (_page_style()).
PyObject* worked_step(PyObject*, PyObject* args) {
  BufferArg data;
  unsigned long long position = 0;
  if (!PyArg_ParseTuple(args, "y*K:_worked_step", &data.view, &position)) return nullptr;
  if (position > data.size()) {
    PyErr_Format(PyExc_IndexError,
                 "position %llu is past END_OF_STREAM, which is at the input's length %zu",
                 position, data.size());
    return nullptr;
  }
  std::string html;
  const bool failed = without_gil([&] {
    try {
      html = worked_figure(data.data(), data.size(), static_cast<std::size_t>(position));
    } catch (const std::bad_alloc&) {
      return true;
    }
    return false;
  });
  if (failed) return PyErr_NoMemory();
  return PyUnicode_FromStringAndSize(html.data(), static_cast<Py_ssize_t>(html.size()));
}

PyObject* page_style(PyObject*, PyObject*) {
  const std::string css = ordpack::page_style();
  return PyUnicode_FromStringAndSize(css.data(), static_cast<Py_ssize_t>(css.size()));
}

// -------------------------------------------------------------------- check

// _check_cases(decoder): the cases as (name, why, bytes) tuples, the bytes
// an encoder's input or a decoder's stream.
PyObject* check_cases(PyObject*, PyObject* arg) {
  const int decoder = PyObject_IsTrue(arg);
  if (decoder < 0) return nullptr;
  const auto item = [](const std::string& name, const std::string& why, const std::string& data) {
    return Py_BuildValue("s#s#y#", name.data(), static_cast<Py_ssize_t>(name.size()), why.data(),
                         static_cast<Py_ssize_t>(why.size()), data.data(),
                         static_cast<Py_ssize_t>(data.size()));
  };
  PyObject* list = PyList_New(0);
  if (list == nullptr) return nullptr;
  const auto add = [&](PyObject* tuple) {
    const bool ok = tuple != nullptr && PyList_Append(list, tuple) == 0;
    Py_XDECREF(tuple);
    return ok;
  };
  bool ok = true;
  if (decoder != 0) {
    for (const ordpack::DecoderCase& c : ordpack::decoder_cases()) {
      ok = ok && add(item(c.name, c.why, c.stream));
    }
  } else {
    for (const ordpack::CoderCase& c : ordpack::coder_cases()) {
      ok = ok && add(item(c.name, c.why, c.input));
    }
  }
  if (!ok) {
    Py_DECREF(list);
    return nullptr;
  }
  return list;
}

// _check_case(decoder, index, accepted, output, trace): the verdict on
// case index of the table, given what their coder gave: for an encoder its
// stream and its trace's text (or None), for a decoder whether it accepted
// the stream and the bytes it restored. Returns (outcome, line,
// explanation, comparison), outcome 0 same, 1 differ, 2 failed, and
// comparison as _compare returns it, or None where none was made.
PyObject* check_case(PyObject*, PyObject* args) {
  int decoder = 0;
  Py_ssize_t index = 0;
  int accepted = 0;
  BufferArg output;
  PyObject* trace_object = nullptr;
  if (!PyArg_ParseTuple(args, "pnpy*O:_check_case", &decoder, &index, &accepted, &output.view,
                        &trace_object)) {
    return nullptr;
  }
  const std::size_t count =
      decoder ? ordpack::decoder_cases().size() : ordpack::coder_cases().size();
  if (index < 0 || static_cast<std::size_t>(index) >= count) {
    PyErr_SetString(PyExc_IndexError, "no such case");
    return nullptr;
  }
  std::optional<std::string> trace;
  if (trace_object != Py_None) {
    BufferArg t;
    if (PyObject_GetBuffer(trace_object, &t.view, PyBUF_SIMPLE) != 0) return nullptr;
    trace.emplace(reinterpret_cast<const char*>(t.data()), t.size());
  }
  const std::string out(reinterpret_cast<const char*>(output.data()), output.size());
  ordpack::CaseResult r;
  const bool failed = without_gil([&] {
    try {
      const auto i = static_cast<std::size_t>(index);
      r = decoder ? ordpack::check_decoder_case(ordpack::decoder_cases()[i], accepted != 0, out)
                  : ordpack::check_encoder_case(ordpack::coder_cases()[i], out,
                                                trace ? &*trace : nullptr);
    } catch (const std::bad_alloc&) {
      return true;
    }
    return false;
  });
  if (failed) return PyErr_NoMemory();
  const auto text = [](const std::string& t) {
    return PyUnicode_DecodeUTF8(t.data(), static_cast<Py_ssize_t>(t.size()), "replace");
  };
  const ordpack::Comparison& c = r.comparison;
  PyObject* comparison = nullptr;
  if (c.outcome == ordpack::Comparison::Outcome::same) {
    Py_INCREF(Py_None);
    comparison = Py_None;
  } else {
    comparison = Py_BuildValue("iKNNNNNN", c.status(), static_cast<unsigned long long>(c.position),
                               string_tuple(c.fields), string_tuple(c.ours), string_tuple(c.theirs),
                               text(c.first_line), text(c.explanation), string_tuple(c.notes));
  }
  return Py_BuildValue("iNNN", static_cast<int>(r.outcome), text(r.line), text(r.explanation),
                       comparison);
}

// ------------------------------------------------------------------ module

PyObject* compress_bound(PyObject*, PyObject* arg) {
  const Py_ssize_t size = PyNumber_AsSsize_t(arg, PyExc_OverflowError);
  if (size == -1 && PyErr_Occurred()) return nullptr;
  if (size < 0) {
    PyErr_SetString(PyExc_ValueError, "size must not be negative");
    return nullptr;
  }
  return PyLong_FromSize_t(ordpack_compress_bound(static_cast<std::size_t>(size)));
}

PyMethodDef module_methods[] = {
    {"compress", as_method(compress), METH_VARARGS | METH_KEYWORDS,
     "compress(data)\n--\n\n"
     "The stream the ordpack program writes for data (any bytes-like object).\n"
     "There are no levels: compresslevel, as bz2 takes it, is refused."},
    {"decompress", as_method(decompress), METH_VARARGS | METH_KEYWORDS,
     "decompress(data)\n--\n\n"
     "The bytes of the one stream that data holds. Raises CorruptStreamError\n"
     "if data is cut short (CutStreamError, an EOFError too), damaged, or has\n"
     "bytes after the stream's end, a second stream too: exactly what the\n"
     "ordunpack program refuses. ordpack.open reads streams one after another."},
    {"_trace_names", trace_names, METH_NOARGS,
     "_trace_names(/)\n--\n\n"
     "The trace's columns, the decoder's verdicts and the comparison's modes."},
    {"_compare", compare, METH_VARARGS,
     "_compare(ours, theirs, mode, /)\n--\n\n"
     "The comparison behind ordpack.compare."},
    {"_worked_step", worked_step, METH_VARARGS,
     "_worked_step(data, position, /)\n--\n\n"
     "The worked figure of one step, behind ordpack.worked_step."},
    {"_page_style", page_style, METH_NOARGS,
     "_page_style()\n--\n\n"
     "The style sheet the worked figure is drawn for."},
    {"_check_cases", check_cases, METH_O,
     "_check_cases(decoder, /)\n--\n\n"
     "The cases behind ordpack.check_coder and check_decoder."},
    {"_check_case", check_case, METH_VARARGS,
     "_check_case(decoder, index, accepted, output, trace, /)\n--\n\n"
     "The verdict behind ordpack.check_coder and check_decoder."},
    {"compress_bound", compress_bound, METH_O,
     "compress_bound(size, /)\n--\n\n"
     "The largest stream that size input bytes can give."},
    {nullptr, nullptr, 0, nullptr}};

PyModuleDef module_def = {PyModuleDef_HEAD_INIT,
                          "ordpack._ordpack",
                          "The coder behind the ordpack package; use the package itself.",
                          -1,
                          module_methods,
                          nullptr,
                          nullptr,
                          nullptr,
                          nullptr};

bool add_type(PyObject* module, PyType_Spec* description, const char* name) {
  PyObject* type = PyType_FromSpec(description);
  if (type == nullptr) return false;
  const int status = PyModule_AddObject(module, name, type);
  if (status < 0) Py_DECREF(type);
  return status == 0;
}

}  // namespace

PyMODINIT_FUNC PyInit__ordpack(void) {
  PyObject* module = PyModule_Create(&module_def);
  if (module == nullptr) return nullptr;
  corrupt_stream_error = PyErr_NewExceptionWithDoc(
      "ordpack.CorruptStreamError",
      "The data is not a stream ordpack writes: it is cut short, damaged, or\n"
      "extended by bytes after the end of the stream. The attribute kind is\n"
      "'cut', 'damaged' or 'extended'.",
      PyExc_ValueError, nullptr);
  if (corrupt_stream_error == nullptr) {
    Py_DECREF(module);
    return nullptr;
  }
  Py_INCREF(corrupt_stream_error);
  PyObject* cut_bases = PyTuple_Pack(2, corrupt_stream_error, PyExc_EOFError);
  cut_stream_error =
      cut_bases == nullptr
          ? nullptr
          : PyErr_NewExceptionWithDoc(
                "ordpack.CutStreamError",
                "A stream cut short: the data ends before the end of the stream (kind\n"
                "'cut'). It is both a CorruptStreamError and an EOFError, as bz2, lzma\n"
                "and gzip raise EOFError there.",
                cut_bases, nullptr);
  Py_XDECREF(cut_bases);
  if (cut_stream_error == nullptr) {
    Py_DECREF(module);
    return nullptr;
  }
  Py_INCREF(cut_stream_error);
  if (PyModule_AddObject(module, "CorruptStreamError", corrupt_stream_error) < 0 ||
      PyModule_AddObject(module, "CutStreamError", cut_stream_error) < 0 ||
      !add_type(module, &compressor_description, "Compressor") ||
      !add_type(module, &decompressor_description, "Decompressor") ||
      !add_type(module, &tracer_description, "Tracer") ||
      !add_type(module, &decoder_tracer_description, "DecoderTracer") ||
      PyModule_AddIntConstant(module, "END_OF_STREAM", ordpack::END_OF_STREAM) < 0 ||
      PyModule_AddStringConstant(module, "library_version", ordpack_version_string()) < 0) {
    Py_DECREF(module);
    return nullptr;
  }
  return module;
}
