// CqemLoadZipFolders: the ZIP archives and signed containers in the sub-folders of a folder;
// beside CqemImportTrustListFile, which it hands each signed container.
#include "core/trust/trust_list_import.h"

#include <atomic>
#include <new>
#include <string>
#include <string_view>

#include "core/base/result_codes.h"
#include "core/base/path.h"
#include "core/cert/cert_list.h"
#include "platform/os/file.h"
#include "platform/os/find_file.h"

namespace {

// The process-wide guard of CqemLoadZipFolders: one scan at a time.
std::atomic<int>& ZipScanBusy() noexcept {
  static std::atomic<int> busy{0};
  return busy;
}

// Closes a listing however the scan ends.
struct FindHandle {
  HANDLE handle;
  ~FindHandle() {
    // FindFirstFileA reports failure with INVALID_HANDLE_VALUE, not null, so that is the value
    // that must not be closed.
    if (handle != INVALID_HANDLE_VALUE) FindClose(handle);
  }
};

}  // namespace

DWORD CqemLoadZipFolders(CqemCertList& list, const char* folder, BYTE kind, BYTE level,
                         CqemVerifyFileJob* job) noexcept {
  if (!folder) return QEM_E_INVALID_PARAMETER;
  int idle = 0;
  // The exchange succeeds only from 0 to 1, so a second caller leaves at once instead of waiting.
  if (!ZipScanBusy().compare_exchange_strong(idle, 1)) return 0;
  // Declared only after the guard is won: a refused caller must not lower a count it never raised.
  struct Release {
    ~Release() { ZipScanBusy().fetch_sub(1); }
  } release;
  DWORD result = QEM_S_OK;
  try {
    std::string base(folder);
    // "lists" becomes "lists/", while "lists\" stays as it is; an empty folder stays empty, so the
    // pattern is relative to the current directory.
    if (!base.empty() && base.back() != '/' && base.back() != '\\') base += '/';
    WIN32_FIND_DATAA sub{};
    const FindHandle folders{FindFirstFileA((base + "*.*").c_str(), &sub)};
    if (folders.handle == INVALID_HANDLE_VALUE) return result;
    do {
      const std::string_view subName(sub.cFileName);
      // Following "." or ".." would scan the folder itself or its parent.
      if (!(sub.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || subName == "." || subName == "..")
        continue;
      const std::string inner = base + sub.cFileName + "/";
      WIN32_FIND_DATAA found{};
      const FindHandle files{FindFirstFileA((inner + "*.*").c_str(), &found)};
      // In a do-while, continue still evaluates the condition, so the outer listing moves on to
      // the next sub-folder.
      if (files.handle == INVALID_HANDLE_VALUE) continue;
      do {
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
        const std::string_view name(found.cFileName);
        const std::string path = inner + found.cFileName;
        // A later container overwrites an earlier result: 1 followed by 0 returns 0.
        if (CqemEndsWithNoCase(name, ".zip.p7m")) {
          result = CqemImportTrustListFile(list, path.c_str(), kind, level, job);
        } else if (CqemEndsWithNoCase(name, ".zip")) {
          (void)list.LoadFromZip(path.c_str(), kind, level);
        }
      } while (FindNextFileA(files.handle, &found));
    } while (FindNextFileA(folders.handle, &sub));
  } catch (const std::bad_alloc&) {
    // Nothing here removes what earlier archives already added to list.
    return QEM_E_MEMORY;
  }
  return result;
}
