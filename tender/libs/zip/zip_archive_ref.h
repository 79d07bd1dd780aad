// A counted holder of one pelmozip2 archive, as the certificate store and the package model use
// it: each member calls one slot of the archive's table.
#pragma once

#include <string>

#include "tender/libs/util/pelmo_c.h"
#include "tender/libs/util/ref_counted.h"

namespace pelmo {

class ZipArchiveRef final : public RefCounted {
 public:
  // Modes of open: read-write (creates a missing file), read only, create or truncate.
  enum Mode { kReadWrite = 1, kRead = 2, kCreate = 3 };

  ZipArchiveRef();
  ~ZipArchiveRef() override;
  ZipArchiveRef(const ZipArchiveRef&) = delete;
  ZipArchiveRef& operator=(const ZipArchiveRef&) = delete;

  bool open(const std::string& path, int mode);
  // The bytes as a new entry with the given time; deflate at the default level, no password.
  bool add(const std::string& name, const std::string& bytes, DateTime modified);
  // The entry's uncompressed bytes (replacing out's content).
  bool read(unsigned index, std::string& out);
  void remove(unsigned index);
  int find(const std::string& name);
  unsigned count();
  // Null for an index outside the archive.
  const char* nameAt(unsigned index, ZipEntryInfo* info);
  void close();
  int mode();
  bool rename(unsigned index, const std::string& newName);

 private:
  ZipHandle m_zip{nullptr, nullptr};
};

}  // namespace pelmo
