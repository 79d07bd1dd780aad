// The boundary guard of the automation functions (HRESULT): no exception leaves an exported
// function, a class object's entry point or an automation method, and each fault is noted once.
//
//   return platform::automation::Guard([&] { ... return S_OK; });
#pragma once

#include <new>

#include "platform/os/fault.h"
#include "platform/os/types.h"
#include "platform/os/win_errors.h"

namespace platform::automation {

// A failure inside the layer's helpers that carries its HRESULT; Guard answers it as it is.
struct ComFailure {
  HRESULT code;
};

// body's HRESULT; a ComFailure gives its code, std::bad_alloc E_OUTOFMEMORY, anything else
// E_UNEXPECTED (both noted on standard error).
template <class F>
HRESULT Guard(F&& body, platform::CallSite where = platform::CallSite::current()) noexcept {
  try {
    return body();
  } catch (const ComFailure& failure) {
    return failure.code;
  } catch (const std::bad_alloc&) {
    return platform::Caught(where.function_name(), E_OUTOFMEMORY);
  } catch (...) {
    return platform::Caught(where.function_name(), E_UNEXPECTED);
  }
}

}  // namespace platform::automation
