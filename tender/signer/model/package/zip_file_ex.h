// The working view of an open tender package: the package file is read only; added or replaced
// entries go to "changes.zip" in the package's private folder, an entry map says which archive
// holds each name, undo and redo restore earlier maps, and strip writes the live entries into a
// new package that replaces the old one whole.
#pragma once

#include <QRecursiveMutex>
#include <QString>

#include <map>
#include <string>
#include <vector>

#include "tender/libs/util/pelmo_c.h"
#include "tender/libs/util/ref_counted.h"
#include "tender/libs/zip/zip_archive_ref.h"
#include "tender/signer/model/operation_record.h"

namespace tenmark {

class ZipFileEx {
 public:
  // Which archive holds an entry's current data, and where in its directory. Never owns the
  // archive.
  struct Entry : pelmo::RefCounted {
    Entry(pelmo::ZipArchiveRef* archive, int index) : archive(archive), index(index) {}
    pelmo::ZipArchiveRef* archive;
    int32_t index;
  };
  // Ordered by the stored name, byte-wise.
  using EntryMap = std::map<std::string, pelmo::RefPtr<Entry>>;

  ZipFileEx();
  ~ZipFileEx();
  ZipFileEx(const ZipFileEx&) = delete;
  ZipFileEx& operator=(const ZipFileEx&) = delete;

  // The folder of "changes.zip", ending with a separator; set before the first change.
  void setTempPath(const QString& folder);
  QString tempPath() const;

  // Closes first; opens the package read only and maps every name (the lowest index wins).
  bool open(ALock* operation, const char* path);
  // Closes both archives and forgets the map, the stacks and the change count; "changes.zip"
  // stays on disk.
  void close(ALock* operation);
  bool isOpen();
  std::string path();

  // The entry's uncompressed bytes into the sink. An unknown name gives false silently; a
  // damaged entry shows "fatal error" on the main window (when there is one) and gives false.
  bool readFile(ALock* operation, const char* name, PelmoOutput_C sink);
  // Appends the bytes to "changes.zip" and points the name at them (one change); nothing
  // happens while closed or when the append fails.
  void addFile(ALock* operation, const char* name, PelmoBuffer_C data, const DateTime& time);
  // Forgets the name (one change, also for an unknown name).
  void removeFile(ALock* operation, const char* name);
  bool exists(const char* name);

  // The first change after an open, close or flush saves the map as one undo step.
  void beginTransaction();
  // Writes the directory of "changes.zip" and ends the transaction.
  void flush(ALock* operation);
  bool undo(ALock* operation);
  bool redo(ALock* operation);

  // A new archive at path with the live entries in name order. False, and no file at path, when
  // it cannot be created or an entry cannot be copied. The open package stays as it is.
  bool stripToFile(ALock* operation, const char* target);
  // Writes the package to its path + "+", which then replaces the package in one rename (the
  // old or the new package stands whole at every moment), and opens it again.
  bool strip(ALock* operation);

  int pendingChanges();
  bool canUndo();
  // The lengths of the change lists (the Undo and Redo menu texts).
  int undoCount() const { return static_cast<int>(m_undo.size()); }
  int redoCount() const { return static_cast<int>(m_redo.size()); }

 private:
  bool openChanges();
  void closeLocked();
  bool openLocked(const std::string& path);

  pelmo::RefPtr<pelmo::ZipArchiveRef> m_primary;
  pelmo::RefPtr<pelmo::ZipArchiveRef> m_changes;
  QString m_tempPath;
  QRecursiveMutex m_mutex;
  EntryMap m_entries;
  std::vector<EntryMap> m_undo;
  std::vector<EntryMap> m_redo;
  int32_t m_pendingChanges = 0;
};

}  // namespace tenmark
