// The service control calls the suite makes, on a service table of its own.
//
// Linux has no service control manager the suite may drive, so the table knows one service:
// "SCardSvr" (the smart-card service) is pcscd. It runs while the PC/SC socket the client
// library would use (PCSCLITE_CSOCK_NAME, else /run/pcscd/pcscd.comm) accepts a connection,
// and is stopped otherwise. Starting it never launches a daemon: StartServiceA connects once
// more, which wakes a socket-activated pcscd, and fails when nothing answers. Other names are
// ERROR_SERVICE_DOES_NOT_EXIST. Handles are tokens of the process's handle table.
#pragma once

#include "platform/os/export.h"
#include "platform/os/types.h"

using SC_HANDLE = void*;

struct SERVICE_STATUS {
  DWORD dwServiceType;
  DWORD dwCurrentState;
  DWORD dwControlsAccepted;
  DWORD dwWin32ExitCode;
  DWORD dwServiceSpecificExitCode;
  DWORD dwCheckPoint;
  DWORD dwWaitHint;
};
using LPSERVICE_STATUS = SERVICE_STATUS*;

inline constexpr DWORD SC_MANAGER_CONNECT = 0x0001;
inline constexpr DWORD SERVICE_QUERY_STATUS = 0x0004;
inline constexpr DWORD SERVICE_START = 0x0010;
inline constexpr DWORD SERVICE_WIN32_OWN_PROCESS = 0x0010;

inline constexpr DWORD SERVICE_STOPPED = 1;
inline constexpr DWORD SERVICE_START_PENDING = 2;
inline constexpr DWORD SERVICE_STOP_PENDING = 3;
inline constexpr DWORD SERVICE_RUNNING = 4;
inline constexpr DWORD SERVICE_CONTINUE_PENDING = 5;
inline constexpr DWORD SERVICE_PAUSE_PENDING = 6;
inline constexpr DWORD SERVICE_PAUSED = 7;

inline constexpr DWORD ERROR_SERVICE_REQUEST_TIMEOUT = 1053;
inline constexpr DWORD ERROR_SERVICE_ALREADY_RUNNING = 1056;
inline constexpr DWORD ERROR_INVALID_SERVICE_CONTROL = 1052;
inline constexpr DWORD ERROR_SERVICE_DOES_NOT_EXIST = 1060;

// The local manager only: a machine name or database other than null answers null with
// ERROR_INVALID_PARAMETER.
QEM_PLATFORM_API SC_HANDLE OpenSCManagerA(LPCSTR lpMachineName, LPCSTR lpDatabaseName,
                                          DWORD dwDesiredAccess) noexcept;
// Service names compare without regard to case, as Windows does.
QEM_PLATFORM_API SC_HANDLE OpenServiceA(SC_HANDLE hSCManager, LPCSTR lpServiceName,
                                        DWORD dwDesiredAccess) noexcept;
// FALSE with ERROR_INVALID_HANDLE for a handle that is no open service; ERROR_ACCESS_DENIED
// without SERVICE_QUERY_STATUS.
QEM_PLATFORM_API BOOL QueryServiceStatus(SC_HANDLE hService,
                                         LPSERVICE_STATUS lpServiceStatus) noexcept;
// TRUE when the service answers after one more connection; FALSE with
// ERROR_SERVICE_ALREADY_RUNNING when it ran already, ERROR_SERVICE_REQUEST_TIMEOUT when it
// does not answer, ERROR_ACCESS_DENIED without SERVICE_START.
QEM_PLATFORM_API BOOL StartServiceA(SC_HANDLE hService, DWORD dwNumServiceArgs,
                                    LPCSTR* lpServiceArgVectors) noexcept;
QEM_PLATFORM_API BOOL CloseServiceHandle(SC_HANDLE hSCObject) noexcept;
