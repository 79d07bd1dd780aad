// CqemUpdToolApp: qemUpdTool's start, one update run from the settings to the installer, and
// the exit code.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "tools/update/update_ids.h"
#include "tools/update/update_query.h"
#include "core/base/byte_string.h"

class CqemUpdWorker;

// The windows of a run; the program shows Qt dialogs, a silent run without an information text
// shows none.
class CqemUpdWindows {
 public:
  virtual ~CqemUpdWindows() = default;
  // Runs the worker's steps and shows their progress until they end (or, interactively, until
  // the user closes the dialog, which stops the worker and waits for it). True when the steps
  // succeeded.
  virtual bool RunProgress(CqemUpdWorker& worker, bool english) = 0;
  virtual void ShowInformation(const std::string& caption, const std::string& text) = 0;
  virtual void ShowMessage(const std::string& text) = 0;
};

class CqemUpdToolApp final {
 public:
  // The program: "-silent" (the whole argument, any case) runs once without the main dialog;
  // anything else opens it (through runMainDialog, which calls RunUpdate). The exit code.
  int Run(int argc, char** argv, CqemUpdWindows& windows,
          const std::function<void(CqemUpdToolApp&)>& runMainDialog);

  // One update run; true when it ended in a way that closes the main dialog (installer started,
  // or information shown).
  bool RunUpdate(bool silent, CqemUpdWindows& windows);

  // The exit code: the last run's, or kExitInstallerStarted when no run set one.
  int ExitCode() const {
    return m_exitCode == update::kExitUnset ? update::kExitInstallerStarted : m_exitCode;
  }
  // "Varentek Quillbox" for an installed version 2.x, else "Varentek".
  std::string ProductName() const;

  int m_exitCode = update::kExitUnset;
  bool m_useEnglish = true;
  CqemString m_programFolder;  // with its trailing '/'
  CqemString m_installedVersion;
  CqemUpdSettings m_settings;

 private:
  bool StartInstaller(CqemUpdWorker& worker, bool silent);
};

// stem + "-" + n as three or more lower-case hex digits + extension, for the first n from 1 on
// whose name is free: nothing there, not even a link (a dangling one counts as taken).
std::string CqemUpdMakeFreeFileName(const std::string& stem, const std::string& extension);
// Starts the program with the arguments (argv, never a shell or xdg-open) without waiting.
bool CqemUpdStartProgram(const std::string& program, const std::vector<std::string>& arguments);
