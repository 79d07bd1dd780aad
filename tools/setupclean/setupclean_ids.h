// Numbers the clean-up tool names: exit codes, flag bits, waits and limits.
#pragma once

#include "platform/contract/result_codes.h"
#include "platform/os/types.h"

namespace setupclean {

// Exit codes.
inline constexpr int kExitDone =
    0;  // after the dialog and after the switch steps, whatever they did
inline constexpr int kExitRefused = 1;  // neither root nor "-admin": nothing ran

// CqemKillSuiteProcesses: bit 31 keeps to the caller's own processes.
inline constexpr DWORD kKillCurrentUserOnly = 0x80000000u;

// Started programs are polled at this interval and killed when they run past the limit.
inline constexpr DWORD kPollIntervalMs = 200;
inline constexpr DWORD kRunLimitMs = 60000;
// A process asked to end (SIGTERM) is killed (SIGKILL) when it still runs after this.
inline constexpr DWORD kTerminateGraceMs = 3000;

// Attempts per program name when ending processes, and for the print file handler.
inline constexpr int kMaxKillAttempts = 9999;
inline constexpr int kMaxFileHandlerAttempts = 99;

// The file every installation of the signature components carries; a folder that is not the
// generation's own folder below the program files is removed only when it holds this.
inline constexpr const char* kInstallationMarker = "Data/qemOID.ini";

// The suite's success code, which the printer removal answers in every case.

}  // namespace setupclean
