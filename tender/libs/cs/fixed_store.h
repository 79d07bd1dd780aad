// Certificate stores over StoreEntry records, and the fixed store of built-in root certificates.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "tender/libs/cs/main_cert.h"

namespace pelmo {

// One certificate in a store; holds one reference on it and a copy of its subject text.
class StoreEntry final : public RefCounted {
 public:
  static StoreEntry* create(CertHandle cert, unsigned category, int storeFlags, int trust);
  ~StoreEntry() override;
  CertHandle cert{nullptr, nullptr};
  std::string subject;
  int recoveryState = 0;
  unsigned category = 0;
  int storeFlags = 0;
  int trust = 0;
};

// The store base: entries in two ordered indexes, by subject text and by serial number.
class CertStoreImp : public RefCounted {
 public:
  ~CertStoreImp() override;
  virtual void findCertificates(void* context, FoundCertFn callback, const CertSearchCriteria& criteria);
  // key: a serial without leading zero octets; each attribute certificate goes to output[0].
  virtual void findAttributeCertificates(void*, const void* const*, const unsigned char*, unsigned) {}
  void addEntry(StoreEntry* entry);
  virtual int removeCertificate(const CertHandle*, unsigned) { return 3; }
  virtual int addCertificate(const unsigned char*, unsigned, unsigned) { return 3; }
  virtual const char* location() const = 0;
  virtual const char* name() const = 0;
  virtual bool isWritable() const { return false; }
  virtual int flags() const = 0;
  virtual bool setRecoveryFlag(const CertHandle*, int) { return false; }
  virtual bool refresh() { return false; }
  virtual void close() {}

 protected:
  // Releases every entry.
  void clearEntries();

 private:
  std::multimap<std::string, StoreEntry*> m_bySubject;
  std::multimap<std::string, StoreEntry*> m_bySerial;
};

// Serial bytes without leading zeros; all zeros keep the last byte.
std::string serialKey(const unsigned char* serial, unsigned length);

// The level the ZIP store gives a folder category: 4 gives 1, 8 gives 3, others 0.
int levelOfCategory(unsigned category);

// The built-in roots, read once from the list file (lines "<trust> <DER in hex>"); a file that
// does not parse is refused whole and the store has no entries.
class FixedCertStore final : public CertStoreImp {
 public:
  static constexpr int kFlags = 16;
  static constexpr unsigned kRootCategory = 8;
  FixedCertStore();
  const char* location() const override { return "fixed"; }
  const char* name() const override { return ""; }
  int flags() const override { return kFlags; }
};

// Where the list is read from: the installation's Data/pelmo_roots.txt.
std::string builtinRootsFile();

struct BuiltinRoot {
  int trust;
  std::string der;
};
// Reads a list file; false (and no roots) when a line is not "<trust> <hex>" or a certificate
// does not parse.
bool loadBuiltinRoots(const std::string& path, std::vector<BuiltinRoot>& roots);

CertStoreHandle createFixedStore();
// The table of every store handle: each slot calls the store's virtual operation.
const CertStoreFunctions& storeFunctions();

}  // namespace pelmo
