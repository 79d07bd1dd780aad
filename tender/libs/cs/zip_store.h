// The certificate store kept in a ZIP archive: folders by category ("root/", "inter/", "user/",
// "attr/", "misc/"), a map archive beside it (<archive>.map, entry "index.dat") that spares
// parsing every entry at load, and changes written under a lock file (<archive>.lock).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tender/libs/cs/fixed_store.h"
#include "tender/libs/zip/zip_archive_ref.h"

namespace pelmo {

// One record of "index.dat" (one per entry of the main archive, in archive order).
struct IndexRecord {
  uint32_t index = 0;
  uint32_t crc = 0;
  DateTime modified{};
  uint16_t category = 0;
  std::string subject, serial;
  uint8_t letter = 0;
};

namespace zipstore {
// The folder of a category; "misc/" for any value but 1, 2, 4 and 8.
const char* folderOf(unsigned category);
// The category of an entry name by its folder (attr 1, user 2, inter 4, root 8), else 0.
unsigned categoryOfName(const char* name);
// A subject text as one flat name part: bytes below 0x20 dropped, "/" and "\" become "_", so
// a name never leaves its folder nor gains levels.
std::string flatName(const std::string& subject);
// The serial's octets as an unsigned big-endian number in decimal ("0" for none).
std::string decimalSerial(const std::string& octets);
// "index.dat" from records, and back (false for data that is short, overlong or runs past).
std::string writeNameTable(const std::vector<IndexRecord>& records);
bool readNameTable(const std::string& data, std::vector<IndexRecord>& records);
// base + extension, else base + "_" + i + extension for the first free i; the name is taken.
std::string uniqueName(std::vector<std::string>& sortedNames, const std::string& base, const std::string& extension);
}  // namespace zipstore

class ZipStoreContent;

struct ZipCertEntry {
  CertHandle cert{nullptr, nullptr};  // null until obtained; one reference once set
  std::string subject;
  int recoveryState = 0;
  int storeFlags = 0;
  int trust = 0;
  unsigned category = 0;
  uint32_t archiveIndex = 0;
  ~ZipCertEntry();
};

class CertStoreZIP final : public CertStoreImp {
 public:
  CertStoreZIP(const std::string& name, const std::string& archivePath, int flags);
  ~CertStoreZIP() override;

  void findCertificates(void* context, FoundCertFn callback, const CertSearchCriteria& criteria) override;
  void findAttributeCertificates(void* context, const void* const* output, const unsigned char* key,
                                 unsigned keyLength) override;
  int addCertificate(const unsigned char* data, unsigned length, unsigned category) override;
  int removeCertificate(const CertHandle* cert, unsigned categoryMask) override;
  bool setRecoveryFlag(const CertHandle* cert, int flag) override;
  const char* location() const override { return m_path.c_str(); }
  const char* name() const override { return m_name.c_str(); }
  bool isWritable() const override;
  int flags() const override { return m_flags; }
  bool refresh() override;
  void close() override;

 private:
  struct FileState {
    long long size = -1, mtimeSec = 0, mtimeNsec = 0, inode = 0;
    bool operator==(const FileState&) const = default;
  };
  FileState examine() const;
  void load();
  bool obtainCert(ZipCertEntry& entry);
  bool openForReading();
  ZipCertEntry* findEntryForCert(CertHandle cert, unsigned categoryMask);
  void indexCertificates();
  bool loadMap();
  void rebuildRecords();
  void writeMap();

  std::string m_name, m_path;
  int m_flags;
  FileState m_saved;
  RefPtr<ZipArchiveRef> m_archive;
  std::vector<IndexRecord> m_records;
  std::multimap<std::string, std::shared_ptr<ZipCertEntry>> m_bySubject, m_bySerial;
  std::multimap<std::string, uint32_t> m_attributes;
  mutable int m_lockFd = -1, m_lockDepth = 0;
  friend class ZipWritePhase;
  friend class StoreLock;
};

CertStoreHandle createZipStore(const char* name, const char* archivePath, int flags);

}  // namespace pelmo
