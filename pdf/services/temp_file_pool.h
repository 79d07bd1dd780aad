// CqemTempFilePool: the work files of the signing module and its document library, made with
// unique names and deleted together (after an embedded signature, at the end of a preparation,
// at unload). One pool per process; not locked, so pooled files are made and deleted by one
// thread at a time.
//
// Names are "sig2", the owner's process id (platform/os/owned_names.h), and 16 random
// hexadecimal digits, created with O_CREAT|O_EXCL|O_NOFOLLOW (mode 0600), so nobody else's file
// or link is ever taken over. An empty folder means a private folder of this pool (mkdtemp,
// mode 0700, named the same way) in the system's temporary folder, removed with the last file.
// The first file a pool makes in a folder removes there what pools of ended processes left (a
// killed run's work files and the names made from them); a living process's files stay.
#pragma once

#include <string>
#include <vector>

class CqemTempFilePool {
 public:
  CqemTempFilePool() = default;
  CqemTempFilePool(const CqemTempFilePool&) = delete;
  CqemTempFilePool& operator=(const CqemTempFilePool&) = delete;
  virtual ~CqemTempFilePool();

  // A new, empty file in the folder: "....tmp", or with the extension in place of "tmp"
  // (".xml" and "xml" alike; "TMP" counts as none). With keep false the file is removed again
  // and only its name is listed. Empty when no file can be made (a missing folder); a listed
  // name is deleted by DeleteAll.
  std::string CreateTempFile(const std::string& folder, const char* extension, bool keep);
  // Lists a further file for deletion.
  void Add(const std::string& path);
  // Deletes every listed file (failures ignored) and empties the list.
  void DeleteAll();

  // The names of the document library (the same operations).
  std::string MakeTempFileName(const std::string& folder, const char* extension, bool keep) {
    return CreateTempFile(folder, extension, keep);
  }
  void AddFile(const std::string& path) { Add(path); }
  void DeleteFiles() { DeleteAll(); }

  const std::vector<std::string>& Files() const { return m_files; }

 private:
  static constexpr const char* kPoolPrefix = "sig2";

  std::string PrivateFolder();
  // Once per folder: the leftovers of pools whose process has ended.
  void RemoveLeftovers(const std::string& folder);

  std::vector<std::string> m_files;
  std::vector<std::string> m_swept;
  std::string m_privateFolder;
};
