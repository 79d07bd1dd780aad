// The automation layer's helpers fail by throwing ComFailure; the guard (guard.h) answers it.
#pragma once

#include "platform/automation/guard.h"

namespace platform::automation {

inline void ThrowIfFailed(HRESULT hr) {
  if (FAILED(hr)) throw ComFailure{hr};
}

}  // namespace platform::automation
