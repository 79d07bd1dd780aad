// The folder look-ups: CA sub-folders, newest time-named files, the options client's wrappers.
#include "core/cert/cert_folders.h"

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <new>
#include <string>
#include <string_view>
#include <utility>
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
enum class Lookup { CaFolders, CrlFiles };

class LookupMemo {
 public:
  static LookupMemo& Shared() {
    // Destroyed with the library: a module that links it is loaded and unloaded again.
    static LookupMemo memo;
    return memo;
  }

  // The kept paths, or compute's (kept when the watch vouches for the folder).
  template <class Compute>
  DWORD Answer(Lookup kind, const char* crlFolder, const CqemString& der,
               std::vector<std::string>& paths, Compute&& compute) {
    const std::string folder(crlFolder);
    const std::string image =
        der.GetData() ? std::string(reinterpret_cast<const char*>(der.GetData()), der.GetLength()) : std::string();
    const std::uint64_t count = platform::FolderWatch::Shared().Count({folder}, 1);
    if (count != 0) {
      std::lock_guard held(m_lock);
      for (const Entry& entry : m_entries)
        if (entry.count == count && entry.kind == kind && entry.folder == folder && entry.der == image) {
          paths = entry.paths;
          return entry.rc;
        }
    }
    paths.clear();
    const DWORD rc = compute(paths);
    if (count == 0 || rc == QEM_E_MEMORY) return rc;
    std::lock_guard held(m_lock);
    std::erase_if(m_entries, [&](const Entry& entry) { return entry.count != count; });
    if (m_entries.size() >= kMaxEntries) m_entries.clear();
    m_entries.push_back({kind, folder, image, count, rc, paths});
    return rc;
  }

 private:
  static constexpr std::size_t kMaxEntries = 256;
  struct Entry {
    Lookup kind;
    std::string folder, der;
    std::uint64_t count;
    DWORD rc;
    std::vector<std::string> paths;
  };
  std::mutex m_lock;
  std::vector<Entry> m_entries;
};

DWORD FindCaFoldersUnkept(const char* crlFolder, const CqemString& der,
                          std::vector<std::string>& folders);
DWORD FindCrlFilesUnkept(const char* crlFolder, const CqemString& der,
                         std::vector<std::string>& files);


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

namespace {

// The first of paths into path: 0x21000001, or 0xE140FFF3 with path empty when there is none.
DWORD FirstOf(DWORD rc, const std::vector<std::string>& paths, CqemString& path) {
  path.Free();
  if (!CqemSucceeded(rc)) return rc;
  if (paths.empty()) return QEM_E_NOT_IN_FOLDER;
  path.SetText(paths.front().c_str());
  return QEM_S_OK;
}

// Every sub-folder of crlFolder holding the certificate, by name: the listing's order is the
// file system's and decides nothing.
DWORD FindCaFoldersUnkept(const char* crlFolder, const CqemString& der,
                          std::vector<std::string>& folders) {
  const std::string base = WithSeparator(crlFolder);
  WIN32_FIND_DATAA found{};
  HANDLE search = FindFirstFileA((base + "*.*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return QEM_E_NOT_IN_FOLDER;
  do {
    const std::string_view name(found.cFileName);
    if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || name == "." || name == "..")
      continue;
    if (FolderHolds(base + found.cFileName + "/", der)) folders.push_back(base + found.cFileName);
  } while (FindNextFileA(search, &found));
  FindClose(search);
  std::sort(folders.begin(), folders.end());
  return folders.empty() ? QEM_E_NOT_IN_FOLDER : QEM_S_OK;
}

// The time a list file's base name gives (the name's time text).
CqemTime NamedTime(const std::string& file) {
  CqemTime time;
  const size_t slash = file.find_last_of("/\\");
  std::string name = file.substr(slash == std::string::npos ? 0 : slash + 1);
  const size_t dot = name.rfind('.');
  if (dot != std::string::npos) name.resize(dot);
  (void)time.SetText(name.c_str());
  return time;
}

// The newest list of every folder holding the certificate, newest first (by the time its name
// gives, then by path): a folder holding the certificate but no list, such as one a download
// entry has only just made, hides no list another folder holds.
DWORD FindCrlFilesUnkept(const char* crlFolder, const CqemString& der,
                         std::vector<std::string>& files) {
  std::vector<std::string> folders;
  const DWORD rc = FindCaFoldersUnkept(crlFolder, der, folders);
  if (!CqemSucceeded(rc)) return rc;
  std::vector<std::pair<CqemTime, std::string>> lists;
  for (const std::string& folder : folders) {
    CqemString newest;
    const DWORD found = CqemFindNewestFile(WithSeparator(folder.c_str()).c_str(), "*.crl", newest);
    if (found == QEM_E_MEMORY) throw std::bad_alloc();
    if (CqemSucceeded(found)) lists.emplace_back(NamedTime(newest.GetText()), newest.GetText());
  }
  std::stable_sort(lists.begin(), lists.end(), [](const auto& a, const auto& b) {
    const int order = a.first.Compare(b.first);
    return order != 0 ? order > 0 : a.second < b.second;
  });
  for (auto& list : lists) files.push_back(std::move(list.second));
  return files.empty() ? QEM_E_NOT_IN_FOLDER : QEM_S_OK;
}

}  // namespace

DWORD CqemFindCaFolderIn(const char* crlFolder, const CqemString& der, CqemString& path) noexcept {
  path.Free();
  if (!crlFolder || !*crlFolder) return QEM_E_MODULE_INCOMPLETE;
  try {
    // The folder of the newest list, else the first folder holding the certificate.
    std::vector<std::string> paths;
    const DWORD lists =
        LookupMemo::Shared().Answer(Lookup::CrlFiles, crlFolder, der, paths, [&](auto& out) {
          return FindCrlFilesUnkept(crlFolder, der, out);
        });
    if (CqemSucceeded(lists) && !paths.empty()) {
      std::string folder = paths.front();
      folder.resize(folder.find_last_of("/\\"));
      path.SetText(folder.c_str());
      return QEM_S_OK;
    }
    const DWORD rc =
        LookupMemo::Shared().Answer(Lookup::CaFolders, crlFolder, der, paths, [&](auto& out) {
          return FindCaFoldersUnkept(crlFolder, der, out);
        });
    return FirstOf(rc, paths, path);
  } catch (const std::bad_alloc&) {
    path.Free();
    return QEM_E_MEMORY;
  }
}

DWORD CqemFindCrlFilesIn(const char* crlFolder, const CqemString& der,
                         std::vector<std::string>& files) noexcept {
  files.clear();
  if (!crlFolder || !*crlFolder) return QEM_E_MODULE_INCOMPLETE;
  try {
    return LookupMemo::Shared().Answer(Lookup::CrlFiles, crlFolder, der, files, [&](auto& out) {
      return FindCrlFilesUnkept(crlFolder, der, out);
    });
  } catch (const std::bad_alloc&) {
    files.clear();
    return QEM_E_MEMORY;
  }
}

DWORD CqemFindCrlFileIn(const char* crlFolder, const CqemString& der, CqemString& path) noexcept {
  path.Free();
  try {
    std::vector<std::string> files;
    return FirstOf(CqemFindCrlFilesIn(crlFolder, der, files), files, path);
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
