// A counted holder of one pelmozip2 archive, as the certificate store and the package model use
// it: each member calls one slot of the archive's table and turns its 0 / -1 into a bool.
#pragma once

#include <string>

#include "tender/libs/util/pelmo_c.h"
#include "tender/libs/util/ref_counted.h"

namespace pelmo {

class ZipArchiveRef : public RefCounted {
 public:
  // Modes of open: read-write (creates a missing file), read only, create or truncate.
  enum Mode { kReadWrite = 1, kRead = 2, kCreate = 3 };

  ZipArchiveRef();
  ~ZipArchiveRef() override;
  ZipArchiveRef(const ZipArchiveRef&) = delete;
  ZipArchiveRef& operator=(const ZipArchiveRef&) = delete;

  // One operation per table slot. Where the table or its slot is missing: false, -1, 0, "" or
  // null; a missing archive object (allocation failed) is treated the same way.
  virtual void dump(const std::string& path, int unused);
  virtual bool openStream(void* file, const PelmoFileFunctions* fileFunctions, int mode);
  virtual bool open(const std::string& path, int mode);
  virtual int findEntry(const char* name);
  virtual bool renameEntry(int index, const char* newName, void* progress,
                           const PelmoProgressFunctions* progressFunctions);
  virtual void close();
  virtual int getOpenMode();
  // Writes the directory: the file is then a complete archive.
  virtual void flush();
  virtual bool addNewFile(void* input, const void* const* inputFunctions, const char* name,
                          DateTime time, int level, const char* password);
  virtual bool addFile(const char* path, const char* name, void* progress,
                       const PelmoProgressFunctions* progressFunctions, int level, const char* password);
  virtual bool setComment(const char* text, int index);
  virtual const char* getComment(unsigned index);
  virtual void removeEntries(const int* indexes, int count, void* progress,
                             const PelmoProgressFunctions* progressFunctions);
  virtual bool extract(void* output, const void* const* outputFunctions, int index, void* progress,
                       const PelmoProgressFunctions* progressFunctions, const char* password);
  virtual int getEntryCount();
  virtual const char* getEntryInfo(int index, ZipEntryInfo* info);
  virtual const char* getFileName();
  // Only the flag's low byte reaches the archive.
  virtual void setIgnoreCrc(int flag);
  // The entry's stored (compressed) bytes go over as they are; a null name keeps the source's.
  virtual bool copyEntry(ZipArchiveRef& source, int index, const char* newName, void* progress,
                         const PelmoProgressFunctions* progressFunctions);

  // The block as a new entry through a memory input; it must stay valid during the call.
  bool addNewFileFromMemory(const void* data, unsigned length, const char* name, DateTime time,
                            int level, const char* password);

  // The certificate store's shorthands.
  // The bytes as a new entry with the given time; deflate at the default level, no password.
  bool add(const std::string& name, const std::string& bytes, DateTime modified);
  // The entry's uncompressed bytes (replacing out's content).
  bool read(unsigned index, std::string& out);
  void remove(unsigned index);
  int find(const std::string& name);
  unsigned count();
  // Null for an index outside the archive.
  const char* nameAt(unsigned index, ZipEntryInfo* info);
  int mode();
  bool rename(unsigned index, const std::string& newName);

 private:
  // The table's slot when the archive object and the slot exist, else null.
  template <class Slot>
  Slot slot(Slot ZipFunctions::*member) const {
    return m_zip.object && m_zip.fns ? m_zip.fns->*member : nullptr;
  }

  ZipHandle m_zip{nullptr, nullptr};
};

}  // namespace pelmo
