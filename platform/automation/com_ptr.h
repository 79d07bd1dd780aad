// ComPtr<T>: an owning interface pointer that AddRefs on copy and Releases on destruction.
#pragma once

#include <cstddef>
#include <type_traits>
#include <utility>

#include "platform/automation/interfaces.h"

namespace platform {

template <class T>
class ComPtr final {
 public:
  ComPtr() noexcept = default;
  ComPtr(std::nullptr_t) noexcept {}
  // Takes a reference of its own; use Adopt for a pointer whose reference is handed over.
  explicit ComPtr(T* pointer) noexcept : m_pointer(pointer) {
    if (m_pointer) m_pointer->AddRef();
  }
  ComPtr(const ComPtr& other) noexcept : ComPtr(other.m_pointer) {}
  ComPtr(ComPtr&& other) noexcept : m_pointer(std::exchange(other.m_pointer, nullptr)) {}
  template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  ComPtr(const ComPtr<U>& other) noexcept : ComPtr(static_cast<T*>(other.Get())) {}
  ~ComPtr() { Reset(); }

  ComPtr& operator=(ComPtr other) noexcept {
    std::swap(m_pointer, other.m_pointer);
    return *this;
  }
  ComPtr& operator=(std::nullptr_t) noexcept {
    Reset();
    return *this;
  }

  static ComPtr Adopt(T* pointer) noexcept {
    ComPtr result;
    result.m_pointer = pointer;
    return result;
  }

  T* Get() const noexcept { return m_pointer; }
  T* operator->() const noexcept { return m_pointer; }
  T& operator*() const noexcept { return *m_pointer; }
  explicit operator bool() const noexcept { return m_pointer != nullptr; }

  void Reset() noexcept {
    if (T* old = std::exchange(m_pointer, nullptr)) old->Release();
  }
  // Gives the reference away without releasing it.
  [[nodiscard]] T* Detach() noexcept { return std::exchange(m_pointer, nullptr); }
  // For out parameters: releases what is held and returns the slot to fill.
  T** Put() noexcept {
    Reset();
    return &m_pointer;
  }
  void** PutVoid() noexcept { return reinterpret_cast<void**>(Put()); }

  // A new reference for an out parameter (*out is null when this is).
  HRESULT CopyTo(T** out) const noexcept {
    if (!out) return E_POINTER;
    if (m_pointer) m_pointer->AddRef();
    *out = m_pointer;
    return S_OK;
  }

  // QueryInterface for U (by U::kIid).
  template <class U>
  HRESULT As(ComPtr<U>* out) const noexcept {
    if (!out) return E_POINTER;
    if (!m_pointer) {
      *out = nullptr;
      return E_POINTER;
    }
    return m_pointer->QueryInterface(U::kIid, out->PutVoid());
  }

 private:
  T* m_pointer = nullptr;
};

template <class T, class U>
bool operator==(const ComPtr<T>& a, const ComPtr<U>& b) noexcept {
  return a.Get() == b.Get();
}
template <class T>
bool operator==(const ComPtr<T>& a, std::nullptr_t) noexcept {
  return a.Get() == nullptr;
}

}  // namespace platform
