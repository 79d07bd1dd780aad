// The data files as the suite's module signature checker judges them: the checker the kernel
// hands the library at start.
//
//   static CqemSignedDataFiles files;   // in the kernel's start-up
//   CqemSetDataFiles(&files);
#pragma once

#include "core/base/byte_string.h"
#include "core/ident/data_files.h"

class CqemSignedDataFiles final : public CqemDataFiles {
 public:
  // The library folder: the given one (ending in a separator), or the default folder for null.
  explicit CqemSignedDataFiles(const char* folder = nullptr) : m_folder(folder) {}

  [[nodiscard]] DWORD GetLibraryFolder(CqemString& out) const noexcept override;

  // true when the checker qemModSig.dll in the library folder accepts the file (its detached
  // signature verifies with the installation's key). false when it refuses it, for a path with
  // a zero byte inside, and for every file when the checker or its export is missing: it is
  // bound once per process, on the first check of any instance, and kept.
  [[nodiscard]] bool MayRead(const CqemString& path) const noexcept override;

 private:
  CqemString m_folder;  // empty for the default folder
};
