// CqemProcessFinder: whether a program of the suite runs, by its Windows program file name.
//
// Names go through platform::ProgramFile ("qemSEMx.exe" -> "qemSEMx") and are compared without
// regard to case, as Windows compares file names. Each look-up reads the running processes anew.
#pragma once

#include "platform/os/types.h"

class CqemProcessFinder final {
 public:
  // 1 and the id of a running process whose program is programFile, of any user; else 0
  // (processId untouched).
  DWORD Find(const char* programFile, DWORD& processId) const;
  // As Find, among the calling user's processes of this session only (the same runtime folder):
  // a program of that name started by another user or in another session is no peer of ours.
  DWORD FindInSession(const char* programFile, DWORD& processId) const;
};
