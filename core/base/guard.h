// qem::Guard: the one guard at every exported entry point; no exception crosses it.
//
//   *plResult = qem::Guard(__func__, [&] { return RunJob(hJob, vJob, lFlags); });
//
// A CqemException gives its own code, std::bad_alloc 0xE100FFFA, anything else 0xE100FFFF;
// the function, the exception text and the code go to the debug log once.
//
// Inside code that keeps going after a fault, qem::Caught notes it the same way and answers
// what the code answers for it:
//
//   } catch (...) {
//     return qem::Caught(__func__, QEM_E_EXCEPTION);
//   }
#pragma once

#include <exception>
#include <new>

#include "core/base/exception.h"

namespace qem {

// Notes a failure caught at an entry point and returns its code.
DWORD GuardFailed(const char* where, const char* what, DWORD code) noexcept;

// Only inside a catch block: notes the exception in flight once, as Guard does (a
// CqemException with its code, std::bad_alloc as 0xE100FFFA, anything else as 0xE100FFFF).
void NoteCaught(const char* where) noexcept;

// NoteCaught, then the answer the caller gives for the fault.
template <class T>
T Caught(const char* where, T answer) noexcept {
  NoteCaught(where);
  return answer;
}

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
