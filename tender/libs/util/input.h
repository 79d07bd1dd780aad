// Seekable inputs (file, memory and range), the C handle forms of an input and the adapter over
// a received one.
#pragma once

#include <cstdio>

#include "tender/libs/util/byte_string.h"
#include "tender/libs/util/pelmo_c.h"
#include "tender/libs/util/ref_counted.h"

namespace pelmo {

class ByteSink;

// A caller-owned byte range.
struct MemoryRange {
  const unsigned char* data;
  unsigned length;
};

class SeekableInput : public RefCounted {
 public:
  virtual unsigned size() const = 0;
  // Copies up to length bytes from offset; returns the count delivered (0 at or past the end).
  // A null destination only asks how many could be read.
  virtual unsigned read(unsigned offset, void* destination, unsigned length) const = 0;

  // The borrowed handle (makePelmoInput), for the duration of one call.
  PelmoInput_C asPelmoInput();
  // Writes every byte to the sink in 64 KiB pieces; false after a short read, when what was
  // read is already in the sink.
  bool copyTo(ByteSink& sink) const;

  // A new FileInput (count 1), or null when the file cannot be opened for reading (then one
  // line goes to the trace stream).
  static SeekableInput* createFileInput(const char* path);
  // A new MemoryRangeInput (count 1) over bytes the caller keeps alive.
  static SeekableInput* createMemoryInput(MemoryRange range);
};

// A file read through one 64 KiB window; requests of 64 KiB or more bypass it. The size is taken
// once, when the file is opened.
class FileInput final : public SeekableInput {
 public:
  static constexpr unsigned kWindowSize = 65536;
  FileInput() = default;
  FileInput(const FileInput&) = delete;
  FileInput& operator=(const FileInput&) = delete;
  ~FileInput() override { close(); }
  bool open(const char* path);
  void close();
  unsigned size() const override { return m_size; }
  unsigned read(unsigned offset, void* destination, unsigned length) const override;

 private:
  std::FILE* m_file = nullptr;
  unsigned m_size = 0;
  mutable ByteString m_window;
  mutable unsigned m_windowStart = 0;
  mutable unsigned m_windowEnd = 0;
};

// Owns a copy of its bytes.
class MemoryInput final : public SeekableInput {
 public:
  explicit MemoryInput(ByteString bytes) : m_bytes(std::move(bytes)) {}
  unsigned size() const override { return static_cast<unsigned>(m_bytes.size()); }
  unsigned read(unsigned offset, void* destination, unsigned length) const override;
  const ByteString& bytes() const { return m_bytes; }

 private:
  ByteString m_bytes;
};

// Borrows bytes that its owner keeps alive.
class MemoryRangeInput final : public SeekableInput {
 public:
  MemoryRangeInput(const unsigned char* data, unsigned length) : m_data(data), m_length(data ? length : 0) {}
  unsigned size() const override { return m_length; }
  unsigned read(unsigned offset, void* destination, unsigned length) const override;

 private:
  const unsigned char* m_data;
  unsigned m_length;
};

// The counted handle of an input ({null, null} for null; adds no reference itself), and the
// borrowed one whose add-ref and release do nothing ({null, table} for null, whose size and read
// answer 0).
PelmoInput_C makeCountedPelmoInput(SeekableInput* input);
PelmoInput_C makePelmoInput(SeekableInput* input);
// Borrowed handles over bytes the caller keeps alive: entries 2 and 3 are null.
PelmoInput_C byteStringInput(const ByteString& bytes);
PelmoInput_C rangeInput(const CharRange& range);

// A SeekableInput over a handle received from outside; holds one reference of the handle.
class InputAdapter : public SeekableInput {
 public:
  InputAdapter() = default;
  explicit InputAdapter(PelmoInput_C handle) { assign(handle); }
  InputAdapter(const InputAdapter& o) : SeekableInput() { assign(o.m_handle); }
  InputAdapter& operator=(const InputAdapter& o) {
    assign(o.m_handle);
    return *this;
  }
  // Holds the input through a counted handle; nothing when it is the input already held.
  InputAdapter& operator=(SeekableInput* input);
  ~InputAdapter() override { assign({nullptr, nullptr}); }
  void attach(PelmoInput_C handle) { assign(handle); }
  unsigned size() const override;
  unsigned read(unsigned offset, void* destination, unsigned length) const override;
  const PelmoInput_C& handle() const { return m_handle; }

 private:
  void assign(PelmoInput_C handle);
  PelmoInput_C m_handle{nullptr, nullptr};
};

}  // namespace pelmo
