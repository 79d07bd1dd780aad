// The library's data files (Data\qemOID.ini, ...): where they lie and whether they may be read.
//
// The kernel hands the library the suite's module signature checker; until it does, the
// process-wide default answers, and it refuses every file: a data file whose origin nobody
// checked is never read.
#pragma once

#include "core/base/byte_string.h"
#include "platform/os/types.h"

class CqemDataFiles {
 public:
  virtual ~CqemDataFiles() = default;

  // The folder of the library's own module file, with a trailing separator, into out.
  // 0x21000001, or a failure status (out then unusable). The default: the installation folder.
  [[nodiscard]] virtual DWORD GetLibraryFolder(CqemString& out) const noexcept;

  // The module signature checker's verdict on one data file, before it is read: true when the
  // file may be read. Never throws.
  [[nodiscard]] virtual bool MayRead(const CqemString& path) const noexcept = 0;
};

// A fixed verdict for every file, in an optional folder (empty: the default folder). The
// process default is CqemFixedDataFiles(false); tests install one that accepts.
class CqemFixedDataFiles final : public CqemDataFiles {
 public:
  explicit CqemFixedDataFiles(bool accept, const char* folder = nullptr)
      : m_bAccept(accept), m_folder(folder) {}

  [[nodiscard]] DWORD GetLibraryFolder(CqemString& out) const noexcept override;
  [[nodiscard]] bool MayRead(const CqemString& path) const noexcept override { return m_bAccept; }

 private:
  bool m_bAccept;
  CqemString m_folder;  // empty for the default folder
};

// The process-wide data files: the installed one, else the default that refuses every file.
CqemDataFiles& CqemGetDataFiles() noexcept;

// Installs the data files for the process (not owned; it must outlive its use). Null restores
// the default. Set once at start, like the library's other process-wide objects: no lock.
void CqemSetDataFiles(CqemDataFiles* files) noexcept;
