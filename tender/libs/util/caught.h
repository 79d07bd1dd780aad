// Faults caught inside the tendering libraries: each leaves one line in the "pelmo" log4cxx
// logger, so a fault that is answered with a failure value still leaves a trace.
//
//   } catch (...) {
//     return pelmo::Caught(__func__, false);
//   }
#pragma once

namespace pelmo {

// Only inside a catch block: logs "<where>: <what>" for the exception in flight (its what()
// text, "out of memory", or "unknown exception") at error level. Never throws.
void NoteCaught(const char* where) noexcept;

// NoteCaught, then the answer the caller gives for the fault.
template <class T>
T Caught(const char* where, T answer) noexcept {
  NoteCaught(where);
  return answer;
}

}  // namespace pelmo
