// LockWorkStation: locks the user's session by running the session's lock command.
#pragma once

#include "platform/os/export.h"
#include "platform/os/types.h"

// Runs the lock command and waits for it: the environment variable QEM_LOCK_COMMAND when set
// (a command line, split by platform::SplitCommandLine, never through a shell), else
// "loginctl lock-session". TRUE when the command ran and exited with 0; otherwise FALSE with
// the spawn's error, or ERROR_GEN_FAILURE for a non-zero exit. Also reachable as
// GetProcAddress(LoadLibraryA("user32.dll"), "LockWorkStation").
QEM_PLATFORM_API BOOL LockWorkStation() noexcept;
