// CertStoreZIP: loading with the map archive, lookups, and the changes written under the lock.
#include "tender/libs/cs/zip_store.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/os/descriptor_io.h"
#include "platform/os/file_stamp.h"
#include "tender/libs/cs/attr_cert.h"
#include "tender/libs/util/caught.h"
#include "tender/libs/util/date_time.h"

namespace pelmo {
namespace zipstore {

// Categories are single bits, so masks can combine them. The folder's first letter matters too:
// indexCertificates reads the category back from it.
const char* folderOf(unsigned category) {
  switch (category) {
    case 8: return "root/";
    case 4: return "inter/";
    case 2: return "user/";
    case 1: return "attr/";
    default: return "misc/";
  }
}

// The inverse of folderOf for the four named folders; other names, misc/ among them, give 0.
unsigned categoryOfName(const char* name) {
  if (!name || !*name) return 0;
  const auto startsWith = [&](const char* prefix) { return std::strncmp(name, prefix, std::strlen(prefix)) == 0; };
  if (startsWith("attr/")) return 1;
  if (startsWith("user/")) return 2;
  if (startsWith("inter/")) return 4;
  if (startsWith("root/")) return 8;
  return 0;
}

// A separator in the subject would add a folder level to the entry name. The unsigned cast keeps
// octets from 0x80 up, which a signed char would make negative and drop. "A/B", a newline and "C"
// become "A_BC".
std::string flatName(const std::string& subject) {
  std::string out;
  for (const char c : subject) {
    if (static_cast<unsigned char>(c) < 0x20) continue;
    out += c == '/' || c == '\\' ? '_' : c;
  }
  return out;
}

std::string decimalSerial(const std::string& octets) {
  // Repeated division of the big-endian number by ten.
  std::vector<unsigned char> number(octets.begin(), octets.end());
  // Digits come out lowest first and are reversed at the end: 01 00 (256) yields 6, 5, 2 and
  // becomes "256".
  std::string digits;
  for (;;) {
    while (!number.empty() && number.front() == 0) number.erase(number.begin());
    if (number.empty()) break;
    unsigned remainder = 0;
    for (unsigned char& byte : number) {
      const unsigned value = remainder * 256 + byte;
      // The remainder is at most 9, so value is at most 2559 and the quotient fits in one byte.
      byte = static_cast<unsigned char>(value / 10);
      remainder = value % 10;
    }
    digits += static_cast<char>('0' + remainder);
  }
  // An empty serial or one of zero octets has produced no digit.
  if (digits.empty()) return "0";
  std::reverse(digits.begin(), digits.end());
  return digits;
}

namespace {
// Low byte first, whatever the machine's byte order: 0x1234 is written as 34 12.
void put16(std::string& out, unsigned v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>((v >> 8) & 0xFF);
}
void put32(std::string& out, uint32_t v) {
  put16(out, v & 0xFFFF);
  put16(out, v >> 16);
}

// Reads back what put16 and put32 write. It keeps a reference to the string, which must outlive
// it, and a failed read ends the parse in readNameTable.
class InStream {
 public:
  explicit InStream(const std::string& data) : m_data(data) {}
  bool take(std::size_t n, const char*& p) {
    // m_at never passes the size, so the subtraction cannot wrap, while m_at + n could.
    if (m_data.size() - m_at < n) return false;
    p = m_data.data() + m_at;
    m_at += n;
    return true;
  }
  bool u8(uint8_t& v) {
    const char* p;
    if (!take(1, p)) return false;
    v = static_cast<uint8_t>(p[0]);
    return true;
  }
  bool u16(uint16_t& v) {
    const char* p;
    if (!take(2, p)) return false;
    // Without the unsigned casts a byte such as 0xFF would be sign-extended and overwrite the high
    // half.
    v = static_cast<uint16_t>(static_cast<unsigned char>(p[0]) | static_cast<unsigned char>(p[1]) << 8);
    return true;
  }
  bool u32(uint32_t& v) {
    uint16_t lo, hi;
    if (!u16(lo) || !u16(hi)) return false;
    v = lo | static_cast<uint32_t>(hi) << 16;
    return true;
  }
  // A 16-bit length and then the octets, which may include zero bytes.
  bool bytes(std::string& v) {
    uint16_t n;
    const char* p;
    if (!u16(n) || !take(n, p)) return false;
    v.assign(p, n);
    return true;
  }
  bool atEnd() const { return m_at == m_data.size(); }

 private:
  const std::string& m_data;
  std::size_t m_at = 0;
};
}  // namespace

// Field order and widths must stay in step with readNameTable; the table has no version or field
// marks.
std::string writeNameTable(const std::vector<IndexRecord>& records) {
  std::string out;
  put16(out, static_cast<unsigned>(records.size()));
  for (const IndexRecord& r : records) {
    put32(out, r.index);
    put32(out, r.crc);
    put16(out, r.category);
    out += static_cast<char>(r.modified.second);
    out += static_cast<char>(r.modified.minute);
    out += static_cast<char>(r.modified.hour);
    out += static_cast<char>(r.modified.day);
    put16(out, r.modified.month);
    put16(out, r.modified.year);
    put16(out, static_cast<unsigned>(r.subject.size()));
    out += r.subject;
    put16(out, static_cast<unsigned>(r.serial.size()));
    out += r.serial;
    out += static_cast<char>(r.letter);
  }
  return out;
}

// Records are handed over only when the whole table has parsed; after a failure the output is
// empty, never half filled.
bool readNameTable(const std::string& data, std::vector<IndexRecord>& records) {
  records.clear();
  InStream in(data);
  uint16_t count;
  if (!in.u16(count)) return false;
  std::vector<IndexRecord> read(count);
  for (IndexRecord& r : read) {
    if (!in.u32(r.index) || !in.u32(r.crc) || !in.u16(r.category) || !in.u8(r.modified.second) ||
        !in.u8(r.modified.minute) || !in.u8(r.modified.hour) || !in.u8(r.modified.day) || !in.u16(r.modified.month) ||
        !in.u16(r.modified.year) || !in.bytes(r.subject) || !in.bytes(r.serial) || !in.u8(r.letter))
      return false;
  }
  // Octets left over mean the table does not match its count, so it is refused as a whole.
  if (!in.atEnd()) return false;
  records = std::move(read);
  return true;
}

// sortedNames must be sorted, as the binary search relies on it. The chosen name is inserted in
// its place, so the order holds and a second call cannot return it again. With "user/A.crt" taken
// the result is "user/A_0.crt", then "user/A_1.crt".
std::string uniqueName(std::vector<std::string>& sortedNames, const std::string& base, const std::string& extension) {
  auto take = [&](const std::string& candidate) {
    const auto at = std::lower_bound(sortedNames.begin(), sortedNames.end(), candidate);
    if (at != sortedNames.end() && *at == candidate) return false;
    sortedNames.insert(at, candidate);
    return true;
  };
  if (take(base + extension)) return base + extension;
  for (int i = 0;; ++i) {
    const std::string candidate = base + "_" + std::to_string(i) + extension;
    if (take(candidate)) return candidate;
  }
}

}  // namespace zipstore

using namespace zipstore;

namespace {

std::string part(CertHandle c, int type) {
  if (!c.object || !c.functions || !c.functions->getBuffer) return {};
  const PelmoBuffer_C b = c.functions->getBuffer(c.object, type);
  return b.data ? std::string(reinterpret_cast<const char*>(b.data), b.length) : std::string();
}
std::string subjectText(CertHandle c) {
  if (!c.object || !c.functions || !c.functions->encodedString) return {};
  const EncodedString s = c.functions->encodedString(c.object, 2);
  return s.text ? std::string(reinterpret_cast<const char*>(s.text), static_cast<std::size_t>(s.length)) : std::string();
}
// Stored and searched serials both pass through serialKey; a key built another way might not be
// found.
std::string keyOf(const std::string& serial) {
  return serialKey(reinterpret_cast<const unsigned char*>(serial.data()), static_cast<unsigned>(serial.size()));
}
bool endsWith(const std::string& s, const char* tail) {
  const std::size_t n = std::strlen(tail);
  return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}
int trustOfCategory(unsigned category) { return category == 8 ? 3 : category == 4 ? 1 : 0; }

}  // namespace

// Gives back the reference obtainCert took; an entry that was never fetched has a null handle.
ZipCertEntry::~ZipCertEntry() {
  if (cert.object && cert.functions && cert.functions->release) cert.functions->release(cert.object);
}

// The lock file beside the archive, held (exclusively, across processes) while the archive or
// its map is changed. Reentrant within the store: flock locks belong to one open descriptor.
class StoreLock {
 public:
  explicit StoreLock(const CertStoreZIP& store) : m_store(store) {
    // Only the outermost lock opens the file. ZipWritePhase reaches writeMap through refresh and
    // load, and a second descriptor there would wait for the first one in the same thread.
    if (m_store.m_lockDepth++ > 0) return;
    m_store.m_lockFd = platform::LockFile(m_store.m_path + ".lock");
  }
  ~StoreLock() {
    if (--m_store.m_lockDepth > 0) return;
    if (m_store.m_lockFd >= 0) platform::CloseDescriptor(m_store.m_lockFd);  // closing gives the lock back
    m_store.m_lockFd = -1;
  }
  StoreLock(const StoreLock&) = delete;
  StoreLock& operator=(const StoreLock&) = delete;
  bool held() const { return m_store.m_lockFd >= 0; }

 private:
  const CertStoreZIP& m_store;
};

// Start of a change: the lock, then what other processes wrote since the last look, then the
// archive open for reading and writing. The end closes (and so writes) the archive.
class ZipWritePhase {
 public:
  explicit ZipWritePhase(CertStoreZIP& store) : m_store(store), m_lock(store) {
    if (!m_lock.held()) return;
    // Reloading replaces the maps and records, so entries must be looked up after the phase has
    // begun, not before.
    store.refresh();
    ZipArchiveRef& archive = *store.m_archive;
    if (archive.mode() == ZipArchiveRef::kReadWrite) {
      m_ok = true;
      return;
    }
    // Loading leaves the archive open for reading only, so it is closed and opened again for
    // writing.
    archive.close();
    m_ok = archive.open(store.m_path, ZipArchiveRef::kReadWrite);
    if (!m_ok) archive.close();
  }
  // The destructor body runs before the members are destroyed, so the archive is written while
  // m_lock is still held.
  ~ZipWritePhase() {
    if (m_store.m_archive) m_store.m_archive->close();
  }
  bool ok() const { return m_ok; }

 private:
  CertStoreZIP& m_store;
  StoreLock m_lock;
  bool m_ok = false;
};

CertStoreZIP::CertStoreZIP(const std::string& name, const std::string& archivePath, int flags)
    : m_name(name), m_path(archivePath), m_flags(flags) {
  m_saved = examine();
  load();
}

CertStoreZIP::~CertStoreZIP() = default;

CertStoreZIP::FileState CertStoreZIP::examine() const {
  FileState state;
  const platform::FileStamp stamp = platform::StampOf(m_path);
  if (!stamp.exists) return state;  // missing: size -1
  state.size = static_cast<long long>(stamp.size);
  // Splits the nanoseconds: 1500000000 becomes 1 second and 500000000 nanoseconds.
  state.mtimeSec = static_cast<long long>(stamp.modifiedNs / 1000000000);
  state.mtimeNsec = static_cast<long long>(stamp.modifiedNs % 1000000000);
  state.inode = static_cast<long long>(stamp.inode);
  return state;
}

bool CertStoreZIP::refresh() {
  const FileState now = examine();
  if (now == m_saved) return true;
  // The state is taken before reading, so a change made meanwhile is seen at the next look.
  m_saved = now;
  load();
  return true;
}

void CertStoreZIP::close() {
  if (m_archive && m_archive->mode() != 0) m_archive->close();
}

// An archive open in either mode can be read, so it is left as it is; a closed one is reopened on
// demand.
bool CertStoreZIP::openForReading() {
  if (!m_archive) return false;
  if (m_archive->mode() != 0) return true;
  return m_archive->open(m_path, ZipArchiveRef::kRead);
}

// Builds the indexes from nothing. Certificates are not kept here: entries start without one and
// obtainCert parses it when first needed.
void CertStoreZIP::load() {
  m_bySubject.clear();
  m_bySerial.clear();
  m_attributes.clear();
  m_records.clear();
  m_archive = RefPtr<ZipArchiveRef>(PELMO_NEW ZipArchiveRef);
  if (!openForReading()) {
    m_archive->close();
    return;  // a missing archive is an empty store
  }
  // A valid map saves parsing every entry; otherwise the records are rebuilt from the archive and
  // the map is written for the next load.
  if (!loadMap()) {
    rebuildRecords();
    writeMap();
  }
  // Walked from the back, so later archive entries are inserted first.
  for (auto it = m_records.rbegin(); it != m_records.rend(); ++it)
    if (it->category == 1) m_attributes.emplace(keyOf(it->serial), it->index);
  indexCertificates();
}

bool CertStoreZIP::loadMap() {
  RefPtr<ZipArchiveRef> map(PELMO_NEW ZipArchiveRef);
  if (!map->open(m_path + ".map", ZipArchiveRef::kRead)) return false;
  const int at = map->find("index.dat");
  std::string data;
  std::vector<IndexRecord> records;
  const bool read = at >= 0 && static_cast<unsigned>(at) < map->count() && map->read(static_cast<unsigned>(at), data) &&
                    readNameTable(data, records);
  map->close();
  // The map is tied to the archive by position: one record for each entry, with the same CRC. An
  // added, removed or replaced entry breaks the match and leads to a rebuild.
  if (!read || records.size() != m_archive->count()) return false;
  for (std::size_t i = 0; i < records.size(); ++i) {
    ZipEntryInfo info{};
    if (!m_archive->nameAt(static_cast<unsigned>(i), &info) || info.crc32 != records[i].crc) return false;
  }
  m_records = std::move(records);
  return true;
}

// Keeps a record for each archive entry, even one that cannot be read or parsed, because loadMap
// compares counts and positions. Such a record keeps letter 0 and is passed over by
// indexCertificates.
void CertStoreZIP::rebuildRecords() {
  const unsigned count = m_archive->count();
  m_records.assign(count, IndexRecord{});
  std::string bytes;
  // Testing before the decrement ends the loop at 0 without unsigned wrap-around.
  for (unsigned i = count; i-- > 0;) {
    IndexRecord& r = m_records[i];
    ZipEntryInfo info{};
    const char* name = m_archive->nameAt(i, &info);
    if (!name) continue;
    r.index = i;
    r.crc = info.crc32;
    r.modified = info.time;
    if (!m_archive->read(i, bytes)) continue;
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
    const RefPtr<CertBase> parsed = parseAnyCert(b, b + bytes.size());
    if (!parsed) continue;
    r.letter = static_cast<uint8_t>(name[0]);
    if (MainCert* cert = parsed->asMainCert()) {
      const CertHandle h = cert->getHandle();
      r.serial = keyOf(part(h, 9));
      r.subject = subjectText(h);
      r.category = static_cast<uint16_t>(categoryOfName(name));
    } else if (AttrCert* attr = parsed->asAttrCert()) {
      // Filed under the holder's serial, not its own, so that a search with the holder's
      // certificate serial finds it.
      r.serial.assign(reinterpret_cast<const char*>(attr->holderSerialNumber.data()), attr->holderSerialNumber.size());
      r.category = 1;
    }
  }
}

void CertStoreZIP::writeMap() {
  // The map is only a cache: when it cannot be written the next load rebuilds again.
  StoreLock lock(*this);
  if (!lock.held()) return;
  RefPtr<ZipArchiveRef> map(PELMO_NEW ZipArchiveRef);
  if (!map->open(m_path + ".map", ZipArchiveRef::kReadWrite)) return;
  const int at = map->find("index.dat");
  // The old table is removed first, so that the map does not end up with two index.dat entries.
  if (at >= 0 && static_cast<unsigned>(at) < map->count()) map->remove(static_cast<unsigned>(at));
  map->add("index.dat", writeNameTable(m_records), DateTimeOps::now());
  map->close();
}

// The folder letter decides the category; attribute certificates ('a'), misc/ ('m') and unparsed
// entries (0) get no certificate entry.
void CertStoreZIP::indexCertificates() {
  for (std::size_t i = m_records.size(); i-- > 0;) {
    const IndexRecord* it = &m_records[i];
    unsigned category;
    switch (it->letter) {
      case 'r': category = 8; break;
      case 'i': category = 4; break;
      case 'u': category = 2; break;
      default: continue;
    }
    if (it->subject.empty()) continue;
    auto entry = std::make_shared<ZipCertEntry>();
    entry->subject = it->subject;
    entry->storeFlags = m_flags;
    entry->trust = trustOfCategory(category);
    entry->category = category;
    entry->archiveIndex = static_cast<uint32_t>(i);
    m_bySubject.emplace(entry->subject, entry);
    m_bySerial.emplace(keyOf(it->serial), entry);
  }
}

// Fetches the certificate once and keeps it in the entry. After a failure the handle stays null,
// so the next search tries again.
bool CertStoreZIP::obtainCert(ZipCertEntry& entry) {
  if (entry.cert.object) return true;
  std::string bytes;
  if (!openForReading() || !m_archive->read(entry.archiveIndex, bytes)) return false;
  const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
  RefPtr<MainCert> cert = createMainCert(b, b + bytes.size());
  if (!cert) return false;
  entry.cert = cert->getHandle();
  // The local RefPtr gives its reference back on return; this one belongs to the entry until its
  // destructor.
  entry.cert.functions->addRef(entry.cert.object);
  entry.subject = subjectText(entry.cert);
  const char* name = m_archive->nameAt(entry.archiveIndex, nullptr);
  // The suffix is read from the archive, not the map: a rename leaves count and CRC unchanged, so
  // the map stays valid and could not show it.
  entry.recoveryState = name && endsWith(name, ".rec") ? ((m_flags & 2) ? 2 : 1) : 0;
  return true;
}

void CertStoreZIP::findCertificates(void* context, FoundCertFn callback, const CertSearchCriteria& q) {
  refresh();
  // Candidates are held apart: a callback may reach this store again and reload it.
  std::vector<std::shared_ptr<ZipCertEntry>> candidates;
  // The serial is preferred to the subject for choosing candidates; with neither, the whole store
  // is walked.
  if (q.bySerial) {
    const auto [first, last] = m_bySerial.equal_range(serialKey(q.serial, q.serial ? q.serialLength : 0));
    for (auto it = first; it != last; ++it) candidates.push_back(it->second);
  } else if (q.subject) {
    const auto [first, last] = m_bySubject.equal_range(std::string(reinterpret_cast<const char*>(q.subject), q.subjectLength));
    for (auto it = first; it != last; ++it) candidates.push_back(it->second);
  } else {
    for (const auto& [key, entry] : m_bySubject) candidates.push_back(entry);
  }
  for (const auto& entry : candidates) {
    if (!(entry->category & q.categoryMask)) continue;
    // Repeated for candidates found by serial: when both criteria are given, both must hold.
    if (q.subject && entry->subject != std::string(reinterpret_cast<const char*>(q.subject), q.subjectLength)) continue;
    if (!obtainCert(*entry)) continue;
    // The handle is lent for the call. The entry owns the reference, so a callback that keeps the
    // certificate must add its own.
    const FoundCertInfo info{entry->cert, entry->recoveryState, entry->trust, entry->category, entry->storeFlags};
    if (callback) callback(context, &info);
  }
}

void CertStoreZIP::findAttributeCertificates(void* context, const void* const* output, const unsigned char* key,
                                             unsigned keyLength) {
  refresh();
  const std::string wanted = serialKey(key, key ? keyLength : 0);
  // The positions are copied out first, so the loop does not walk m_attributes while the caller's
  // write function runs.
  std::vector<uint32_t> hits;
  const auto [first, last] = m_attributes.equal_range(wanted);
  for (auto it = first; it != last; ++it) hits.push_back(it->second);
  // The first slot of the output table is the write function; without a table the entries are read
  // but nothing is passed on.
  const auto write = output ? reinterpret_cast<PelmoWriteFn>(const_cast<void*>(output[0])) : nullptr;
  std::string bytes;
  for (const uint32_t index : hits) {
    if (!openForReading() || !m_archive->read(index, bytes)) continue;
    if (write) write(context, bytes.data(), static_cast<int>(bytes.size()));
  }
}

// The serial only narrows the search, since different issuers can use the same one; the complete
// DER decides. The returned pointer belongs to the maps and ends with the next load.
ZipCertEntry* CertStoreZIP::findEntryForCert(CertHandle cert, unsigned categoryMask) {
  const std::string der = part(cert, 12);
  const auto [first, last] = m_bySerial.equal_range(keyOf(part(cert, 9)));
  for (auto it = first; it != last; ++it) {
    ZipCertEntry& entry = *it->second;
    if (!obtainCert(entry)) continue;
    if (part(entry.cert, 12) == der && (categoryMask & entry.category)) return &entry;
  }
  return nullptr;
}

// Returns 0 when added, 1 when already present, 2 when the data does not parse, 3 when the lock,
// the archive or the kind of certificate stops it. Parsing comes first, so bad data never takes
// the lock.
int CertStoreZIP::addCertificate(const unsigned char* data, unsigned length, unsigned category) {
  const RefPtr<CertBase> parsed = data ? parseAnyCert(data, data + length) : RefPtr<CertBase>();
  if (!parsed) return 2;
  ZipWritePhase phase(*this);
  if (!phase.ok()) return 3;
  const std::string bytes(reinterpret_cast<const char*>(data), length);
  MainCert* cert = parsed->asMainCert();
  AttrCert* attr = parsed->asAttrCert();
  std::string base, extension;
  if (cert) {
    // Looks in the given category alone, so the same certificate may also be stored under another
    // one.
    if (findEntryForCert(cert->getHandle(), category)) return 1;
    base = std::string(folderOf(category)) + flatName(subjectText(cert->getHandle()));
    extension = ".crt";
  } else if (attr) {
    const std::string holder(reinterpret_cast<const char*>(attr->holderSerialNumber.data()), attr->holderSerialNumber.size());
    const auto [first, last] = m_attributes.equal_range(keyOf(holder));
    std::string stored;
    // A holder can have several attribute certificates, so only identical octets count as a
    // duplicate.
    for (auto it = first; it != last; ++it)
      if (m_archive->read(it->second, stored) && stored == bytes) return 1;
    // The first one for holder serial 256 is named attr/256.atz, the second attr/256_0.atz.
    base = "attr/" + decimalSerial(holder);
    extension = ".atz";
  } else {
    return 3;
  }
  std::vector<std::string> names;
  for (unsigned i = 0, n = m_archive->count(); i < n; ++i)
    if (const char* name = m_archive->nameAt(i, nullptr)) names.emplace_back(name);
  // uniqueName searches by halves and needs the names sorted.
  std::sort(names.begin(), names.end());
  const std::string name = uniqueName(names, base, extension);
  if (!m_archive->add(name, bytes, DateTimeOps::now())) return 3;
  // The name was unique before the add, so it leads to the new entry.
  const int index = m_archive->find(name);
  if (index < 0) return 3;
  if (attr) {
    m_attributes.emplace(keyOf(std::string(reinterpret_cast<const char*>(attr->holderSerialNumber.data()),
                                           attr->holderSerialNumber.size())),
                         static_cast<uint32_t>(index));
  } else {
    // The entry starts without a certificate, as after a load; obtainCert reads it back from the
    // archive by index.
    auto entry = std::make_shared<ZipCertEntry>();
    entry->subject = subjectText(cert->getHandle());
    entry->storeFlags = m_flags;
    entry->trust = trustOfCategory(category);
    entry->category = category;
    entry->archiveIndex = static_cast<uint32_t>(index);
    m_bySubject.emplace(entry->subject, entry);
    m_bySerial.emplace(keyOf(part(cert->getHandle(), 9)), entry);
  }
  return 0;
}

// Returns 0 when removed, 1 when not found, 2 for a null certificate, 3 when the lock or the
// archive fails.
int CertStoreZIP::removeCertificate(const CertHandle* cert, unsigned categoryMask) {
  if (!cert || !cert->object) return 2;
  ZipWritePhase phase(*this);
  if (!phase.ok()) return 3;
  ZipCertEntry* entry = findEntryForCert(*cert, categoryMask);
  if (!entry) return 1;
  if (entry->archiveIndex >= m_archive->count()) return 3;
  // The maps and m_saved stay as they were; once the phase has written the archive, the next
  // refresh sees a changed file and loads everything anew.
  m_archive->remove(entry->archiveIndex);
  return 0;
}

bool CertStoreZIP::setRecoveryFlag(const CertHandle* cert, int flag) {
  if (!cert || !cert->object) return false;
  // Without getUsageBits the value is -1, which has every bit set and so passes the next test.
  const int usage = cert->functions->getUsageBits ? cert->functions->getUsageBits(cert->object) : -1;
  if (!(usage & 0x30)) return false;
  ZipWritePhase phase(*this);
  if (!phase.ok()) return false;
  // 15 is 8 + 4 + 2 + 1, so the certificate is found in any of the four categories.
  ZipCertEntry* entry = findEntryForCert(*cert, 15);
  if (!entry || entry->archiveIndex >= m_archive->count()) return false;
  const char* current = m_archive->nameAt(entry->archiveIndex, nullptr);
  if (!current) return false;
  // Copied because the pointer is lent by the archive, which is about to rename the entry.
  const std::string name = current;
  const std::size_t dot = name.rfind('.');
  // Only the suffix changes, so the folder and with it the category stay: user/A.crt becomes
  // user/A.rec. The cast looks at the low byte of flag, so 256 counts as off.
  const std::string renamed = (dot == std::string::npos ? name : name.substr(0, dot)) + (static_cast<uint8_t>(flag) ? ".rec" : ".crt");
  // A certificate already in the wanted state also gives false, as nothing was changed.
  if (renamed == name || !m_archive->rename(entry->archiveIndex, renamed)) return false;
  // The same coding as in obtainCert, so the entry reads alike before and after a reload.
  entry->recoveryState = !static_cast<uint8_t>(flag) ? 0 : (m_flags & 2) ? 2 : 1;
  return true;
}

// Tries a real open for writing, under the lock so as not to meet another process's change. The
// archive is left closed, and the next read opens it again.
bool CertStoreZIP::isWritable() const {
  StoreLock lock(*this);
  if (!lock.held() || !m_archive) return false;
  if (m_archive->mode() == ZipArchiveRef::kReadWrite) return true;
  m_archive->close();
  const bool writable = m_archive->open(m_path, ZipArchiveRef::kReadWrite);
  m_archive->close();
  return writable;
}

// Exceptions do not reach the caller: a failed construction shows as a null object beside a valid
// function table. Null strings are taken as empty.
CertStoreHandle createZipStore(const char* name, const char* archivePath, int flags) {
  try {
    return {&storeFunctions(), PELMO_NEW CertStoreZIP(name ? name : "", archivePath ? archivePath : "", flags)};
  } catch (...) {
    pelmo::NoteCaught(__func__);
    return {&storeFunctions(), nullptr};
  }
}

}  // namespace pelmo
