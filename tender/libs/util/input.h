// Seekable inputs, the memory and range inputs, and the C handle form of an input.
#pragma once

#include "tender/libs/util/byte_string.h"
#include "tender/libs/util/pelmo_c.h"
#include "tender/libs/util/ref_counted.h"

namespace pelmo {

class SeekableInput : public RefCounted {
 public:
  virtual unsigned size() const = 0;
  // Copies up to length bytes from offset; returns the count delivered (0 at or past the end).
  // A null destination only asks how many could be read.
  virtual unsigned read(unsigned offset, void* destination, unsigned length) const = 0;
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
class RangeInput final : public SeekableInput {
 public:
  RangeInput(const unsigned char* data, unsigned length) : m_data(data), m_length(data ? length : 0) {}
  unsigned size() const override { return m_length; }
  unsigned read(unsigned offset, void* destination, unsigned length) const override;

 private:
  const unsigned char* m_data;
  unsigned m_length;
};

// The counted handle of an input ({null, null} for null), and one whose add-ref and release do
// nothing (for a call that only borrows it).
PelmoInput_C wrapInput(SeekableInput* input);
PelmoInput_C wrapInputNoRef(SeekableInput* input);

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
  InputAdapter& operator=(SeekableInput* input);
  ~InputAdapter() override { assign({nullptr, nullptr}); }
  unsigned size() const override;
  unsigned read(unsigned offset, void* destination, unsigned length) const override;
  const PelmoInput_C& handle() const { return m_handle; }

 private:
  void assign(PelmoInput_C handle);
  PelmoInput_C m_handle{nullptr, nullptr};
};

}  // namespace pelmo
