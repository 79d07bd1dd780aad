// What the main frame asks of the application that made it (the application implements it, so
// the user-interface code stays below the application).
#pragma once

#include <string>
#include <vector>

#include "platform/os/types.h"

class CqemFrameHost {
 public:
  // Switches of the start.
  virtual bool IsVerifyOnly() const = 0;     // V: no bars, no views
  virtual bool IsExitCodeMode() const = 0;   // X: confirm bar instead of the extension
  virtual bool IsFileGiven() const = 0;
  // The folder of the program, ending in '/'.
  virtual std::string InstallFolder() const = 0;
  // Text number id of the resource library (UTF-8), empty when it has none.
  virtual std::string LoadText(UINT id) const = 0;
  // Option 2, the user's three-letter language code (may be empty).
  virtual std::string LanguageOption() const = 0;
  // The open document's path and display name (NAME=); the path is empty when none is open.
  virtual std::string DocumentPath() const = 0;
  virtual std::string DocumentName() const = 0;
  // The recently used files, newest first (the menu's entries 57616 onwards).
  virtual std::vector<std::string> RecentFiles() const = 0;
  // The confirm command's exit code.
  virtual void SetExitCode(DWORD code) = 0;
  virtual int RefreshMainWindow(BOOL now) = 0;
  // Commands the frame does not handle itself (File New, Open, About, Exit, Print Setup).
  virtual bool OnAppCommand(UINT id) = 0;
  // The update rule of a menu entry or button: whether the command can run now, and whether it
  // shows checked (the view modes).
  virtual bool UpdateCommand(UINT id, bool& checked) const {
    static_cast<void>(id);
    checked = false;
    return true;
  }
  // A file dropped on the frame: true when it was opened.
  virtual bool OpenDroppedFile(const std::string& path) {
    static_cast<void>(path);
    return false;
  }

 protected:
  ~CqemFrameHost() = default;
};
