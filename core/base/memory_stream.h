// Byte sink and byte source over memory, for the hash and crypto code.
#pragma once

#include <cstddef>

#include "core/base/mem_buffer.h"
#include "core/base/result_codes.h"

template <class T>
class ISink {
 public:
  virtual ~ISink() = default;
  virtual void Write(const T* data, std::size_t n) = 0;
  virtual void Put(T value) = 0;
};

template <class T>
class ISource {
 public:
  virtual ~ISource() = default;
  // The next element and 0x21000001, or 0xE100FFFB at the end.
  virtual DWORD Get(T& value) = 0;
  virtual DWORD GetSize() const = 0;
  // The bulk path: the elements not read yet as one span, which then count as read; the span
  // stays valid as long as the source's data. Null (count 0) from a source that hands out
  // elements one at a time only; the caller then reads them with Get.
  virtual const T* TakeRest(DWORD& count) {
    count = 0;
    return nullptr;
  }
};

// Collects what is written in a growable array.
template <class T>
class MemorySink final : public ISink<T> {
 public:
  // One block append, with the capacity the elements one by one would leave.
  void Write(const T* data, std::size_t n) override { m_buffer.Append(data, n); }
  void Put(T value) override { m_buffer.Add(value); }
  const CqemMemBuffer<T>& GetBuffer() const noexcept { return m_buffer; }

 private:
  CqemMemBuffer<T> m_buffer;
};

// Reads a caller's array, which must outlive the source.
template <class T>
class MemorySource final : public ISource<T> {
 public:
  MemorySource(const T* data, DWORD size) noexcept : m_data(data), m_size(data ? size : 0) {}
  DWORD Get(T& value) override {
    if (!m_data || m_position >= m_size) return QEM_E_END_OF_SOURCE;
    value = m_data[m_position++];
    return QEM_S_OK;
  }
  DWORD GetSize() const override { return m_size; }
  const T* TakeRest(DWORD& count) override {
    count = 0;
    if (!m_data) return nullptr;
    const T* rest = m_data + m_position;
    count = m_size - m_position;
    m_position = m_size;
    return rest;
  }

 private:
  const T* m_data;
  DWORD m_size;
  DWORD m_position = 0;
};
