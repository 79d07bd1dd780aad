// Store entries, the indexed store base and the fixed store of built-in roots.
#include "tender/libs/cs/fixed_store.h"

#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/os/folders.h"
#include "tender/libs/asn/asn_decoder.h"
#include "tender/libs/util/caught.h"

namespace pelmo {
namespace {

std::string bytesOf(const EncodedString& s) {
  return s.text ? std::string(reinterpret_cast<const char*>(s.text), static_cast<std::size_t>(s.length)) : "";
}

// Read once and kept for the life of the process. The result of loadBuiltinRoots can be ignored
// because a failure leaves the vector empty, which gives a fixed store without roots.
const std::vector<BuiltinRoot>& builtinRoots() {
  static const std::vector<BuiltinRoot> roots = [] {
    std::vector<BuiltinRoot> r;
    loadBuiltinRoots(builtinRootsFile(), r);
    return r;
  }();
  return roots;
}

}  // namespace

// The entry takes its own reference to the certificate, given back in the destructor, so the
// caller keeps its own. A null handle gives an entry with an empty subject, which findCertificates
// does not report.
StoreEntry* StoreEntry::create(CertHandle cert, unsigned category, int storeFlags, int trust) {
  StoreEntry* e = PELMO_NEW StoreEntry;
  if (cert.object) {
    cert.functions->addRef(cert.object);
    e->cert = cert;
    e->subject = bytesOf(cert.functions->encodedString(cert.object, 2));
  }
  e->category = category;
  e->storeFlags = storeFlags;
  e->trust = trust;
  return e;
}

StoreEntry::~StoreEntry() {
  if (cert.object) cert.functions->release(cert.object);
}

// Drops leading zeros but keeps the last octet: 00 00 05 gives 05, and 00 stays 00. A null serial
// must come with length 0, as findCertificates arranges. Stored and searched serials both pass
// through here, so they match despite different padding.
std::string serialKey(const unsigned char* serial, unsigned length) {
  unsigned skip = 0;
  while (skip + 1 < length && serial[skip] == 0) ++skip;
  return serial ? std::string(reinterpret_cast<const char*>(serial) + skip, length - skip) : std::string();
}

// Compares whole values, not bits: 4 gives 1 and 8 gives 3, but a combined 12 gives 0.
int levelOfCategory(unsigned category) { return category == 4 ? 1 : category == 8 ? 3 : 0; }

CertStoreImp::~CertStoreImp() { clearEntries(); }

// Each entry stands in both indexes with one reference for each, so it is released once per index.
void CertStoreImp::clearEntries() {
  for (auto& [key, entry] : m_bySubject) entry->release();
  for (auto& [key, entry] : m_bySerial) entry->release();
  m_bySubject.clear();
  m_bySerial.clear();
}

// Takes one reference per index, matching the two releases in clearEntries. An entry without a
// certificate is filed under the empty serial.
void CertStoreImp::addEntry(StoreEntry* entry) {
  std::string serial;
  if (entry->cert.object) {
    const PelmoBuffer_C s = entry->cert.functions->getBuffer(entry->cert.object, 9);
    serial = serialKey(s.data, s.length);
  }
  entry->addRef();
  m_bySubject.emplace(entry->subject, entry);
  entry->addRef();
  m_bySerial.emplace(serial, entry);
}

// Picks the narrowest index: serial first, then subject, otherwise all entries. The report step
// filters in every case, so a serial search with a subject still has to match both.
void CertStoreImp::findCertificates(void* context, FoundCertFn callback, const CertSearchCriteria& q) {
  const bool hasSubject = q.subject != nullptr;
  const std::string subject = hasSubject ? std::string(reinterpret_cast<const char*>(q.subject), q.subjectLength) : "";
  auto report = [&](const StoreEntry& e) {
    // Categories are bits: category 4 passes mask 12 (4 & 12 = 4) but not mask 8.
    if (!(e.category & q.categoryMask) || !e.cert.object) return;
    if (hasSubject && e.subject != subject) return;
    // A local that is valid only during the callback, and no reference is added for the receiver.
    const FoundCertInfo found{e.cert, e.recoveryState, e.trust, e.category, e.storeFlags};
    if (callback) callback(context, &found);
  };
  if (q.bySerial) {
    const auto [first, last] = m_bySerial.equal_range(serialKey(q.serial, q.serial ? q.serialLength : 0));
    for (auto it = first; it != last; ++it) report(*it->second);
  } else if (hasSubject) {
    const auto [first, last] = m_bySubject.equal_range(subject);
    for (auto it = first; it != last; ++it) report(*it->second);
  } else {
    for (const auto& [key, entry] : m_bySubject) report(*entry);
  }
}

std::string builtinRootsFile() { return platform::InstallDir() + "Data/pelmo_roots.txt"; }

// All or nothing: roots is emptied first and filled only after every line has been read, so one
// bad line leaves it empty. A line holds the trust number and the certificate in hex; blank lines
// and those starting with # are skipped.
bool loadBuiltinRoots(const std::string& path, std::vector<BuiltinRoot>& roots) {
  roots.clear();
  std::ifstream in(path);
  if (!in) return false;
  std::vector<BuiltinRoot> read;
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    BuiltinRoot root{};
    std::string hex;
    if (!(fields >> root.trust >> hex)) return false;
    // Captures nothing, so it can serve as a plain callback; the string to extend arrives through
    // target.
    auto append = [](void* target, const unsigned char* data, std::size_t n) {
      static_cast<std::string*>(target)->append(reinterpret_cast<const char*>(data), n);
    };
    if (!ASNUtil::decodeHex(&root.der, append, hex.c_str())) return false;
    const auto* der = reinterpret_cast<const unsigned char*>(root.der.data());
    // A trial parse whose result is dropped, so a line that is valid hex but not a certificate
    // fails the load.
    if (!createMainCert(der, der + root.der.size())) return false;
    read.push_back(std::move(root));
  }
  roots = std::move(read);
  return true;
}

FixedCertStore::FixedCertStore() {
  for (const BuiltinRoot& root : builtinRoots()) {
    const auto* der = reinterpret_cast<const unsigned char*>(root.der.data());
    // This reference ends with each turn of the loop; the one taken by StoreEntry::create keeps
    // the certificate alive.
    RefPtr<MainCert> cert = createMainCert(der, der + root.der.size());
    if (!cert) continue;
    // A new entry starts at 0: the two indexes hold its only references.
    addEntry(StoreEntry::create(cert->getHandle(), kRootCategory, kFlags, root.trust));
  }
}

namespace {

CertStoreImp* store(void* s) { return static_cast<CertStoreImp*>(s); }

// This and the following functions adapt the store's methods to the function table. Each checks
// for a null store, because createFixedStore returns a handle with a null object when it fails.
void findCertificates(void* s, void* context, FoundCertFn callback, CertSearchCriteria criteria) {
  if (s) store(s)->findCertificates(context, callback, criteria);
}
// Leading zeros are stripped down to nothing, unlike in serialKey: a key of 00 arrives with length
// 0.
void findAttributeCertificates(void* s, void* context, const void* const* output, const unsigned char* key,
                               unsigned keyLength) {
  if (!s) return;
  while (key && keyLength > 0 && *key == 0) ++key, --keyLength;
  store(s)->findAttributeCertificates(context, output, key, keyLength);
}
int removeCertificate(void* s, void* object, const CertFunctions* table, unsigned mask) {
  if (!s) return 3;
  const CertHandle cert{object, table};
  // Holds the certificate during the call, so it survives even if the store gives up its own
  // reference while removing it.
  if (object) table->addRef(object);
  const int result = store(s)->removeCertificate(&cert, mask);
  if (object) table->release(object);
  return result;
}
int addCertificate(void* s, const unsigned char* data, unsigned length, unsigned category) {
  return s ? store(s)->addCertificate(data, length, category) : 3;
}
const char* location(void* s) { return s ? store(s)->location() : ""; }
const char* name(void* s) { return s ? store(s)->name() : ""; }
int isWritable(void* s) { return s && store(s)->isWritable(); }
int flags(void* s) { return s ? store(s)->flags() : 0; }
int setRecoveryFlag(void* s, void* object, const CertFunctions* table, int flag) {
  if (!s) return 0;
  const CertHandle cert{object, table};
  if (object) table->addRef(object);
  const bool result = store(s)->setRecoveryFlag(&cert, flag);
  if (object) table->release(object);
  return result;
}
int refresh(void* s) { return s && store(s)->refresh(); }
void close(void* s) {
  if (s) store(s)->close();
}
void* addRef(void* s) {
  if (!s) return nullptr;
  store(s)->addRef();
  return s;
}
void release(void* s) {
  if (s) store(s)->release();
}

// Filled by position, so the order must follow the fields of CertStoreFunctions. Handles keep the
// address of this table, which is static and outlives them.
const CertStoreFunctions kStoreFunctions = {&findCertificates, &findAttributeCertificates, &removeCertificate,
                                            &addCertificate,   &location,  &name,
                                            &isWritable,       &flags,     &setRecoveryFlag,
                                            &refresh,          &close,     &addRef,
                                            &release};

}  // namespace

const CertStoreFunctions& storeFunctions() { return kStoreFunctions; }

CertStoreHandle createFixedStore() {
  try {
    return {&kStoreFunctions, PELMO_NEW FixedCertStore};
  } catch (...) {  // out of memory
    pelmo::NoteCaught(__func__);
    // The table is still set, so calls through the handle reach the wrappers, whose null checks
    // answer for the absent store.
    return {&kStoreFunctions, nullptr};
  }
}

}  // namespace pelmo
