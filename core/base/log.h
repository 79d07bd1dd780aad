// CqemLog: the log object through which the libraries write their begin and end lines.
//
// Lines are written exactly as built (no time stamp, no prefix) and appended to the object's
// log file; without a file name they reach nowhere, which is the default. Safe to share
// between threads.
#pragma once

#include "core/base/byte_string.h"

class CqemLog {
 public:
  CqemLog() = default;
  CqemLog(const CqemLog&) = delete;
  CqemLog& operator=(const CqemLog&) = delete;
  ~CqemLog() = default;

  // The file lines are appended to (created when missing); null or empty: none.
  void SetFileName(const char* fileName);

  // The message as it is (no line end).
  DWORD Write(const char* message);
  // The message and CR LF.
  DWORD WriteLine(const char* message);
  // The message followed by the value as CqemString::SetNumber writes it (radix, width).
  DWORD WriteNumber(const char* message, LONG value, int radix, int width);
  DWORD WriteNumberLine(const char* message, LONG value, int radix, int width);
  // Each returns 0xE100FFFF when the line cannot be built, 0x21000001 when it reached the
  // file, 0 when there is none (or it cannot be written).

  // The last line built, and whether it ended with CR LF.
  CqemString GetLastLine() const;
  bool GetLineEnd() const;

 private:
  DWORD Emit(CqemString& line, bool lineEnd);

  CqemString m_fileName;
  CqemString m_lastLine;
  BYTE m_bLineEnd = 0;
};
