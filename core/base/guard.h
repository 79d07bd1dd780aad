// qem::Guard: the one guard at every exported entry point; no exception crosses it.
//
//   *plResult = qem::Guard(__func__, [&] { return RunJob(hJob, vJob, lFlags); });
//
// A CqemException gives its own code, std::bad_alloc 0xE100FFFA, anything else 0xE100FFFF;
// the function, the exception text and the code go to the debug log once.
#pragma once

#include <exception>
#include <new>

#include "core/base/exception.h"

namespace qem {

// Notes a failure caught at an entry point and returns its code.
DWORD GuardFailed(const char* where, const char* what, DWORD code) noexcept;

template <class F>
DWORD Guard(const char* where, F&& body) noexcept {
  try {
    return body();
  } catch (const CqemException& e) {
    return GuardFailed(where, e.what(), e.GetCode());
  } catch (const std::bad_alloc&) {
    return GuardFailed(where, "out of memory", QEM_E_MEMORY);
  } catch (const std::exception& e) {
    return GuardFailed(where, e.what(), QEM_E_EXCEPTION);
  } catch (...) {
    return GuardFailed(where, "unknown exception", QEM_E_EXCEPTION);
  }
}

}  // namespace qem
