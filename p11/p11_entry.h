// The one guard of every exported Cryptoki function: the module lock, and no exception out.
#pragma once

#include <p11-kit/pkcs11.h>

#include "core/base/guard.h"
#include "p11/p11_module.h"

#define P11_API extern "C" __attribute__((visibility("default")))

namespace p11 {

// For C_Initialize and C_Finalize, which decide themselves what the library's state allows.
template <class F>
CK_RV EntryAnyState(const char* where, F&& body) noexcept {
  try {
    std::lock_guard lock(State().lock);
    return body();
  } catch (...) {
    return qem::Caught(where, static_cast<CK_RV>(CKR_GENERAL_ERROR));
  }
}

// Every other function: CKR_CRYPTOKI_NOT_INITIALIZED before C_Initialize and after C_Finalize,
// and no kernel job then.
template <class F>
CK_RV Entry(const char* where, F&& body) noexcept {
  return EntryAnyState(where, [&]() -> CK_RV {
    if (!State().initialised) return CKR_CRYPTOKI_NOT_INITIALIZED;
    return body();
  });
}

}  // namespace p11
