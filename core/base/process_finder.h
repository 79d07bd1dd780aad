// CqemProcessFinder: whether a program of the suite runs, by its Windows program file name, and
// the starter's supervision of the suite's processes.
//
// Names go through platform::ProgramFile ("qemSEMx.exe" -> "qemSEMx") and are compared without
// regard to case, as Windows compares file names. Each look-up reads the running processes anew.
#pragma once

#include <string>
#include <vector>

#include "core/base/byte_string.h"
#include "platform/os/types.h"

class CqemProcessFinder final {
 public:
  // The account kind that joins the account name and the computer name ("name@COMPUTER").
  static constexpr int kAccountWithDomain = 12;

  // 1 and the id of a running process whose program is programFile, of any user; else 0
  // (processId untouched).
  DWORD Find(const char* programFile, DWORD& processId) const;
  // As Find, among the calling user's processes of this session only (the same runtime folder):
  // a program of that name started by another user or in another session is no peer of ours.
  DWORD FindInSession(const char* programFile, DWORD& processId) const;
  // As Find, among the processes whose account text (kind 12) equals account exactly and, when
  // folder is not empty, whose program file lies in that folder (canonical paths compared): a
  // program of the same name from another installation is no leftover of this one. A process
  // of the id exceptId (the caller's own, say) is passed over.
  DWORD FindForAccount(const char* programFile, const char* account, DWORD& processId,
                       const std::string& folder = {}, DWORD exceptId = 0) const;
  // One look at the running processes: the ids and program names (as ProgramFile spells them,
  // lower-cased) of the processes FindForAccount would accept for any name, in one scan.
  struct Match {
    DWORD processId;
    std::string program;
    std::string path;  // the program file's real path
  };
  std::vector<Match> ListForAccount(const char* account, const std::string& folder = {},
                                    DWORD exceptId = 0) const;
  // Asks the process to end (SIGTERM) and kills it after graceMs; with graceMs 0 it is killed
  // at once (exit code 1), as TerminateProcess does. 1 once it has ended, 0 when it may not be
  // signalled or survives.
  DWORD Terminate(DWORD processId, DWORD graceMs = 2000) const;
  // The account of the process's user: its login name, with kind 12 followed by "@" and the
  // computer's name when that is not empty. 1, or 0 (text emptied) for a process that cannot be
  // read.
  DWORD GetAccountText(DWORD processId, int kind, CqemString& text) const;
  // The calling process's own account text (kind 12).
  static CqemString OwnAccountText();
  // Ends the suite's processes named in programFiles, the caller's own program last: each name
  // is looked up and ended until none runs, at most 9999 times a name. Only processes of the
  // caller's account whose program lies in folder (when not empty) are ended, whatever the flag
  // (a negative flag asked for the caller's account only; any account is never ours to end).
  void EndSuiteProcesses(LONG flag, const std::vector<std::string>& programFiles,
                         const std::string& folder = {}) const;
};
