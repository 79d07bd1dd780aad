// Small facilities the card library's managers, terminals and profiles share: the debug trace,
// the local time stamp text, libraries bound by name, a driver file's company name, and the
// registry key that chooses the ORGA driver file.
#pragma once

#include <string>

#include "platform/os/library.h"
#include "platform/os/registry.h"

namespace pelmo::card {

// printf-style; the line (cut to 4095 characters, a line feed appended) goes to the debug
// output: the file named by QEM_DEBUG_OUTPUT when that is set, else nowhere (no debugger here).
void traceLine(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The folder this library was loaded from, with a trailing '/': the installation, where the
// reader drivers and the connector are looked for by absolute path (never the current folder
// or the search path, where a planted library could stand in).
std::string libraryFolder();

// The local time as YYYYMMDDhhmmssZ (the Z stands although the time is local).
std::string localTimeStamp();

class DynamicLibrary {
 public:
  // Loads the file (an absolute path, or a name for the platform's search); a null name loads
  // nothing.
  explicit DynamicLibrary(const char* fileName);
  ~DynamicLibrary();
  DynamicLibrary(const DynamicLibrary&) = delete;
  DynamicLibrary& operator=(const DynamicLibrary&) = delete;

  bool isMissing() const { return m_missing; }
  FARPROC getProcAddress(const char* name) const;
  void unload();

 private:
  HMODULE m_handle = nullptr;
  bool m_missing = true;
};

// The version resource of a driver file; true when its CompanyName is exactly text.
bool hasCompanyName(const std::string& fileName, const char* text);

class RegistryKey {
 public:
  RegistryKey(HKEY root, std::string path) : m_root(root), m_path(std::move(path)) {}
  ~RegistryKey();
  RegistryKey(const RegistryKey&) = delete;
  RegistryKey& operator=(const RegistryKey&) = delete;

  bool open();
  // The value's text up to its first zero byte; empty on any error (kept as lastError).
  std::string queryString(const char* valueName);
  LONG lastError() const { return m_lastError; }

 private:
  HKEY m_root;
  std::string m_path;
  HKEY m_key = nullptr;
  LONG m_lastError = 0;
};

// HKLM\SOFTWARE\pelmoware "citrix" = "yes" (exactly): "ctorg32.dll", else "ctorg323.dll".
std::string orgaDriverFileName();

}  // namespace pelmo::card
