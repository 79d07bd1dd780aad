// CqemMemBuffer<T>: the growable array under the core library's lists.
//
// Growth is count + max(count, 1) when full, so capacities run 0, 1, 2, 4, 8, ...; removal
// closes the gap and never shrinks the array. A failed growth throws std::bad_alloc.
#pragma once

#include <algorithm>
#include <cstddef>
#include <new>
#include <utility>
#include <vector>

#include "platform/os/types.h"

template <class T>
class CqemMemBuffer {
 public:
  CqemMemBuffer() = default;
  CqemMemBuffer(const CqemMemBuffer&) = default;
  CqemMemBuffer& operator=(const CqemMemBuffer&) = default;
  virtual ~CqemMemBuffer() = default;

  DWORD GetCount() const noexcept { return static_cast<DWORD>(m_items.size()); }
  std::size_t GetCapacity() const noexcept { return m_items.capacity(); }
  T* begin() noexcept { return m_items.data(); }
  T* end() noexcept { return m_items.data() + m_items.size(); }
  const T* begin() const noexcept { return m_items.data(); }
  const T* end() const noexcept { return m_items.data() + m_items.size(); }
  // Callers check the index against GetCount.
  T& operator[](DWORD index) noexcept { return m_items[index]; }
  const T& operator[](DWORD index) const noexcept { return m_items[index]; }

  // Inserts before pos (clipped to the count), moving the later elements up by one.
  void InsertAt(DWORD pos, T value) {
    Reserve(m_items.size() + 1);
    m_items.insert(m_items.begin() + std::min<std::size_t>(pos, m_items.size()), std::move(value));
  }
  void Add(T value) { InsertAt(GetCount(), std::move(value)); }
  // Appends n elements at once; the capacity ends where n single Adds would leave it.
  void Append(const T* data, std::size_t n) {
    if (n == 0) return;
    Reserve(m_items.size() + n);
    m_items.insert(m_items.end(), data, data + n);
  }

  // Grows to count elements, filling with value; never shrinks.
  void GrowTo(std::size_t count, const T& value) {
    if (count <= m_items.size()) return;
    Reserve(count);
    m_items.resize(count, value);
  }

  // Removes [first, last), moving the elements behind it down; returns first.
  T* EraseRange(T* first, T* last) {
    const auto from = static_cast<std::size_t>(first - m_items.data());
    const auto to = static_cast<std::size_t>(last - m_items.data());
    m_items.erase(m_items.begin() + static_cast<std::ptrdiff_t>(from),
                  m_items.begin() + static_cast<std::ptrdiff_t>(to));
    return m_items.data() + from;
  }

  // Frees the array (the elements of a pointer instance are not touched).
  void FreeStorage() noexcept { std::vector<T>().swap(m_items); }

 private:
  // The array holds a 32-bit count of elements.
  static constexpr std::size_t kMaxCount = 0x7FFFFFFFu;

  void Reserve(std::size_t needed) {
    if (needed > kMaxCount) throw std::bad_alloc();
    std::size_t capacity = m_items.capacity();
    while (capacity < needed) capacity += std::max<std::size_t>(capacity, 1);
    if (capacity != m_items.capacity()) m_items.reserve(std::min(capacity, kMaxCount));
  }

  std::vector<T> m_items;
};
