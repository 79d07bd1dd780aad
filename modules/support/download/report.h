// ReportToCallback: messages of the download routines to an owner's message function.
#pragma once

#include <cstdarg>

// Receives a level (kReportError, kReportWarning, kReportProgress), a printf format and its
// arguments. Owners keep one in a field and hand the field's address to the routines.
using CqemMessageFunction = void (*)(int level, const char* format, va_list args);

inline constexpr int kReportError = 512;
inline constexpr int kReportWarning = 768;
inline constexpr int kReportProgress = 1024;

// Calls the function the field holds with the level, the format and the arguments; nothing
// when the holder or the field is null.
void ReportToCallback(CqemMessageFunction* holder, int level, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
