// The debug log: time-stamped lines with the source position, off unless a component enables it.
#pragma once

#include "core/base/byte_string.h"

class CqemLog;

// Formats ": (YYYY-MM-DD,hh:mm:ss) source(line): message\r\n" with the current local time (a
// null source gives an empty name) into out and hands the line to the debug log output: while
// enabled with a file name, to the kernel's log object and, with the file flag, appended to
// the file. The Allocate result for out.
DWORD CqemDebugLog(CqemString& out, const char* source, int line, const char* message);

// While enabled: writes "Closed: (YYYY-MM-DD,hh:mm:ss)\r\n\r\n" and turns the debug log off.
void CqemDebugLogClose();

// Turns the debug log on (the library itself never does): fileName must not be empty;
// toFile also appends each line to it; kernelLog (may be null, not owned, must stay alive
// until the log is closed) receives every line.
void CqemDebugLogEnable(const char* fileName, bool toFile, CqemLog* kernelLog);
