// The profile (.ini) functions: file lookup, Windows' buffer rules, cached reads, locked writes.
#include "platform/os/profile.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/os/fault.h"
#include "platform/os/folders.h"
#include "platform/os/internal/folder_cache.h"
#include "platform/os/internal/ini_document.h"
#include "platform/os/internal/stored_file.h"
#include "platform/os/last_error.h"
#include "platform/os/win_errors.h"

namespace {

using platform::internal::CachedFolder;
using platform::internal::Folder;
using platform::internal::IniDocument;
using platform::internal::IniSection;

// Parsed files, kept while they stay unchanged. Each pins its inode (see stored_file.h), so
// the cache is small.
constexpr std::size_t kMaxCachedFiles = 16;

struct CachedFile {
  platform::internal::FileStamp stamp;
  platform::internal::UniqueFd pin;
  IniDocument doc;
  std::uint64_t lastUse = 0;
};

struct State {
  std::mutex mutex;
  std::map<std::string, CachedFile> files;
  std::uint64_t clock = 0;
};

State& TheState() {
  static State* state = new State;  // never destroyed: other libraries may read during exit
  return *state;
}

std::string ResolvePath(LPCSTR fileName) {
  std::string path = fileName && *fileName ? fileName : "win.ini";
  for (char& c : path)
    if (c == '\\') c = '/';
  if (path.find('/') == std::string::npos) return CachedFolder(Folder::Windows) + path;
  return path;
}

bool InWindowsDir(const std::string& path) {
  const std::string& dir = CachedFolder(Folder::Windows);
  return path.compare(0, dir.size(), dir) == 0 && path.find('/', dir.size()) == std::string::npos;
}

void Remember(State& s, const std::string& path, CachedFile file) {
  file.lastUse = ++s.clock;
  s.files.insert_or_assign(path, std::move(file));
  while (s.files.size() > kMaxCachedFiles) {
    auto oldest = s.files.begin();
    for (auto it = s.files.begin(); it != s.files.end(); ++it)
      if (it->second.lastUse < oldest->second.lastUse) oldest = it;
    s.files.erase(oldest);
  }
}

// The file's current parse; null when it does not exist or cannot be read.
const IniDocument* Load(State& s, const std::string& path) {
  const platform::internal::FileStamp now = platform::internal::StampOf(path);
  auto it = s.files.find(path);
  if (!now.exists) {
    if (it != s.files.end()) s.files.erase(it);
    return nullptr;
  }
  if (it != s.files.end() && it->second.stamp == now) {
    it->second.lastUse = ++s.clock;
    return &it->second.doc;
  }
  CachedFile file;
  std::string text;
  if (platform::internal::ReadSnapshot(path, text, file.stamp, file.pin) != ERROR_SUCCESS)
    return nullptr;
  file.doc = IniDocument::Parse(text);
  Remember(s, path, std::move(file));
  return &s.files.at(path).doc;
}

// Copies one string: cut to nSize - 1 characters when it does not fit.
DWORD CopyValue(std::string_view text, LPSTR buffer, DWORD nSize, bool& cut) {
  cut = text.size() >= nSize;
  const std::size_t n = cut ? nSize - 1 : text.size();
  std::memcpy(buffer, text.data(), n);
  buffer[n] = '\0';
  return static_cast<DWORD>(n);
}

// Copies a double-NUL list: when full, the last item is cut, two NULs end it, nSize - 2 returned.
DWORD CopyList(const std::vector<std::string>& items, LPSTR buffer, DWORD nSize, bool& cut) {
  cut = false;
  if (nSize == 1) {
    buffer[0] = '\0';
    return 0;
  }
  std::size_t pos = 0;
  for (const std::string& item : items) {
    if (pos + item.size() + 1 > nSize - 1) {  // the list's final NUL must still fit
      const std::size_t room = nSize - 2 > pos ? nSize - 2 - pos : 0;
      std::memcpy(buffer + pos, item.data(), std::min(room, item.size()));
      buffer[nSize - 2] = '\0';
      buffer[nSize - 1] = '\0';
      cut = true;
      return nSize - 2;
    }
    std::memcpy(buffer + pos, item.c_str(), item.size() + 1);
    pos += item.size() + 1;
  }
  buffer[pos] = '\0';
  if (pos == 0) buffer[1] = '\0';  // an empty list reads as one, whichever way it is walked
  return static_cast<DWORD>(pos);
}

std::string_view WithoutQuotes(std::string_view value) {
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
      value.back() == value.front())
    return value.substr(1, value.size() - 2);
  return value;
}

std::string DefaultOf(LPCSTR lpDefault) {
  std::string text = lpDefault ? lpDefault : "";
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// The key's value with quotes removed, or nothing when the key (or its '=') is missing.
std::optional<std::string> LookUp(const IniDocument* doc, LPCSTR app, LPCSTR key) {
  if (!doc || !*key) return std::nullopt;
  const IniSection* section = doc->FindSection(app);
  const auto* entry = section ? doc->FindEntry(*section, key) : nullptr;
  if (!entry || !entry->hasValue) return std::nullopt;
  return std::string(WithoutQuotes(entry->value));
}

bool HasLineBreak(std::string_view text) {
  return text.find_first_of("\r\n") != std::string_view::npos;
}

bool ValidSection(std::string_view name) {
  return !HasLineBreak(name) && name.find(']') == std::string_view::npos;
}

bool ValidKey(std::string_view key) {
  while (!key.empty() && (key.front() == ' ' || key.front() == '\t')) key.remove_prefix(1);
  return !key.empty() && !HasLineBreak(key) && key.find('=') == std::string_view::npos &&
         key.front() != ';' && key.front() != '[';
}

// Locks the file, reads it afresh, applies change and replaces the file when it changed.
DWORD Modify(const std::string& path, const std::function<bool(IniDocument&)>& change) {
  if (InWindowsDir(path)) platform::MakeDirectories(CachedFolder(Folder::Windows));
  const auto slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  const std::string base = path.substr(folder.size());
  platform::internal::WriterLock lock;
  if (const DWORD err = lock.Acquire(folder + "." + base + ".lock")) return err;

  CachedFile file;
  std::string text;
  const DWORD read = platform::internal::ReadSnapshot(path, text, file.stamp, file.pin);
  if (read != ERROR_SUCCESS && read != ERROR_FILE_NOT_FOUND) return read;
  file.doc = IniDocument::Parse(text);
  if (!change(file.doc)) return ERROR_SUCCESS;
  const std::string target = platform::internal::ResolveExisting(path);
  const auto targetSlash = target.rfind('/');
  const std::string temp =
      target.substr(0, targetSlash + 1) + "." + target.substr(targetSlash + 1) + ".tmp";
  if (const DWORD err = platform::internal::WriteAtomically(target, temp, file.doc.Serialize(),
                                                            file.stamp, file.pin))
    return err;
  State& s = TheState();
  Remember(s, path, std::move(file));
  return ERROR_SUCCESS;
}

BOOL Finish(DWORD err) {
  SetLastError(err);
  return err == ERROR_SUCCESS ? TRUE : FALSE;
}

}  // namespace

DWORD GetPrivateProfileStringA(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpDefault,
                               LPSTR lpReturnedString, DWORD nSize, LPCSTR lpFileName) noexcept {
  try {
    if (!lpReturnedString || nSize == 0) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return 0;
    }
    const std::string path = ResolvePath(lpFileName);
    State& s = TheState();
    std::lock_guard lock(s.mutex);
    const IniDocument* doc = Load(s, path);
    bool cut = false;
    DWORD copied = 0;
    bool usedDefault = false;
    if (!lpAppName || !lpKeyName) {
      std::vector<std::string> names;
      const IniSection* section = doc && lpAppName ? doc->FindSection(lpAppName) : nullptr;
      if (!lpAppName && doc) {
        for (const IniSection& each : doc->Sections()) names.push_back(each.name);
      } else if (section) {
        for (const auto& entry : section->entries) names.push_back(entry.key);
      }
      const std::string fallback = DefaultOf(lpDefault);
      if (lpAppName && names.empty() && !fallback.empty()) {
        copied = CopyList({fallback}, lpReturnedString, nSize, cut);  // no keys: the default
        usedDefault = true;
      } else {
        copied = CopyList(names, lpReturnedString, nSize, cut);
        usedDefault = !doc;
      }
    } else {
      const std::optional<std::string> value = LookUp(doc, lpAppName, lpKeyName);
      usedDefault = !value;
      copied = CopyValue(value ? *value : DefaultOf(lpDefault), lpReturnedString, nSize, cut);
    }
    SetLastError(cut ? ERROR_MORE_DATA : usedDefault ? ERROR_FILE_NOT_FOUND : ERROR_SUCCESS);
    return copied;
  } catch (...) {
    lpReturnedString[0] = '\0';
    SetLastError(platform::CaughtWin32Error(__func__));
    return 0;
  }
}

UINT GetPrivateProfileIntA(LPCSTR lpAppName, LPCSTR lpKeyName, INT nDefault,
                           LPCSTR lpFileName) noexcept {
  try {
    if (!lpAppName || !lpKeyName) return static_cast<UINT>(nDefault);
    std::optional<std::string> value;
    {
      State& s = TheState();
      std::lock_guard lock(s.mutex);
      value = LookUp(Load(s, ResolvePath(lpFileName)), lpAppName, lpKeyName);
    }
    if (!value || value->empty()) return static_cast<UINT>(nDefault);
    std::string_view text = *value;
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    bool negative = false;
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
      negative = text.front() == '-';
      text.remove_prefix(1);
    }
    unsigned base = 10;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
      base = 16;
      text.remove_prefix(2);
    }
    UINT number = 0;  // wraps on overflow, as a 32-bit conversion does
    for (char c : text) {
      unsigned digit;
      if (c >= '0' && c <= '9') {
        digit = static_cast<unsigned>(c - '0');
      } else if (base == 16 && c >= 'a' && c <= 'f') {
        digit = static_cast<unsigned>(c - 'a' + 10);
      } else if (base == 16 && c >= 'A' && c <= 'F') {
        digit = static_cast<unsigned>(c - 'A' + 10);
      } else {
        break;
      }
      number = number * base + digit;
    }
    return negative ? 0u - number : number;
  } catch (...) {
    return platform::Caught(__func__, static_cast<UINT>(nDefault));
  }
}

DWORD GetPrivateProfileSectionA(LPCSTR lpAppName, LPSTR lpReturnedString, DWORD nSize,
                                LPCSTR lpFileName) noexcept {
  try {
    if (!lpAppName || !lpReturnedString || nSize == 0) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return 0;
    }
    State& s = TheState();
    std::lock_guard lock(s.mutex);
    const IniDocument* doc = Load(s, ResolvePath(lpFileName));
    const IniSection* section = doc ? doc->FindSection(lpAppName) : nullptr;
    std::vector<std::string> lines;
    if (section) {
      for (const auto& entry : section->entries)
        lines.push_back(entry.hasValue ? entry.key + "=" + entry.value : entry.key);
    }
    bool cut = false;
    const DWORD copied = CopyList(lines, lpReturnedString, nSize, cut);
    SetLastError(cut ? ERROR_MORE_DATA : section ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND);
    return copied;
  } catch (...) {
    lpReturnedString[0] = '\0';
    SetLastError(platform::CaughtWin32Error(__func__));
    return 0;
  }
}

DWORD GetPrivateProfileSectionNamesA(LPSTR lpszReturnBuffer, DWORD nSize,
                                     LPCSTR lpFileName) noexcept {
  return GetPrivateProfileStringA(nullptr, nullptr, nullptr, lpszReturnBuffer, nSize, lpFileName);
}

BOOL WritePrivateProfileStringA(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpString,
                                LPCSTR lpFileName) noexcept {
  try {
    if (!lpAppName && !lpKeyName && !lpString) return Finish(ERROR_SUCCESS);  // "flush"
    if (!lpAppName || !ValidSection(lpAppName) || (lpKeyName && !ValidKey(lpKeyName)) ||
        (lpString && HasLineBreak(lpString))) {
      return Finish(ERROR_INVALID_PARAMETER);
    }
    const std::string path = ResolvePath(lpFileName);
    State& s = TheState();
    std::lock_guard lock(s.mutex);
    return Finish(Modify(path, [&](IniDocument& doc) {
      if (!lpKeyName) return doc.DeleteSection(lpAppName);
      if (!lpString) return doc.DeleteKey(lpAppName, lpKeyName);
      return doc.SetValue(lpAppName, lpKeyName, lpString);
    }));
  } catch (...) {
    return Finish(platform::CaughtWin32Error(__func__));
  }
}

BOOL WritePrivateProfileSectionA(LPCSTR lpAppName, LPCSTR lpString, LPCSTR lpFileName) noexcept {
  try {
    if (!lpAppName || !ValidSection(lpAppName)) return Finish(ERROR_INVALID_PARAMETER);
    std::vector<std::string> lines;
    for (LPCSTR item = lpString; item && *item; item += std::strlen(item) + 1) {
      const std::string_view line(item);
      const std::string_view key = line.substr(0, line.find('='));
      if (HasLineBreak(line) || !ValidKey(key)) return Finish(ERROR_INVALID_PARAMETER);
      lines.emplace_back(line);
    }
    const std::string path = ResolvePath(lpFileName);
    State& s = TheState();
    std::lock_guard lock(s.mutex);
    return Finish(Modify(path, [&](IniDocument& doc) {
      return lpString ? doc.ReplaceSection(lpAppName, lines) : doc.DeleteSection(lpAppName);
    }));
  } catch (...) {
    return Finish(platform::CaughtWin32Error(__func__));
  }
}

DWORD GetProfileStringA(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpDefault,
                        LPSTR lpReturnedString, DWORD nSize) noexcept {
  return GetPrivateProfileStringA(lpAppName, lpKeyName, lpDefault, lpReturnedString, nSize,
                                  "win.ini");
}

BOOL WriteProfileStringA(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpString) noexcept {
  return WritePrivateProfileStringA(lpAppName, lpKeyName, lpString, "win.ini");
}
