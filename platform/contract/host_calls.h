// The flag of a module's call to the kernel through a host interface, the host interfaces and
// name of a module's first job, and the kernel's reader event codes (header-only, below every
// layer).
#pragma once

#include "platform/os/types.h"

// A module through a host interface, or a job object's road.
inline constexpr LONG kQemHostCallFlag = 0x40000000;
// What a module takes in its first job and answers: the host interfaces the kernel hands out
// (binders a module calls back through) and the module's name and information.
inline constexpr DWORD QEMJOB_NP_MODULE_NAME = 0xC0000002u;
inline constexpr DWORD QEMJOB_NP_MODULE_INFO = 0xC0000003u;
inline constexpr DWORD QEMJOB_NP_HOST_INTERFACE = 0xF0010001u;
inline constexpr DWORD QEMJOB_NP_HOST_TOKENINTERFACE = 0xF0010002u;
inline constexpr DWORD QEMJOB_NP_HOST_RESERVEDINTERFACE = 0xF0010003u;
inline constexpr DWORD QEMJOB_NP_HOST_CARDINTERFACE = 0xF0010004u;
// Reader n reports with code kQemReaderEventFirst + n.
inline constexpr DWORD kQemReaderEventFirst = 0x8000u;
inline constexpr DWORD kQemReaderEventLast = 0x8020u;
