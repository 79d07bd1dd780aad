// CqemLogScope: the begin line at entry and the end line "< Name, rv == 0x%08x" at every exit.
#pragma once

#include "core/base/log.h"

class CqemLogScope {
 public:
  // Writes beginLine, or "> " + name without one.
  CqemLogScope(CqemLog& log, const char* name, const char* beginLine = nullptr);
  CqemLogScope(const CqemLogScope&) = delete;
  CqemLogScope& operator=(const CqemLogScope&) = delete;
  // Writes the end line with the result set last; 0xE100FFFF when none was set (an exception
  // left the scope).
  ~CqemLogScope();

  // Keeps rv for the end line and returns it: `return scope.Return(rv);`.
  DWORD Return(DWORD rv) noexcept {
    m_dwResult = rv;
    return rv;
  }

 private:
  CqemLog& m_log;
  CqemString m_name;
  DWORD m_dwResult = QEM_E_EXCEPTION;
};
