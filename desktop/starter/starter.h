// CqemStarter: qemSEMr's run from its command line to its exit code.
//
// The start decides between the two generations from the installation keys, the files beside
// the starter, its command line ("-a", "-setup", "-splash", found as plain text) and options 1
// and 4; it ends the leftovers of an earlier run, creates the tray and host objects (COM then
// starts qemTray and qemSEMx), runs the print file handler and the wait timer in its message
// loop, and after the loop ends the leftovers again.
//
// Leftovers and older starters are looked for among the processes of this account whose program
// lies in the starter's own folder: a program of the same name from another installation or of
// another user is never ended. Leftovers get SIGTERM and, after a grace time, SIGKILL.
#pragma once

#include <string>
#include <vector>

#include "core/base/process_finder.h"
#include "platform/os/types.h"

class CqemStarter final {
 public:
  // The whole run: the exit code (0 after a normal run and after a failed window creation, the
  // binder's result when the starter module cannot be loaded).
  DWORD Run(const std::string& commandLine);

  // Ends, up to 9999 times a name, the suite's leftovers of this account and installation.
  void KillLeftovers() const;

 private:
  bool StartsGeneration2Prepared(bool hostBeside, bool hasA);
  void ResetUserSettingsAfterInstallation() const;
  void WriteInternetZone() const;
  bool HostAndTrayRun() const;
  bool BootLoaderRuns() const;
  void EndOtherStarters() const;
  // Whether the start-up list holds a process of the program, in the starter's folder only
  // when ownFolderOnly.
  std::vector<DWORD> StartupProcesses(const char* program, bool ownFolderOnly) const;
  void CreateServers() const;

  std::string m_ownFolder;
  std::string m_canonicalFolder;  // m_ownFolder as the process list spells folders
  std::string m_account;
  // The start-up process list of this account (the starter itself left out): the look-ups
  // before the message loop walk this one list.
  std::vector<CqemProcessFinder::Match> m_startup;
};
