// Module binders as 32-bit numbers: the host interfaces and the certificate module that a host
// hands to its modules travel as handle-table tokens, never as addresses.
//
// The owner of a binder holds a CqemModuleToken beside it for as long as the binder may be
// reached; a module maps the number it was given back with CqemFindModule. A token that was
// never handed out, or whose owner released it, finds nothing.
#pragma once

#include "platform/os/types.h"

class CqemModule;

class CqemModuleToken {
 public:
  // Inserts the binder (not owned; it must outlive this object). Throws std::bad_alloc only.
  explicit CqemModuleToken(CqemModule& module);
  // Erases the token: later look-ups of the number find nothing.
  ~CqemModuleToken();
  CqemModuleToken(const CqemModuleToken&) = delete;
  CqemModuleToken& operator=(const CqemModuleToken&) = delete;

  // The number handed to modules (non-zero).
  DWORD Get() const noexcept { return m_dwToken; }

 private:
  DWORD m_dwToken;
};

// The binder behind a number handed out by a CqemModuleToken; null for 0, an unknown or a
// released token and for tokens of other kinds. Callers test m_bLoaded before calling.
CqemModule* CqemFindModule(DWORD token) noexcept;
