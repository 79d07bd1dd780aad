// The one guard of every exported Cryptoki function: the module lock, and no exception out.
#pragma once

#include <p11-kit/pkcs11.h>

#include "core/base/guard.h"
#include "p11/p11_module.h"

#define P11_API extern "C" __attribute__((visibility("default")))

namespace p11 {

template <class F>
CK_RV Entry(const char* where, F&& body) noexcept {
  try {
    std::lock_guard lock(State().lock);
    return body();
  } catch (...) {
    return qem::Caught(where, static_cast<CK_RV>(CKR_GENERAL_ERROR));
  }
}

}  // namespace p11
