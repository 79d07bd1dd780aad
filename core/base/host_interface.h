// CqemHostInterface: the kernel's host interface as the library calls it (data items per token).
//
// The kernel owns the object and keeps it for its whole life; callers hold a plain pointer.
// Values travel as text (the kernel carries them as BSTR VARIANTs).
#pragma once

#include "core/base/byte_string.h"

class CqemHostInterface {
 public:
  virtual ~CqemHostInterface() = default;

  // A call is made only while the host is connected.
  virtual bool IsConnected() const = 0;
  // Sets a data item of the token's job; the result of the call (for a command APDU the card's
  // status word, negative on failure).
  virtual LONG SetData(DWORD dataItem, DWORD tokenHandle, const CqemString& value, DWORD flags) = 0;
  // Reads a data item of the token's job into value; the result of the call.
  virtual LONG GetData(DWORD dataItem, DWORD tokenHandle, CqemString& value, DWORD flags) = 0;
};
