// ShellExecute: documents and addresses open with the desktop's handler (xdg-open), programs start
// directly; neither goes through a shell.
#pragma once

#include <string>

#include "platform/os/export.h"
#include "platform/os/types.h"

#ifndef SW_HIDE
#define SW_HIDE 0
#define SW_SHOWNORMAL 1
#define SW_NORMAL 1
#define SW_SHOWMINIMIZED 2
#define SW_SHOWMAXIMIZED 3
#define SW_MAXIMIZE 3
#define SW_SHOW 5
#define SW_MINIMIZE 6
#define SW_SHOWDEFAULT 10
#endif

#define SE_ERR_FNF 2
#define SE_ERR_PNF 3
#define SE_ERR_ACCESSDENIED 5
#define SE_ERR_OOM 8
#define SE_ERR_NOASSOC 31

// lpOperation null, "open" or "explore" (any case); others answer SE_ERR_NOASSOC. lpFile is:
// - a program: a name ending in ".exe" (mapped through platform::ProgramFile) or an executable
//   file without an extension; it starts with lpParameters split by Windows' command-line rules
//   (platform::SplitCommandLine) and lpDirectory as its folder. A bare name is looked up as
//   CreateProcessA does. A document that merely has its execute bit set (as on FAT media) opens
//   as a document, never runs;
// - an address with a scheme ("https://...", "mailto:..."), passed to xdg-open as it is;
// - any other file or folder, which must exist (relative names from lpDirectory, else the current
//   folder) and is passed to xdg-open by its absolute path. lpParameters are not used then.
// hwnd and nShowCmd change nothing. Answers a value above 32 once the program or xdg-open started
// (not waiting for either); else SE_ERR_FNF, SE_ERR_PNF, SE_ERR_ACCESSDENIED, SE_ERR_OOM, or
// SE_ERR_NOASSOC when no xdg-open is installed. The last error is set to the same code.
QEM_PLATFORM_API HINSTANCE ShellExecuteA(HWND hwnd, LPCSTR lpOperation, LPCSTR lpFile,
                                         LPCSTR lpParameters, LPCSTR lpDirectory,
                                         INT nShowCmd) noexcept;

namespace platform {

// Opens a document (an absolute path) or an address with the desktop's handler, as ShellExecuteA
// does, and waits up to waitMs for xdg-open, so that a caller can say when nothing opened: 0 when
// it ended with 0 or still runs then (a handler kept in the foreground); else xdg-open's exit code
// (xdg-open(1): 1 a bad command line, 2 no such file, 3 no program found to open it, 4 the
// program failed); -1 when xdg-open could not be started (not installed: the last error is
// ERROR_FILE_NOT_FOUND).
QEM_PLATFORM_API int OpenWithDesktopHandler(const std::string& target, DWORD waitMs) noexcept;

}  // namespace platform
