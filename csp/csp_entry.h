// The one frame of every exported CP entry point: the provider lock for the whole call, and no
// exception out (NTE_FAIL, or the entry's own code, with FALSE).
#pragma once

#include <mutex>
#include <new>

#include "core/base/guard.h"
#include "csp/provider_state.h"
#include "platform/certstore/crypt_provider.h"
#include "platform/os/last_error.h"

#define CSP_API extern "C" __attribute__((visibility("default")))

namespace csp {

inline BOOL Fail(DWORD code) noexcept {
  SetLastError(code);
  return FALSE;
}

template <class F>
BOOL Entry(const char* where, F&& body, DWORD onException = NTE_FAIL) noexcept {
  try {
    std::lock_guard lock(State().lock);
    return body();
  } catch (const std::bad_alloc&) {
    return Fail(qem::Caught(where, NTE_NO_MEMORY));
  } catch (...) {
    return Fail(qem::Caught(where, onException));
  }
}

// Answers bytes CryptoAPI's way: a null buffer asks for the size; a short buffer gets
// ERROR_MORE_DATA; the size goes to *length either way.
BOOL GiveBytes(const void* bytes, DWORD size, BYTE* buffer, DWORD* length) noexcept;
// The same for a text with its terminating zero.
BOOL GiveText(const std::string& text, BYTE* buffer, DWORD* length) noexcept;

}  // namespace csp
