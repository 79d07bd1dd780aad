// Processes with Windows' calls: start (never through a shell), wait, exit codes, termination,
// enumeration by program name.
//
// A process handle is a waitable object (platform/os/sync.h), signalled when the process ends.
// Children are watched through pidfds by one thread of the process, which also reaps them, so no
// child is left a zombie whether or not its handles are still open.
//
// Exit codes are 32 bits wide on Windows and 8 on Linux. A child started here finds a pipe named
// in its environment (QEM_EXIT_FD); ExitProcess writes the whole code there before the process
// ends, and the parent's GetExitCodeProcess answers it. A child that ends otherwise reports its
// 8-bit status; one killed by a signal reports 128 + the signal number, unless TerminateProcess
// killed it, which reports the code given there.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/os/export.h"
#include "platform/os/thread.h"
#include "platform/os/types.h"
#include "platform/os/win_errors.h"

#define DEBUG_PROCESS 0x00000001u
#define DEBUG_ONLY_THIS_PROCESS 0x00000002u
#define DETACHED_PROCESS 0x00000008u
#define CREATE_NEW_CONSOLE 0x00000010u
#define NORMAL_PRIORITY_CLASS 0x00000020u
#define IDLE_PRIORITY_CLASS 0x00000040u
#define HIGH_PRIORITY_CLASS 0x00000080u
#define CREATE_NEW_PROCESS_GROUP 0x00000200u
#define CREATE_UNICODE_ENVIRONMENT 0x00000400u
#define CREATE_DEFAULT_ERROR_MODE 0x04000000u
#define CREATE_NO_WINDOW 0x08000000u

#define STARTF_USESHOWWINDOW 0x00000001u
#define STARTF_USESTDHANDLES 0x00000100u

#define PROCESS_TERMINATE 0x0001u
#define PROCESS_VM_READ 0x0010u
#define PROCESS_QUERY_INFORMATION 0x0400u
#define PROCESS_QUERY_LIMITED_INFORMATION 0x1000u
#define PROCESS_ALL_ACCESS 0x001FFFFFu

#define TH32CS_SNAPHEAPLIST 0x00000001u
#define TH32CS_SNAPPROCESS 0x00000002u
#define TH32CS_SNAPTHREAD 0x00000004u
#define TH32CS_SNAPMODULE 0x00000008u

#ifndef ERROR_BAD_LENGTH
#define ERROR_BAD_LENGTH 24L
#endif

struct STARTUPINFOA {
  DWORD cb;
  LPSTR lpReserved;
  LPSTR lpDesktop;
  LPSTR lpTitle;
  DWORD dwX;
  DWORD dwY;
  DWORD dwXSize;
  DWORD dwYSize;
  DWORD dwXCountChars;
  DWORD dwYCountChars;
  DWORD dwFillAttribute;
  DWORD dwFlags;
  WORD wShowWindow;
  WORD cbReserved2;
  LPBYTE lpReserved2;
  HANDLE hStdInput;
  HANDLE hStdOutput;
  HANDLE hStdError;
};
using LPSTARTUPINFOA = STARTUPINFOA*;
using STARTUPINFO = STARTUPINFOA;
using LPSTARTUPINFO = STARTUPINFOA*;

struct PROCESS_INFORMATION {
  HANDLE hProcess;
  HANDLE hThread;
  DWORD dwProcessId;
  DWORD dwThreadId;
};
using LPPROCESS_INFORMATION = PROCESS_INFORMATION*;

// One process of a snapshot. szExeFile is our program's file name, without folder and without
// ".exe" ("qemSEMx"): compare it with platform::ProgramFile() of a Windows name, or use
// platform::FindProcesses.
struct PROCESSENTRY32 {
  DWORD dwSize;
  DWORD cntUsage;
  DWORD th32ProcessID;
  ULONG_PTR th32DefaultHeapID;
  DWORD th32ModuleID;
  DWORD cntThreads;
  DWORD th32ParentProcessID;
  LONG pcPriClassBase;
  DWORD dwFlags;
  CHAR szExeFile[MAX_PATH];
};
using LPPROCESSENTRY32 = PROCESSENTRY32*;

namespace platform {

// Windows' rules for splitting a command line (those of CommandLineToArgvW). The first argument,
// the program, ends at the first space or tab, or when it begins with '"', at the next '"', and
// backslashes mean nothing in it. In the rest, spaces and tabs outside quotes separate arguments;
// '"' opens and closes quoting; 2n backslashes before a '"' give n backslashes and the '"' quotes,
// 2n+1 give n and a literal '"'; other backslashes are literal; "" inside quotes gives a literal
// '"' and ends the quoting. An empty line gives no arguments.
QEM_PLATFORM_API std::vector<std::string> SplitCommandLine(std::string_view commandLine);

struct SpawnOptions {
  std::string currentDirectory;          // empty: the caller's
  bool replaceEnvironment = false;       // true: `environment` is the child's whole environment
  std::vector<std::string> environment;  // "NAME=value" entries
  bool inheritHandles = false;           // inheritable handles reach the child at their values
  HANDLE standardInput = nullptr;        // descriptor handles for 0, 1, 2; null keeps the caller's
  HANDLE standardOutput = nullptr;
  HANDLE standardError = nullptr;
  // Files the child opens as its 0, 1 and 2 in place of the caller's (a handle above wins):
  // the input read-only, the output emptied first, the error appended to (output and error
  // made 0600 when missing). A file that cannot be opened fails the start.
  std::string standardInputFile, standardOutputFile, standardErrorFile;
  // The child keeps no descriptor of the caller's beyond 0, 1 and 2 (and those inheritHandles
  // passes): a server started for a client holds none of the client's pipes.
  bool closeOtherDescriptors = false;
};

// Starts argv[0] with argv as its arguments. A name with a '/' (or '\') is a path (relative to the
// caller's folder, not currentDirectory); a bare name goes through ProgramFile() ("qemSEMx.exe"
// -> "qemSEMx") and is looked up in the running program's folder, then on PATH. The current
// folder is not searched, unlike Windows: a file dropped into a document folder never runs.
// Answers the process handle (close it with CloseHandle) and the pid, or null with
// ERROR_FILE_NOT_FOUND, ERROR_ACCESS_DENIED, ERROR_BAD_EXE_FORMAT, ERROR_DIRECTORY (bad
// currentDirectory), ERROR_INVALID_PARAMETER (empty argv).
QEM_PLATFORM_API HANDLE SpawnProcess(const std::vector<std::string>& argv,
                                     const SpawnOptions& options,
                                     DWORD* processId = nullptr) noexcept;

// The processes alive now whose program is programName (a Windows name such as "qemSEMx.exe" or
// ours, mapped through ProgramFile(); compared without regard to ASCII case, as Windows does),
// optionally only those of the calling user.
QEM_PLATFORM_API std::vector<DWORD> FindProcesses(std::string_view programName,
                                                  bool currentUserOnly);
// As FindProcesses for the calling user, among the processes of the caller's session only: those
// whose XDG_RUNTIME_DIR (the folder of the session's windows and named objects) is the caller's.
QEM_PLATFORM_API std::vector<DWORD> FindSessionProcesses(std::string_view programName);

// A running process with the path of its executable, for callers that must know which program
// file runs (not only its name). Processes whose executable cannot be read (other users', when
// not root; kernel threads) are not listed.
struct ProcessImage {
  DWORD processId;
  unsigned uid;
  std::string path;
};
QEM_PLATFORM_API std::vector<ProcessImage> ListProcessImages();

// True when no process of that id runs any more (a zombie counts as ended).
QEM_PLATFORM_API bool ProcessHasEnded(DWORD processId);

// Asks the process to end (SIGTERM) and kills it (SIGKILL) when it still runs after graceMs.
// True once it has ended; false when it may not be signalled (another user's, when not root)
// or survives the kill for another second.
QEM_PLATFORM_API bool EndProcess(DWORD processId, DWORD graceMs) noexcept;

}  // namespace platform

// Starts a program. lpCommandLine is split by SplitCommandLine into the child's argv and never
// passes through a shell. With lpApplicationName null, argv[0] names the program (found as
// SpawnProcess finds it); else lpApplicationName is the program's path (relative to the caller's
// folder) and a null lpCommandLine gives argv = { lpApplicationName }. bInheritHandles hands every
// inheritable handle on at its value. Creation flags are accepted (CREATE_NO_WINDOW,
// DETACHED_PROCESS, CREATE_NEW_CONSOLE, priority classes change nothing here), except
// CREATE_SUSPENDED and the debug flags (ERROR_NOT_SUPPORTED). lpEnvironment is a block of
// "NAME=value\0" entries ending in an extra '\0' (UTF-16 with CREATE_UNICODE_ENVIRONMENT);
// null inherits the caller's. lpStartupInfo may be null; of it only STARTF_USESTDHANDLES counts
// (hStdInput/hStdOutput/hStdError: file or pipe handles). lpProcessInformation receives a process
// handle, a handle of the primary thread (signalled with the process), the pid and, as the
// primary thread's id, the pid again. Errors: those of SpawnProcess; ERROR_INVALID_PARAMETER when
// there is no program or no lpProcessInformation.
QEM_PLATFORM_API BOOL CreateProcessA(LPCSTR lpApplicationName, LPSTR lpCommandLine,
                                     LPSECURITY_ATTRIBUTES lpProcessAttributes,
                                     LPSECURITY_ATTRIBUTES lpThreadAttributes, BOOL bInheritHandles,
                                     DWORD dwCreationFlags, LPVOID lpEnvironment,
                                     LPCSTR lpCurrentDirectory, LPSTARTUPINFOA lpStartupInfo,
                                     LPPROCESS_INFORMATION lpProcessInformation) noexcept;

// Ends the process: writes the whole code to the parent's exit pipe when it has one, flushes the
// C streams and leaves with _exit (no static destructors run while other threads still work).
[[noreturn]] QEM_PLATFORM_API void ExitProcess(UINT uExitCode) noexcept;

// STILL_ACTIVE (259) while the process runs, then its exit code (see above). A process not
// started by this one reports 0 once it ended: its code is its parent's to know.
// Errors: ERROR_INVALID_HANDLE, ERROR_INVALID_PARAMETER for a null lpExitCode.
QEM_PLATFORM_API BOOL GetExitCodeProcess(HANDLE hProcess, LPDWORD lpExitCode) noexcept;
// The process's id; 0 with ERROR_INVALID_HANDLE for a handle that names no process.
QEM_PLATFORM_API DWORD GetProcessId(HANDLE Process) noexcept;

// Kills the process (SIGKILL); its exit code becomes uExitCode. The pseudo handle of
// GetCurrentProcess ends the calling process. Errors: ERROR_INVALID_HANDLE; ERROR_ACCESS_DENIED
// when the process has ended already or belongs to another user.
QEM_PLATFORM_API BOOL TerminateProcess(HANDLE hProcess, UINT uExitCode) noexcept;

// A handle to a running process by pid (the same object as CreateProcessA's when it is our
// child). Access rights are accepted and not checked; the system's own checks still apply to
// TerminateProcess. Errors: ERROR_INVALID_PARAMETER for pid 0 or a pid that names no process.
QEM_PLATFORM_API HANDLE OpenProcess(DWORD dwDesiredAccess, BOOL bInheritHandle,
                                    DWORD dwProcessId) noexcept;

// The pseudo handle (HANDLE)-1 of the calling process, understood by GetExitCodeProcess,
// TerminateProcess and GetModuleBaseNameA; CloseHandle on it does nothing harmful (it fails).
QEM_PLATFORM_API HANDLE GetCurrentProcess() noexcept;

// A snapshot of the processes (TH32CS_SNAPPROCESS; other kinds are not offered and give
// ERROR_NOT_SUPPORTED). INVALID_HANDLE_VALUE on failure. Walk it with Process32First/Next;
// they fail with ERROR_BAD_LENGTH for a dwSize below sizeof(PROCESSENTRY32) and with
// ERROR_NO_MORE_FILES past the last entry.
QEM_PLATFORM_API HANDLE CreateToolhelp32Snapshot(DWORD dwFlags, DWORD th32ProcessID) noexcept;
QEM_PLATFORM_API BOOL Process32First(HANDLE hSnapshot, LPPROCESSENTRY32 lppe) noexcept;
QEM_PLATFORM_API BOOL Process32Next(HANDLE hSnapshot, LPPROCESSENTRY32 lppe) noexcept;

// The pids of all processes; *lpcbNeeded receives the bytes written (all of them when it is
// less than cb).
QEM_PLATFORM_API BOOL EnumProcesses(DWORD* lpidProcess, DWORD cb, LPDWORD lpcbNeeded) noexcept;

// The program name of a process (as szExeFile); hModule must be null. Answers the length copied,
// cut to nSize - 1 characters; 0 with ERROR_INVALID_HANDLE or ERROR_ACCESS_DENIED.
QEM_PLATFORM_API DWORD GetModuleBaseNameA(HANDLE hProcess, HMODULE hModule, LPSTR lpBaseName,
                                          DWORD nSize) noexcept;
