// CqemA1Input: the abstract byte stream that the DER stream cursor reads.
//
// Kinds: a string in memory (a1_input_string.h) and a file. Offsets are 32-bit; origins of
// Seek are 0 begin, 1 current, 2 end.
#pragma once

#include "core/base/byte_string.h"

class CqemA1Input {
 public:
  CqemA1Input() = default;
  CqemA1Input(const CqemA1Input&) = delete;
  CqemA1Input& operator=(const CqemA1Input&) = delete;
  virtual ~CqemA1Input();

  virtual DWORD GetSize() = 0;
  // 0x21000001, or an error code (the position then depends on the kind).
  virtual DWORD Seek(LONG offset, int origin) = 0;
  // The current position through the optional pointer.
  virtual DWORD Tell(DWORD* position) = 0;
  // Reads up to count bytes (clipped to the stream's size) into out; out's length becomes the
  // number read, 0 after a failed read. The read result.
  virtual DWORD ReadIntoString(CqemString& out, DWORD count, DWORD* read);
  // Copies up to length bytes; the count through the optional pointer.
  virtual DWORD Read(void* buffer, DWORD length, DWORD* read) = 0;
  // 1 while the stream has a source and its position lies below the size, else 0.
  virtual int HasMore() = 0;
  // The name of the stream's source (a file name), or an empty string.
  virtual const CqemString& GetName() const = 0;
};
