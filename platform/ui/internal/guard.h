// The boundary guard of the window layer's Win32-shaped functions: no exception escapes.
#pragma once

#include <new>

#include "platform/os/last_error.h"

#ifndef ERROR_GEN_FAILURE
#define ERROR_GEN_FAILURE 31L
#endif

namespace platform::ui {

template <class R, class F>
R Guarded(R failure, F&& body) noexcept {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  } catch (...) {
    SetLastError(ERROR_GEN_FAILURE);
  }
  return failure;
}

}  // namespace platform::ui
