// Abstract byte stream that the stream cursor reads DER from.
#pragma once

#include "platform/os/types.h"

class CqemString;

// A stream of bytes: a file (CqemA1FileInput) or bytes in memory (CqemA1InputString). The
// stream cursor CqemA1Cursor uses GetSize, Seek and Read. Results are the library's codes
// (0x21000001 success).
class CqemA1Input {
 public:
  CqemA1Input() = default;
  CqemA1Input(const CqemA1Input&) = delete;
  CqemA1Input& operator=(const CqemA1Input&) = delete;
  virtual ~CqemA1Input();

  // Number of bytes in the stream.
  virtual DWORD GetSize() = 0;
  // Moves the read position by offset from origin 0 (start), 1 (current) or 2 (end).
  virtual DWORD Seek(LONG offset, DWORD origin) = 0;
  // The read position (not stored when the pointer is null).
  virtual DWORD Tell(DWORD* position) = 0;
  // Reads up to count bytes (clipped to the stream size) into out; out's length becomes the
  // number read, 0 after a failed read. Returns the Read result, or 0xE100FFFA when out cannot
  // be sized.
  virtual DWORD ReadIntoString(CqemString& out, DWORD count, DWORD* read);
  // Reads up to count bytes; the count read is stored when the pointer is not null.
  virtual DWORD Read(void* buffer, DWORD count, DWORD* read) = 0;
  // 1 while a source is open and the position lies below the size.
  virtual BOOL HasMore() = 0;
  // The stream's file name; an empty string for kinds without one.
  virtual const CqemString& GetName();
};
