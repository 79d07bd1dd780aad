// The process's handle table: 32-bit tokens that map back to live objects.
//
// Where a Windows API hands out a HANDLE or a 32-bit address, the platform hands out a token
// from this table. A token is never dereferenced: an unknown or closed token finds nothing.
#pragma once

#include <memory>

#include "platform/os/export.h"
#include "platform/os/types.h"

namespace platform {

// Base of everything a token can stand for (files, events, threads, find searches, ...).
class QEM_PLATFORM_API HandleObject {
 public:
  virtual ~HandleObject();
};

// Inserts the object and returns its token: non-zero, a multiple of 4, never 0xFFFFFFFF,
// not reused while the table holds it.
QEM_PLATFORM_API DWORD HandleInsert(std::shared_ptr<HandleObject> object);

// The object behind a token, or null for 0, an unknown or a closed token.
QEM_PLATFORM_API std::shared_ptr<HandleObject> HandleFind(DWORD token);

// Removes the token; the object lives on while others still hold it. false when unknown.
QEM_PLATFORM_API bool HandleErase(DWORD token);

// Number of live tokens (for tests that check nothing leaks).
QEM_PLATFORM_API std::size_t HandleCount();

template <class T>
std::shared_ptr<T> HandleGet(DWORD token) {
  return std::dynamic_pointer_cast<T>(HandleFind(token));
}

inline HANDLE TokenToHandle(DWORD token) {
  return reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(token));
}
inline DWORD HandleToToken(HANDLE handle) {
  return static_cast<DWORD>(reinterpret_cast<std::uintptr_t>(handle));
}

template <class T>
std::shared_ptr<T> HandleGet(HANDLE handle) {
  if (handle == INVALID_HANDLE_VALUE) return nullptr;
  return HandleGet<T>(HandleToToken(handle));
}

}  // namespace platform

// Closes any handle of the table: FALSE with ERROR_INVALID_HANDLE for an unknown one.
QEM_PLATFORM_API BOOL CloseHandle(HANDLE handle) noexcept;
