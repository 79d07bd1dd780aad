// The folder look-ups: CA sub-folders, newest time-named files, the options client's wrappers.
#include "core/cert/cert_folders.h"

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/path.h"
#include "core/base/result_codes.h"
#include "core/der/time_value.h"
#include "core/cert/cert_file_images.h"
#include "core/cert/certificate.h"
#include "core/cert/internal/cert_file_names.h"
#include "core/config/options_client.h"
#include "platform/os/file.h"
#include "platform/os/find_file.h"
#include "platform/os/folder_watch.h"

using qem::cert::IsCertificateFileName;

namespace {

std::string WithSeparator(const char* folder) {
  std::string base(folder ? folder : "");
  if (!base.empty() && base.back() != '/' && base.back() != '\\') base += '/';
  return base;
}

// Whether a certificate file of folder decodes to the image der.
bool FolderHolds(const std::string& folder, const CqemString& der) {
  WIN32_FIND_DATAA found{};
  HANDLE search = FindFirstFileA((folder + "*.*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return false;
  bool match = false;
  do {
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
    if (!IsCertificateFileName(found.cFileName)) continue;
    // Decoded images are kept while their files stay as they were: every check asks again.
    CqemString image;
    if (!CqemCertFileImages::Shared().ImageOf(folder + found.cFileName, image)) continue;
    match = image.IsEqual(der) != 0;
  } while (!match && FindNextFileA(search, &found));
  FindClose(search);
  return match;
}

// The answers of the CA-folder look-ups, kept while the folder watch sees nothing change in the
// revocation-list folder or its CA folders (every chain link of every verification asks).
enum class Lookup { CaFolder, CrlFile };

class LookupMemo {
 public:
  static LookupMemo& Shared() {
    // Destroyed with the library: a module that links it is loaded and unloaded again.
    static LookupMemo memo;
    return memo;
  }

  // The kept answer, or compute's (kept when the watch vouches for the folder).
  template <class Compute>
  DWORD Answer(Lookup kind, const char* crlFolder, const CqemString& der, CqemString& path, Compute&& compute) {
    const std::string folder(crlFolder);
    const std::string image =
        der.GetData() ? std::string(reinterpret_cast<const char*>(der.GetData()), der.GetLength()) : std::string();
    const std::uint64_t count = platform::FolderWatch::Shared().Count({folder}, 1);
    if (count != 0) {
      std::lock_guard held(m_lock);
      for (const Entry& entry : m_entries)
        if (entry.count == count && entry.kind == kind && entry.folder == folder && entry.der == image) {
          if (entry.path.empty())
            path.Free();
          else
            path.SetText(entry.path.c_str());
          return entry.rc;
        }
    }
    const DWORD rc = compute();
    if (count == 0 || rc == QEM_E_MEMORY) return rc;
    std::lock_guard held(m_lock);
    std::erase_if(m_entries, [&](const Entry& entry) { return entry.count != count; });
    if (m_entries.size() >= kMaxEntries) m_entries.clear();
    m_entries.push_back({kind, folder, image, count, rc, path.IsEmpty() ? std::string() : std::string(path.GetText())});
    return rc;
  }

 private:
  static constexpr std::size_t kMaxEntries = 256;
  struct Entry {
    Lookup kind;
    std::string folder, der;
    std::uint64_t count;
    DWORD rc;
    std::string path;
  };
  std::mutex m_lock;
  std::vector<Entry> m_entries;
};

DWORD FindCaFolderUnkept(const char* crlFolder, const CqemString& der, CqemString& path) noexcept;

}  // namespace

DWORD CqemFindNewestFile(const char* folder, const char* pattern, CqemString& path) noexcept {
  try {
    const std::string base(folder ? folder : "");
    const std::string_view wanted(pattern ? pattern : "");
    const size_t dot = wanted.rfind('.');
    const std::string_view extension = dot == std::string_view::npos ? "" : wanted.substr(dot);
    std::string best;
    WIN32_FIND_DATAA found{};
    HANDLE search = FindFirstFileA((base + std::string(wanted)).c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
      do {
        const std::string_view name(found.cFileName);
        if (name <= std::string_view(best)) continue;  // char_traits<char> compares unsigned
        const size_t last = name.rfind('.');
        if (last == std::string_view::npos) continue;
        if (!extension.empty() &&
            !(name.size() - last == extension.size() && CqemEndsWithNoCase(name, extension)))
          continue;
        CqemTime time;
        if (!CqemSucceeded(time.SetText(std::string(name.substr(0, last)).c_str()))) continue;
        best.assign(name);
      } while (FindNextFileA(search, &found));
      FindClose(search);
    }
    if (best.empty()) {
      path.Free();
      return QEM_E_NOT_IN_FOLDER;
    }
    path.SetText((base + best).c_str());
    return QEM_S_OK;
  } catch (const std::bad_alloc&) {
    path.Free();
    return QEM_E_MEMORY;
  }
}

namespace {

// A list file named by its time: 14 digits, "Z" or "z", ".crl".
bool IsTimeNamedList(std::string_view name) noexcept {
  if (name.size() != 19) return false;
  for (size_t i = 0; i < 14; ++i)
    if (name[i] < '0' || name[i] > '9') return false;
  return (name[14] == 'Z' || name[14] == 'z') && CqemEndsWithNoCase(name, ".crl");
}

}  // namespace

DWORD CqemFindNewestCrlInFolder(const char* folder, CqemString& path) noexcept {
  path.Free();
  try {
    const std::string base(folder ? folder : "");
    std::string best;
    WIN32_FIND_DATAA found{};
    HANDLE search = FindFirstFileA((base + "*.crl").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
      do {
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
        const std::string_view name(found.cFileName);
        if (IsTimeNamedList(name) && name > std::string_view(best)) best.assign(name);
      } while (FindNextFileA(search, &found));
      FindClose(search);
    }
    if (best.empty()) return QEM_E_NOT_IN_FOLDER;
    path.SetText((base + best).c_str());
    return QEM_S_OK;
  } catch (const std::bad_alloc&) {
    path.Free();
    return QEM_E_MEMORY;
  }
}

DWORD CqemFindCaFolderIn(const char* crlFolder, const CqemString& der, CqemString& path) noexcept {
  path.Free();
  if (!crlFolder || !*crlFolder) return QEM_E_MODULE_INCOMPLETE;
  try {
    return LookupMemo::Shared().Answer(Lookup::CaFolder, crlFolder, der, path,
                                       [&] { return FindCaFolderUnkept(crlFolder, der, path); });
  } catch (const std::bad_alloc&) {
    path.Free();
    return QEM_E_MEMORY;
  }
}

namespace {

DWORD FindCaFolderUnkept(const char* crlFolder, const CqemString& der, CqemString& path) noexcept {
  try {
    const std::string base = WithSeparator(crlFolder);
    WIN32_FIND_DATAA found{};
    HANDLE search = FindFirstFileA((base + "*.*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return QEM_E_NOT_IN_FOLDER;
    std::string match;
    do {
      const std::string_view name(found.cFileName);
      if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || name == "." || name == "..")
        continue;
      if (FolderHolds(base + found.cFileName + "/", der)) match = base + found.cFileName;
    } while (match.empty() && FindNextFileA(search, &found));
    FindClose(search);
    if (match.empty()) return QEM_E_NOT_IN_FOLDER;
    path.SetText(match.c_str());
    return QEM_S_OK;
  } catch (const std::bad_alloc&) {
    path.Free();
    return QEM_E_MEMORY;
  }
}

}  // namespace

DWORD CqemFindCrlFileIn(const char* crlFolder, const CqemString& der, CqemString& path) noexcept {
  path.Free();
  if (!crlFolder || !*crlFolder) return QEM_E_MODULE_INCOMPLETE;
  try {
    return LookupMemo::Shared().Answer(Lookup::CrlFile, crlFolder, der, path, [&] {
      const DWORD rc = FindCaFolderUnkept(crlFolder, der, path);
      if (!CqemSucceeded(rc)) return rc;
      const std::string folder = WithSeparator(path.GetText());
      return CqemFindNewestFile(folder.c_str(), "*.crl", path);
    });
  } catch (const std::bad_alloc&) {
    path.Free();
    return QEM_E_MEMORY;
  }
}

DWORD CqemFindCaFolder(CqemOptionsClient& client, const CqemString& der,
                       CqemString& path) noexcept {
  CqemString folder;
  const DWORD rc = client.GetCrlFolder(folder);
  if (!CqemSucceeded(rc)) {
    path.Free();
    return rc;
  }
  return CqemFindCaFolderIn(folder.GetText(), der, path);
}

DWORD CqemFindCrlFile(CqemOptionsClient& client, const CqemString& der, CqemString& path) noexcept {
  CqemString folder;
  const DWORD rc = client.GetCrlFolder(folder);
  if (!CqemSucceeded(rc)) {
    path.Free();
    return rc;
  }
  return CqemFindCrlFileIn(folder.GetText(), der, path);
}

DWORD CqemFindPkdFile(CqemOptionsClient& client, const char* name, CqemString& path) noexcept {
  CqemString folder;
  const DWORD rc = client.GetPkdFolder(folder);
  if (!CqemSucceeded(rc)) {
    path.Free();
    return rc;
  }
  folder.Append(name ? name : "").AppendChar('/');
  return CqemFindNewestFile(folder.GetText(), "*.pkd", path);
}
