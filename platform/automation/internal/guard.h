// The one boundary guard of the automation layer: no exception leaves an exported function.
#pragma once

#include <new>

#include "platform/os/types.h"
#include "platform/os/win_errors.h"

namespace platform::automation {

// Failures inside the layer's helpers; Guard turns them into the HRESULT they carry.
struct ComFailure {
  HRESULT code;
};

inline void ThrowIfFailed(HRESULT hr) {
  if (FAILED(hr)) throw ComFailure{hr};
}

template <class F>
HRESULT Guard(F&& body) noexcept {
  try {
    return body();
  } catch (const ComFailure& failure) {
    return failure.code;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (...) {
    return E_UNEXPECTED;
  }
}

}  // namespace platform::automation
