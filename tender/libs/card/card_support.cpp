/*
 * Wraps platform calls for tracing, module paths, version data and the registry. DynamicLibrary
 * and RegistryKey each own one handle and give it back in the destructor; the free functions keep
 * no state between calls. Failures surface as empty strings, false, null pointers or the missing
 * flag, so callers have to test for them.
 */
#include "tender/libs/card/card_support.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/os/library.h"
#include "platform/os/time.h"
#include "platform/os/version_record.h"

namespace pelmo::card {

// The text is formatted before the target is looked up, so the arguments must be valid even with
// tracing off. Opening and closing the file per line means that a later crash does not lose the
// line.
void traceLine(const char* format, ...) {
  char text[4096] = {};
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  const char* target = std::getenv("QEM_DEBUG_OUTPUT");
  if (!target || !*target) return;
  if (FILE* file = std::fopen(target, "a")) {
    std::fputs(text, file);
    std::fputc('\n', file);
    std::fclose(file);
  }
}

std::string libraryFolder() {
  // The function's own address selects the module that contains this code, not the host program. A
  // loaded name of /opt/app/libcard.so gives /opt/app/.
  const std::string path = platform::LoadedNameOfAddress(reinterpret_cast<const void*>(&libraryFolder));
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string localTimeStamp() {
  SYSTEMTIME now{};
  GetLocalTime(&now);
  char text[32];
  std::snprintf(text, sizeof text, "%d%.2d%.2d%.2d%.2d%.2d%c", now.wYear, now.wMonth, now.wDay,
                now.wHour, now.wMinute, now.wSecond, 90);
  return text;
}

DynamicLibrary::DynamicLibrary(const char* fileName) {
  if (!fileName) return;
  m_handle = LoadLibraryA(fileName);
  m_missing = m_handle == nullptr;
}

DynamicLibrary::~DynamicLibrary() { unload(); }

FARPROC DynamicLibrary::getProcAddress(const char* name) const {
  return m_handle ? GetProcAddress(m_handle, name) : nullptr;
}

void DynamicLibrary::unload() {
  if (m_handle) FreeLibrary(m_handle);
  m_handle = nullptr;
  m_missing = true;
}

bool hasCompanyName(const std::string& fileName, const char* text) {
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeA(fileName.c_str(), &ignored);
  if (!size) return false;
  std::vector<char> block(size);
  if (!GetFileVersionInfoA(fileName.c_str(), 0, size, block.data())) return false;
  void* value = nullptr;
  UINT length = 0;
  // A translation entry is two 16-bit words, hence the minimum of 4 bytes. The first entry alone
  // is used: 0x0409 and 0x04B0 give \StringFileInfo\040904b0\CompanyName.
  if (!VerQueryValueA(block.data(), "\\VarFileInfo\\Translation", &value, &length) ||
      length < 4)
    return false;
  const auto* pair = static_cast<const WORD*>(value);
  char path[64];
  std::snprintf(path, sizeof path, "\\StringFileInfo\\%04x%04x\\CompanyName", pair[0], pair[1]);
  if (!VerQueryValueA(block.data(), path, &value, &length) || !value) return false;
  return std::strcmp(static_cast<const char*>(value), text) == 0;
}

RegistryKey::~RegistryKey() {
  if (m_key) RegCloseKey(m_key);
}

bool RegistryKey::open() {
  if (m_key) return true;
  m_lastError = RegOpenKeyA(m_root, m_path.c_str(), &m_key);
  if (m_lastError != ERROR_SUCCESS) m_key = nullptr;
  return m_key != nullptr;
}

std::string RegistryKey::queryString(const char* valueName) {
  if (!m_key) return {};
  std::vector<char> buffer(4096, 0);
  // Offering 4095 bytes keeps the last zero of the buffer in place, which ends the text even if
  // the stored value has no terminator.
  DWORD size = static_cast<DWORD>(buffer.size() - 1);
  DWORD type = 0;
  m_lastError = RegQueryValueExA(m_key, valueName, nullptr, &type,
                                 reinterpret_cast<LPBYTE>(buffer.data()), &size);
  if (m_lastError != ERROR_SUCCESS) return {};
  return std::string(buffer.data());
}

std::string orgaDriverFileName() {
  RegistryKey key(HKEY_LOCAL_MACHINE, "SOFTWARE\\pelmoware");
  const bool citrix = key.open() && key.queryString("citrix") == "yes";
  return citrix ? "ctorg32.dll" : "ctorg323.dll";
}

}  // namespace pelmo::card
