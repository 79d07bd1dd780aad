// Scratch files and named memory buffers of the viewer.
//
// Scratch names live in a private folder of this process (mode 0700, a fresh random name in the
// temporary folder, made once on first use), so no other user can predict or pre-plant them;
// each name's file is created exclusively (an existing file or link there is never opened).
#pragma once

#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "core/base/byte_string.h"

// The list of scratch names; every listed file that still exists is deleted by DeleteAll (the
// program's end) together with the private folder.
class CqemTempFileList final {
 public:
  CqemTempFileList() = default;
  ~CqemTempFileList() { DeleteAll(); }
  CqemTempFileList(const CqemTempFileList&) = delete;
  CqemTempFileList& operator=(const CqemTempFileList&) = delete;

  void Add(const std::string& name);
  std::vector<std::string> Names() const;
  // The private folder, made on first call (empty when it cannot be made).
  std::string Folder();
  // Deletes the listed files and the private folder with what is left in it. Names outside the
  // folder are deleted only when they are listed. Safe to call twice.
  void DeleteAll() noexcept;

 private:
  mutable std::mutex m_lock;
  std::vector<std::string> m_names;
  std::string m_folder;
};

// Removes the private folders ("qemView-" and the owner's process id) that viewers which have
// ended left in the temporary folder (killed ones); a living viewer's folder stays.
void CqemRemoveLeftoverViewerFolders();

// A unique scratch name in list's private folder, appended to list. extension null: the ".tmp"
// name as made (its empty file exists). Otherwise the ending is replaced ("." + extension
// replaces ".tmp", another extension the "tmp"); unless keep is set the file with the final
// name is deleted again, so only the name is reserved. Empty when no name can be made.
std::string MakeTempFileName(CqemTempFileList& list, const char* extension, bool keep);
// Appends a name made in another way (companions of a scratch name).
void AddTempFile(CqemTempFileList& list, const std::string& name);

// Byte buffers kept in memory under file-like names.
class CqemNamedBuffers final {
 public:
  // The buffer under name; a new empty one (name appended) when there is none.
  CqemString& GetOrCreate(const CqemString& name);
  // The buffer under name, or the store's empty buffer; adds nothing.
  const CqemString& Find(const CqemString& name) const;
  // "buffer_<n>" with the next counter value (the first is "buffer_1").
  CqemString NewName();
  int GetCount() const;

 private:
  mutable std::mutex m_lock;
  int m_nCounter = 0;
  std::deque<CqemString> m_names;  // a deque: handed-out buffers stay where they are
  std::deque<CqemString> m_buffers;
  CqemString m_empty;
};

// The process's list and store.
CqemTempFileList& TempFiles();
CqemNamedBuffers& NamedBuffers();
