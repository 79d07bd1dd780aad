// CqemRunToolCommands: runs the configured tool commands on a downloaded file.
#pragma once

#include "core/base/byte_string.h"
#include "modules/support/download/report.h"

// commands is a list split at ';' (blanks after it skipped); each command is a program
// (optionally in double quotes) and its arguments, split as Windows splits a command line. In
// each argument "%p" becomes the file's folder (without the final separator), "%f" its name and
// "%b" its name without extension. Each program is started directly, never through a shell
// (an argument stays one argument whatever the file name holds), and waited for. A program
// that cannot be started is reported at level 512 as "Execution failed: '<program> <arguments>'".
void CqemRunToolCommands(CqemMessageFunction* holder, const CqemString& commands,
                         const CqemString& filePath);
