// CqemCryptoProvider: the crypto service's twelve exports bound by name, called on CqemString data.
#include "core/crypto/crypto_provider.h"

#include <crypto++/cryptlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <utility>
#include <vector>

#include "core/base/byte_string.h"
#include "core/base/exception.h"
#include "core/base/file.h"
#include "core/base/guard.h"
#include "core/base/memory_stream.h"
#include "core/base/result_codes.h"
#include "core/crypto/block_hasher.h"
#include "core/crypto/file_digest_memo.h"
#include "core/crypto/read_ahead.h"
#include "core/ident/algorithm_ids.h"
#include "core/ident/oid_to_id.h"
#include "core/ident/suite_ids.h"
#include "platform/certstore/crypt_provider.h"
#include "platform/os/file.h"
#include "platform/os/folders.h"
#include "platform/os/library.h"
#include "platform/suite/cryptoservice/crypto_service.h"
#include "platform/suite/cryptoservice/digest_table.h"

// Runs digests, ciphers, random output and signature checks through functions looked up in a
// library that is loaded on first use. A call that needs the service binds first, wraps its inputs
// in Source or View, lets the service write to a Sink or a text, and moves the result into the
// caller's string. CallService turns exceptions into status codes on the way. File digests also
// pass a memo that can answer without a read, and one read can feed several hashes. The DER
// helpers take keys and algorithm identifiers apart, and VerifyWithCryptoApi verifies through
// CryptoAPI instead.
struct CqemCryptoProvider::Entries {
  qemsemc::CipherFn decrypt = nullptr;
  qemsemc::DigestFn digest = nullptr;
  qemsemc::CipherFn encrypt = nullptr;
  qemsemc::RandomFn random = nullptr;
  qemsemc::RsaTransportFn rsaDecrypt = nullptr;
  qemsemc::RsaTransportFn rsaEncrypt = nullptr;
  qemsemc::VerifyFn verify = nullptr;
  qemsemc::Verify1Fn verify1 = nullptr;
  qemsemc::Verify2Fn verify2 = nullptr;
  qemsemc::VerifyPssFn verifyPss = nullptr;
  qemsemc::DigestFileFn digestFile = nullptr;
  qemsemc::KeyFlagsFn keyFlags = nullptr;
};

namespace {

// The input of a call: a view of the string's bytes, read through the service's interface.
class Source final : public qemsemc::ByteSource {
 public:
  // Only the pointer and the length are passed on, so the string must stay alive and unchanged
  // while the service reads. Checked runs first, before m_source is built on the pointer.
  explicit Source(const CqemString& string)
      : m_source(Checked(string).GetData(), string.GetLength()) {}
  DWORD Get(BYTE& value) override { return m_source.Get(value); }
  DWORD GetSize() const override { return m_source.GetSize(); }
  const BYTE* TakeRest(DWORD* count) override {
    DWORD rest = 0;
    const BYTE* span = m_source.TakeRest(rest);
    if (count) *count = rest;
    return span;
  }

 private:
  // A string with a null data pointer is refused by an exception. The callers build their Source
  // objects outside CallService, so this one reaches the caller of Digest, Encrypt and the like
  // instead of becoming a status.
  static const CqemString& Checked(const CqemString& string) {
    if (!string.GetData()) throw CqemException("Invalid initialisation");
    return string;
  }
  MemorySource<BYTE> m_source;
};

// Collects the service's output in a malloc block that the out string takes over, so output
// written through Room lands in its final place. Capacities grow as MemorySink's do.
class Sink final : public qemsemc::ByteSink {
 public:
  Sink() = default;
  Sink(const Sink&) = delete;
  Sink& operator=(const Sink&) = delete;
  ~Sink() { std::free(m_block); }

  void Write(const BYTE* data, std::size_t n) override {
    if (n == 0) return;
    std::memcpy(Room(n), data, n);
    m_count += n;
  }
  void Put(BYTE value) override {
    *Room(1) = value;
    ++m_count;
  }
  // Gives space for n bytes behind those collected but does not count them; Commit or the writing
  // method does that afterwards. The pointer holds only until the next growth, because realloc may
  // move the block.
  BYTE* Room(std::size_t n) override {
    Grow(m_count + n);
    return m_block + m_count;
  }
  // Clamped to the space reserved, so m_count cannot pass m_capacity whatever n the service
  // reports.
  void Commit(std::size_t n) override { m_count += std::min(n, m_capacity - m_count); }

  // On success the collected bytes replace out's content (the block changes hands).
  DWORD Deliver(DWORD status, CqemString& out) noexcept {
    if (status != QEM_S_OK) return status;
    // Without output there may be no block to hand over, so out gets an empty value, and a block
    // that Room reserved stays with the sink, whose destructor frees it.
    if (m_count == 0) return out.SetBytes(m_block, 0) == 1 ? QEM_S_OK : QEM_E_MEMORY;
    // The bytes and the zero byte; a refused shrink keeps the larger block.
    if (auto* exact = static_cast<BYTE*>(std::realloc(m_block, m_count + 1))) {
      m_block = exact;
      m_capacity = m_count + 1;
    } else if (m_capacity < m_count + 1) {
      return QEM_E_MEMORY;
    }
    // The closing zero lies behind the counted bytes; the length given to Adopt below leaves it
    // out.
    m_block[m_count] = 0;
    // The sink lets go of the block before Adopt, or its destructor would free memory that out has
    // taken over.
    BYTE* block = std::exchange(m_block, nullptr);
    m_capacity = 0;
    return out.Adopt(block, static_cast<DWORD>(m_count), 1) == QEM_S_OK ? QEM_S_OK
                                                                        : QEM_E_MEMORY;
  }

 private:
  // The array holds a 32-bit count of bytes.
  static constexpr std::size_t kMaxCount = 0x7FFFFFFFu;

  // Doubles the capacity until needed fits, so many small writes cost few reallocations: from 0, a
  // need of 20 steps through 1, 2, 4, 8 and 16 to 32. The last doubling, from 0x40000000, is cut
  // to kMaxCount. When realloc fails the old block is still in m_block and the destructor frees
  // it.
  void Grow(std::size_t needed) {
    if (needed > kMaxCount) throw std::bad_alloc();
    std::size_t capacity = m_capacity;
    while (capacity < needed) capacity += std::max<std::size_t>(capacity, 1);
    if (capacity == m_capacity) return;
    capacity = std::min(capacity, kMaxCount);
    auto* grown = static_cast<BYTE*>(std::realloc(m_block, capacity));
    if (!grown) throw std::bad_alloc();
    m_block = grown;
    m_capacity = capacity;
  }

  BYTE* m_block = nullptr;
  std::size_t m_count = 0;
  std::size_t m_capacity = 0;
};

class FileReader final : public qemsemc::FileSource {
 public:
  explicit FileReader(CqemFile& file) : m_file(file) {}
  DWORD GetSize(DWORD* size) override { return m_file.GetSize(size); }
  DWORD SeekTo(DWORD position) override {
    // Seek takes a signed LONG, and a larger position would turn negative in the cast below.
    if (position > 0x7FFFFFFFu) return QEM_E_INVALID_PARAMETER;
    return m_file.Seek(static_cast<LONG>(position), 0, nullptr);
  }
  DWORD Read(void* buffer, DWORD n, DWORD* read) override { return m_file.Read(buffer, n, read); }

 private:
  CqemFile& m_file;
};

// Reads through another reader and hands every byte after the last seek to the hashes of the
// digests a job expects as well, so one read of the file serves them all. The file is read
// ahead on a helper thread (CqemReadAhead) and hashed for the companions on another
// (CqemBlockHasher), while the service hashes its own digest on the caller's thread.
class CompanionReader final : public qemsemc::FileSource {
 public:
  struct Companion {
    DWORD digestId;
    std::unique_ptr<CryptoPP::HashTransformation> hash;
  };

  // length as the service takes it: -1 for the rest of the file.
  CompanionReader(qemsemc::FileSource& reader, std::vector<Companion>& companions, LONG length)
      : m_reader(reader), m_companions(companions), m_length(length),
        m_hasher([this](const BYTE* bytes, std::size_t count) {
          // Runs on the hasher's helper thread, or on the thread that adds the bytes when no
          // helper can be started. The hashes may therefore be touched elsewhere only after Drop
          // or Finish.
          for (Companion& c : m_companions) c.hash->Update(bytes, count);
        }) {}
  CompanionReader(const CompanionReader&) = delete;
  CompanionReader& operator=(const CompanionReader&) = delete;

  DWORD GetSize(DWORD* size) override { return m_reader.GetSize(size); }
  DWORD SeekTo(DWORD position) override {
    // The order matters: first the read-ahead ends, so nothing more is fed to the hasher, then
    // Drop waits out the block in work, and only then are the hashes restarted. Otherwise bytes
    // from before the seek could enter the new digests.
    m_ahead.reset();
    m_hasher.Drop();
    for (Companion& c : m_companions) c.hash->Restart();
    return m_reader.SeekTo(position);
  }
  DWORD Read(void* buffer, DWORD n, DWORD* read) override {
    // Without companions nothing has to be hashed alongside, so the service reads directly and no
    // helper thread is started.
    if (m_companions.empty()) return m_reader.Read(buffer, n, read);
    if (!m_ahead) m_ahead = std::make_unique<CqemReadAhead>(m_reader, m_length < 0 ? -1 : m_length, &m_hasher);
    return m_ahead->Read(buffer, n, read);
  }

  // Waits for the helpers: the companions then hold every byte the service read.
  void Finish() {
    // The read-ahead feeds the hasher, so it must end before the hasher is told to finish. An
    // exception raised while hashing comes out of the second call.
    m_ahead.reset();
    m_hasher.Finish();
  }

 private:
  qemsemc::FileSource& m_reader;
  std::vector<Companion>& m_companions;
  LONG m_length;
  CqemBlockHasher m_hasher;
  std::unique_ptr<CqemReadAhead> m_ahead;  // ends before the hasher it feeds
};

// Borrows the string's bytes without a copy, so the string must outlive the call. The const_cast
// is there only because ByteString holds a non-const pointer.
qemsemc::ByteString View(const CqemString& string) {
  return {string.GetLength(), const_cast<BYTE*>(string.GetData()), -1};
}

// A text the service filled in goes to its owner's string (the block changes hands).
void Collect(qemsemc::ByteString& text, CqemString& out) noexcept {
  // Null means that the service gave no text; out then keeps its content.
  if (!text.data) return;
  (void)out.Adopt(text.data, text.length, 1);
  text.data = nullptr;
}

// Keeps exceptions from leaving the noexcept methods, such as the bad_alloc that Sink throws from
// inside a service call. Only what runs within the passed callable is covered, not arguments built
// before it.
template <class F>
DWORD CallService(F&& call) noexcept {
  try {
    return call();
  } catch (...) {
    return qem::Caught(__func__, QEM_E_EXCEPTION);
  }
}

// Only the first length bytes of a row count; the rest are zero filling. Rows are also used by
// position: DigestFile searches the first seven, and VerifyWithCryptoApi takes rows 0 and 6 for
// SHA-1 and MD5. Reordering the table or inserting a row changes all of these.
struct Prefix {
  DWORD id;
  BYTE length;
  BYTE bytes[19];
};

// RFC 8017 9.2 note 1, in the order the lookups compare them.
const Prefix kPrefixes[] = {
    {kQemIdSha1,
     15,
     {0x30, 0x21, 0x30, 0x09, 0x06, 0x05, 0x2B, 0x0E, 0x03, 0x02, 0x1A, 0x05, 0x00, 0x04, 0x14}},
    {kQemIdSha224,
     19,
     {0x30, 0x2D, 0x30, 0x0D, 0x06, 0x09, 0x60, 0x86, 0x48, 0x01, 0x65, 0x03, 0x04, 0x02, 0x04,
      0x05, 0x00, 0x04, 0x1C}},
    {kQemIdSha256,
     19,
     {0x30, 0x31, 0x30, 0x0D, 0x06, 0x09, 0x60, 0x86, 0x48, 0x01, 0x65, 0x03, 0x04, 0x02, 0x01,
      0x05, 0x00, 0x04, 0x20}},
    {kQemIdSha384,
     19,
     {0x30, 0x41, 0x30, 0x0D, 0x06, 0x09, 0x60, 0x86, 0x48, 0x01, 0x65, 0x03, 0x04, 0x02, 0x02,
      0x05, 0x00, 0x04, 0x30}},
    {kQemIdSha512,
     19,
     {0x30, 0x51, 0x30, 0x0D, 0x06, 0x09, 0x60, 0x86, 0x48, 0x01, 0x65, 0x03, 0x04, 0x02, 0x03,
      0x05, 0x00, 0x04, 0x40}},
    {kQemIdRipemd160,
     15,
     {0x30, 0x21, 0x30, 0x09, 0x06, 0x05, 0x2B, 0x24, 0x03, 0x02, 0x01, 0x05, 0x00, 0x04, 0x14}},
    {kQemIdMd5,
     18,
     {0x30, 0x20, 0x30, 0x0C, 0x06, 0x08, 0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x02, 0x05, 0x05,
      0x00, 0x04, 0x10}},
    {kQemIdMd4,
     18,
     {0x30, 0x20, 0x30, 0x0C, 0x06, 0x08, 0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x02, 0x04, 0x05,
      0x00, 0x04, 0x10}},
    {kQemIdMd2,
     18,
     {0x30, 0x20, 0x30, 0x0C, 0x06, 0x08, 0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x02, 0x02, 0x05,
      0x00, 0x04, 0x10}},
};

// The digest id of the first of the first count prefixes whose leading bytes equal the given
// prefix; 0 when none.
DWORD DigestOfPrefix(const CqemString& prefix, std::size_t count) {
  // The given prefix may be shorter than a row, and the first match wins. The two bytes 30 31 give
  // kQemIdSha256, while 30 21 fits both SHA-1 and RIPEMD-160 and gives kQemIdSha1, as does an
  // empty prefix.
  for (std::size_t i = 0; i < count; ++i) {
    const Prefix& p = kPrefixes[i];
    if (prefix.GetLength() <= p.length &&
        (prefix.GetLength() == 0 ||
         std::memcmp(prefix.GetData(), p.bytes, prefix.GetLength()) == 0)) {
      return p.id;
    }
  }
  return 0;
}

// A DER element with a definite length inside [p, end).
struct Element {
  BYTE tag = 0;
  const BYTE* content = nullptr;
  DWORD length = 0;
};

// Reads one element and moves p behind its content, so calls in a row walk through siblings. A
// length byte with the high bit set tells how many length octets follow: 82 01 0A means two octets
// and a length of 266. The indefinite form (80) and more than four octets are refused, the latter
// because length has 32 bits. After a false, p may already have moved, so callers give up then.
bool ReadElement(const BYTE*& p, const BYTE* end, Element& out) {
  if (end - p < 2) return false;
  out.tag = *p++;
  DWORD length = *p++;
  if (length & 0x80) {
    const DWORD octets = length & 0x7F;
    if (octets == 0 || octets > 4 || static_cast<DWORD>(end - p) < octets) return false;
    length = 0;
    for (DWORD i = 0; i < octets; ++i) length = (length << 8) | *p++;
  }
  // Compared as a remaining count rather than as p + length, which could run past the end of the
  // buffer or wrap.
  if (static_cast<std::size_t>(end - p) < length) return false;
  out.content = p;
  out.length = length;
  p += length;
  return true;
}

// The BIT STRING content of a SubjectPublicKeyInfo (SEQUENCE { SEQUENCE, BIT STRING }).
bool PublicKeyBits(const CqemString& key, Element& bits) {
  const BYTE* p = key.GetData();
  if (!p) return false;
  const BYTE* end = p + key.GetLength();
  Element info, algorithm;
  if (!ReadElement(p, end, info) || info.tag != 0x30) return false;
  // Narrows the range to the inside of the outer SEQUENCE, so bytes that follow it cannot be read
  // as its parts.
  p = info.content;
  end = info.content + info.length;
  return ReadElement(p, end, algorithm) && algorithm.tag == 0x30 && ReadElement(p, end, bits) &&
         bits.tag == 0x03;
}

// The suite id of the OID element behind an AlgorithmIdentifier's short SEQUENCE header; -1
// for 2 bytes or fewer and for an OID without one.
LONG OidBehindHeader(const CqemString& algorithm) noexcept {
  // The two bytes skipped are the tag and a one-byte length of the SEQUENCE. The view then starts
  // at the OID's own tag and runs to the end of the data, parameters included.
  if (algorithm.GetLength() <= 2) return -1;
  CqemString oid;
  if (oid.SetViewAt(algorithm, 2, algorithm.GetLength() - 2) != 1) return -1;
  return CqemOidToId(oid);
}

// Releases what a CryptoAPI check made, whatever path it leaves by.
struct CryptoApiObjects {
  HCRYPTPROV provider = 0;
  HCRYPTHASH hash = 0;
  HCRYPTKEY key = 0;
  // Key and hash belong to the provider's context, so they go first. Handles that were never
  // obtained are still 0 and are skipped.
  ~CryptoApiObjects() {
    if (key) CryptDestroyKey(key);
    if (hash) CryptDestroyHash(hash);
    if (provider) CryptReleaseContext(provider, 0);
  }
};

}  // namespace

// The static is built on the first call, once even with several threads. This loads nothing yet;
// the library comes with the first Bind.
CqemCryptoProvider& CqemCryptoProvider::Instance() {
  // The library's own folder is the installation's; the name maps to qemSEMc.so there.
  static CqemCryptoProvider provider(platform::InstallDir() + "qemSEMc.dll");
  return provider;
}

CqemCryptoProvider::CqemCryptoProvider(std::string libraryFile)
    : m_file(std::move(libraryFile)), m_entries(std::make_unique<Entries>()) {}

CqemCryptoProvider::~CqemCryptoProvider() { Unbind(); }

// Does nothing once the library is loaded, so each method can call it first. The entries are
// gathered in a local table and copied to m_entries only when all twelve were found, so a failed
// attempt leaves neither a half-filled table nor a set m_library.
DWORD CqemCryptoProvider::Bind() noexcept {
  const std::lock_guard<std::mutex> lock(m_bindLock);
  if (m_library) return QEM_S_OK;
  const HMODULE library = LoadLibraryA(m_file.c_str());
  if (!library) return QEM_E_EXCEPTION;
  Entries e;
  bool complete = true;
  auto bind = [&](auto& entry, const char* name) {
    entry =
        reinterpret_cast<std::remove_reference_t<decltype(entry)>>(GetProcAddress(library, name));
    complete = complete && entry;
  };
  bind(e.decrypt, "qemDecrypt");
  bind(e.digest, "qemDigest");
  bind(e.encrypt, "qemEncrypt");
  bind(e.random, "qemRandom");
  bind(e.rsaDecrypt, "qemRSADecrypt");
  bind(e.rsaEncrypt, "qemRSAEncrypt");
  bind(e.verify, "qemVerifySignature");
  bind(e.verify1, "qemVerifySignature1");
  bind(e.verify2, "qemVerifySignature2");
  bind(e.verifyPss, "qemVerifySignaturePSS");
  bind(e.digestFile, "qemDigestFile");
  bind(e.keyFlags, "qemKeyFlags");
  if (!complete) {
    FreeLibrary(library);  // so that the next call tries again
    return QEM_E_EXCEPTION;
  }
  *m_entries = e;
  m_library = library;
  return QEM_S_OK;
}

// Clears the handle and the table before the library is freed, so no pointer into it stays behind,
// and a later call binds afresh. With nothing loaded it reports success.
DWORD CqemCryptoProvider::Unbind() noexcept {
  const std::lock_guard<std::mutex> lock(m_bindLock);
  const HMODULE library = m_library;
  m_library = nullptr;
  *m_entries = Entries{};
  return !library || FreeLibrary(library) ? QEM_S_OK : QEM_E_EXCEPTION;
}

// The output is collected apart and reaches out only in Deliver, after the service has read its
// input. So data and out may be the same string, and a failure leaves out as it was.
DWORD CqemCryptoProvider::Digest(DWORD digestId, const CqemString& data, CqemString& out) {
  if (Bind() != QEM_S_OK) return QEM_E_EXCEPTION;
  Source source(data);
  Sink sink;
  return sink.Deliver(CallService([&] { return m_entries->digest(digestId, &source, &sink); }),
                      out);
}

DWORD CqemCryptoProvider::DigestByAlgorithmDer(const CqemString& data, const CqemString& prefix,
                                               CqemString& out) {
  const DWORD id = DigestOfPrefix(prefix, std::size(kPrefixes));
  if (id == 0) return QEM_E_INVALID_PARAMETER;
  return Digest(id, data, out);
}

DWORD CqemCryptoProvider::DigestFile(const char* fileName, LONG start, LONG length,
                                     const CqemString& prefix, CqemString& out) noexcept {
  if (Bind() != QEM_S_OK) return QEM_E_EXCEPTION;
  const DWORD id = DigestOfPrefix(prefix, 7);  // no MD4 and MD2 here
  if (id == 0) return QEM_E_INVALID_PARAMETER;
  CqemFile file;
  const DWORD opened = file.Open(fileName, 0);
  // The open status is passed on here, unlike in the overload that takes a digest id, where each
  // failure becomes QEM_E_EXCEPTION.
  if (opened != QEM_S_OK) return opened;
  return DigestOpenFile(id, file, start, length, out);
}

DWORD CqemCryptoProvider::DigestFile(DWORD digestId, const char* fileName, LONG start, LONG length,
                                     CqemString& out) noexcept {
  if (Bind() != QEM_S_OK) return QEM_E_EXCEPTION;
  CqemFile file;
  if (file.Open(fileName, 0) != QEM_S_OK) return QEM_E_EXCEPTION;
  const DWORD status = DigestOpenFile(digestId, file, start, length, out);
  return status == QEM_S_OK ? status : QEM_E_EXCEPTION;
}

DWORD CqemCryptoProvider::DigestOpenFile(DWORD digestId, CqemFile& file, LONG start, LONG length,
                                         CqemString& out) noexcept {
  return CallService([&] {
    CqemFileDigestMemo* memo = CqemFileDigestMemo::Current();
    CqemFileDigestMemo::Stamp before, after;
    // Without a current memo, or when the file gives no stamp, the digest is still computed, but
    // nothing is looked up or kept and no companions are gathered.
    const bool stamped = memo && CqemFileDigestMemo::StampOf(file.GetHandle(), before);
    if (stamped && memo->Find(before, digestId, start, length, out)) return QEM_S_OK;
    // The digests the job expects of this file too, not kept yet, ride along on this read.
    std::vector<CompanionReader::Companion> companions;
    if (stamped) {
      CqemString kept;
      for (const DWORD id : memo->Expected())
        if (id != digestId && !memo->Find(before, id, start, length, kept))
          if (auto hash = platform::digests::MakeHash(id, platform::digests::kOfferedByService))
            companions.push_back({id, std::move(hash)});
    }
    // Taken before the first byte is read, so that Keep receives the time from which the read
    // could have overlapped a change to the file.
    const FILETIME began = platform::FileClockNow();
    FileReader reader(file);
    CompanionReader alongside(reader, companions, length);
    Sink sink;
    const DWORD status = m_entries->digestFile(digestId, &alongside, start, length, &sink);
    // Must come before the Final calls below, since until then a helper may still be updating the
    // hashes. It runs even when the service failed, and a hashing exception fails the whole call
    // through CallService.
    alongside.Finish();
    const DWORD delivered = sink.Deliver(status, out);
    // The second stamp is taken after the read, and Keep gets both, so it can compare the file's
    // state on either side. Nothing is kept after a failed digest.
    if (delivered == QEM_S_OK && stamped && CqemFileDigestMemo::StampOf(file.GetHandle(), after)) {
      memo->Keep(before, after, began, digestId, start, length, out);
      for (CompanionReader::Companion& c : companions) {
        std::vector<BYTE> digest(c.hash->DigestSize());
        c.hash->Final(digest.data());
        CqemString value;
        if (value.SetBytes(digest.data(), static_cast<DWORD>(digest.size())) == 1)
          memo->Keep(before, after, began, c.digestId, start, length, value);
      }
    }
    return delivered;
  });
}

DWORD CqemCryptoProvider::Random(CqemString& out) noexcept {
  if (Bind() != QEM_S_OK) return QEM_E_EXCEPTION;
  // The length of out on entry is the number of random bytes wanted; an empty string asks for 24.
  // Its former content is replaced on success.
  const DWORD count = out.GetLength() ? out.GetLength() : 24;
  Sink sink;
  const DWORD status = CallService([&] { return m_entries->random(&sink, count); });
  return CallService([&] { return sink.Deliver(status, out); });
}

DWORD CqemCryptoProvider::Encrypt(DWORD cipherId, DWORD modeId, const CqemString& key,
                                  const CqemString& iv, const CqemString& data, CqemString& out) {
  if (Bind() != QEM_S_OK) return QEM_E_EXCEPTION;
  // Each of the three inputs needs a data pointer that is not null, the IV too, or Source throws
  // before the service is called.
  Source k(key), v(iv), d(data);
  Sink sink;
  return sink.Deliver(
      CallService([&] { return m_entries->encrypt(cipherId, modeId, &k, &v, &d, &sink); }), out);
}

DWORD CqemCryptoProvider::Decrypt(DWORD cipherId, DWORD modeId, const CqemString& key,
                                  const CqemString& iv, const CqemString& data, CqemString& out) {
  if (Bind() != QEM_S_OK) return QEM_E_EXCEPTION;
  Source k(key), v(iv), d(data);
  Sink sink;
  return sink.Deliver(
      CallService([&] { return m_entries->decrypt(cipherId, modeId, &k, &v, &d, &sink); }), out);
}

DWORD CqemCryptoProvider::RsaEncrypt(const CqemString& data, const CqemString& publicKey,
                                     CqemString& out) {
  if (Bind() != QEM_S_OK) return QEM_E_EXCEPTION;
  Source d(data), k(publicKey);
  Sink sink;
  return sink.Deliver(CallService([&] { return m_entries->rsaEncrypt(&d, &k, &sink); }), out);
}

DWORD CqemCryptoProvider::VerifySignature(DWORD algorithmId, const CqemString& data,
                                          const CqemString& signature, const CqemString& publicKey,
                                          LONG* schemeKind, CqemString& detail) {
  if (Bind() != QEM_S_OK) return QEM_E_EXCEPTION;
  if (!CqemIsSignatureAlgorithm(static_cast<LONG>(algorithmId))) return QEM_E_INVALID_PARAMETER;
  // A null schemeKind is allowed. The value is read here and the pointer goes on to the service,
  // so it must be set before the call.
  if (schemeKind && *schemeKind > 2) return QEM_E_INVALID_PARAMETER;
  Source d(data), s(signature), k(publicKey);
  qemsemc::ByteString text{0, nullptr, 0};
  const DWORD status =
      CallService([&] { return m_entries->verify2(algorithmId, &d, &s, &k, schemeKind, &text); });
  // Done whatever the status, so that a text given with a failed check also reaches detail and its
  // block gets an owner.
  Collect(text, detail);
  return status;
}

DWORD CqemCryptoProvider::VerifyWithCertificate(const CqemString& data,
                                                const CqemString& algorithmOid,
                                                const CqemString& signature,
                                                const CqemString& publicKey, LONG* schemeKind,
                                                CqemString& detail) {
  LONG id = 0;
  if (algorithmOid.GetLength() >= 3) {
    // An unknown OID gives a negative id, which is raised to 0, the same value as for an OID
    // shorter than 3 bytes. VerifySignature then applies its own check of the id.
    id = std::max<LONG>(CqemOidToId(algorithmOid), 0);
    // An OID that names only a digest is taken to mean an RSA signature with that digest, because
    // VerifySignature wants a signature algorithm.
    if (CqemIsDigestAlgorithm(id)) id = CqemDigestToRsaSignatureAlg(id);
  }
  return VerifySignature(static_cast<DWORD>(id), data, signature, publicKey, schemeKind, detail);
}

DWORD CqemCryptoProvider::VerifyWithAlgorithmId(DWORD algorithmId, const CqemString& data,
                                                const CqemString& signature,
                                                const CqemString& publicKey, LONG* schemeKind) {
  CqemString work;
  return VerifySignature(algorithmId, data, signature, publicKey, schemeKind, work);
}

DWORD CqemCryptoProvider::VerifyByAlgorithm(const CqemString& data, const CqemString& algorithm,
                                            const CqemString& signature,
                                            const CqemString& publicKey) {
  const DWORD id = GetAlgorithmId(algorithm);
  if (id != 0) {
    LONG scheme = 0;
    return VerifyWithAlgorithmId(id, data, signature, publicKey, &scheme);
  }
  // Asked only when GetAlgorithmId gave 0. PSS carries its hash and salt settings in the
  // parameters, so the whole AlgorithmIdentifier is passed on rather than an id.
  if (OidBehindHeader(algorithm) == kQemIdRsaSsaPss)
    return VerifySignaturePSS(algorithm, data, signature, publicKey);
  return 0;
}

DWORD CqemCryptoProvider::VerifySignaturePSS(const CqemString& algorithm, const CqemString& data,
                                             const CqemString& signature,
                                             const CqemString& publicKey) noexcept {
  if (Bind() != QEM_S_OK) return QEM_E_EXCEPTION;
  const qemsemc::ByteString a = View(algorithm), d = View(data), s = View(signature),
                            k = View(publicKey);
  return CallService([&] { return m_entries->verifyPss(&a, &d, &s, &k); });
}

DWORD CqemCryptoProvider::GetKeyInfo(const CqemString& publicKey, DWORD* value, DWORD* flag,
                                     CqemString* text) noexcept {
  // The outputs are cleared before anything can fail, so on a return of 0 the caller finds zeros
  // and an empty text instead of old values.
  if (value) *value = 0;
  if (flag) *flag = 0;
  if (text) text->Free();
  // Unbound, the answer is "no size" rather than the binding's failure code, which a caller
  // comparing key sizes would take for a huge key.
  if (Bind() != QEM_S_OK) return 0;
  const qemsemc::ByteString key = View(publicKey);
  DWORD descriptor = 0x20000000u;
  DWORD figure = 0;
  qemsemc::ByteString name{0, nullptr, 0};
  const DWORD status = CallService(
      [&] { return m_entries->keyFlags(&key, &descriptor, &figure, text ? &name : nullptr); });
  // The top four bits of the descriptor must still be 2, as they were set before the call.
  // Otherwise the text is freed here, since Collect will not take it over.
  if (!CqemSucceeded(status) || (descriptor >> 28) != 2) {
    std::free(name.data);
    return 0;
  }
  if (value) *value = figure;
  if (flag) *flag = (descriptor >> 24) & 1;
  if (text) {
    Collect(name, *text);
  }
  // The size sits in the low 16 bits and the flag in bit 24: a descriptor of 0x21000800 gives flag
  // 1 and returns 2048.
  return descriptor & 0xFFFFu;
}

DWORD CqemCryptoProvider::VerifyWithCryptoApi(const CqemString& publicKey,
                                              const CqemString& signature,
                                              const CqemString& digestInfo) noexcept {
  if (Bind() != QEM_S_OK) return QEM_E_EXCEPTION;
  if (publicKey.IsEmpty() || signature.GetLength() != 128 || digestInfo.IsEmpty())
    return QEM_E_INVALID_PARAMETER;
  ALG_ID algorithm = 0;
  DWORD hashAt = 0;
  // The total length and the prefix are both checked, so exactly one hash value follows: 15 + 20 =
  // 35 bytes for SHA-1 and, below, 18 + 16 = 34 for MD5. hashAt is where it starts.
  if (digestInfo.GetLength() == 35 &&
      std::memcmp(digestInfo.GetData(), kPrefixes[0].bytes, 15) == 0) {
    algorithm = CALG_SHA1;
    hashAt = 15;
  } else if (digestInfo.GetLength() == 34 &&
             std::memcmp(digestInfo.GetData(), kPrefixes[6].bytes, 18) == 0) {
    algorithm = CALG_MD5;
    hashAt = 18;
  } else {
    return QEM_E_INVALID_PARAMETER;
  }
  // A 1024-bit key: unused-bits byte, 30 81 89, 02 81 81 00, 128 modulus bytes, the exponent.
  Element bits;
  // The minimum is the 8 bytes of kHead, 128 of modulus and 3 for the shortest exponent element
  // (tag, length, one octet). It makes the comparison and the modulus pointer below stay inside
  // the content.
  if (!PublicKeyBits(publicKey, bits) || bits.length < 8 + 128 + 3) return QEM_E_INVALID_PARAMETER;
  static constexpr BYTE kHead[] = {0x00, 0x30, 0x81, 0x89, 0x02, 0x81, 0x81, 0x00};
  if (std::memcmp(bits.content, kHead, sizeof kHead) != 0) return QEM_E_INVALID_PARAMETER;
  const BYTE* modulus = bits.content + 8;
  const BYTE* p = modulus + 128;
  Element exponent;
  if (!ReadElement(p, bits.content + bits.length, exponent) || exponent.tag != 0x02 ||
      exponent.length == 0 || exponent.length > 4) {
    return QEM_E_INVALID_PARAMETER;
  }
  DWORD e = 0;
  // Big-endian octets to a number: 01 00 01 gives 65537. The limit of four octets above keeps it
  // within a DWORD.
  for (DWORD i = 0; i < exponent.length; ++i) e = (e << 8) | exponent.content[i];

  BYTE blob[sizeof(BLOBHEADER) + sizeof(RSAPUBKEY) + 128];
  const BLOBHEADER header{PUBLICKEYBLOB, CUR_BLOB_VERSION, 0, CALG_RSA_SIGN};
  const RSAPUBKEY rsa{RSA1_MAGIC, 1024, e};
  std::memcpy(blob, &header, sizeof header);
  std::memcpy(blob + sizeof header, &rsa, sizeof rsa);
  // DER stores the modulus with its highest byte first, while a key blob wants the lowest first.
  // The signature is turned round below for the same reason.
  std::reverse_copy(modulus, modulus + 128,
                    blob + sizeof header + sizeof rsa);  // CryptoAPI's byte order
  BYTE reversed[128];
  std::reverse_copy(signature.GetData(), signature.GetData() + 128, reversed);

  CryptoApiObjects api;
  // The steps build on each other, and the chain stops at the first that fails. HP_HASHVAL puts
  // the finished hash in place, so nothing is hashed here; CRYPT_VERIFYCONTEXT avoids a stored key
  // container, as only a public key is used.
  if (!CryptAcquireContextA(&api.provider, nullptr, MS_ENHANCED_PROV_A, PROV_RSA_FULL,
                            CRYPT_VERIFYCONTEXT) ||
      !CryptCreateHash(api.provider, algorithm, 0, 0, &api.hash) ||
      !CryptSetHashParam(api.hash, HP_HASHVAL, digestInfo.GetData() + hashAt, 0) ||
      !CryptImportKey(api.provider, blob, sizeof blob, 0, 0, &api.key) ||
      !CryptVerifySignatureA(api.hash, reversed, sizeof reversed, api.key, nullptr, 0)) {
    // The status is fetched before the destructor of api runs, so the cleanup calls cannot
    // overwrite the last error.
    return CqemLastErrorStatus();
  }
  return QEM_S_OK;
}

// Gives 0 both for data that holds no known OID and for an OID that is not a signature algorithm,
// so 0 must not be used as an id.
DWORD CqemCryptoProvider::GetAlgorithmId(const CqemString& algorithm) noexcept {
  const LONG id = OidBehindHeader(algorithm);
  return CqemIsSignatureAlgorithm(id) ? static_cast<DWORD>(id) : 0;
}

DWORD CqemRsaKeyBits(const CqemString& publicKey) noexcept {
  Element bits;
  if (!PublicKeyBits(publicKey, bits) || bits.length == 0) return 0;
  const BYTE* p = bits.content;
  const BYTE* end = bits.content + bits.length;
  // A key starts with the SEQUENCE tag 30, so a leading 0 can only be that byte; content without
  // it is accepted too.
  if (*p == 0) ++p;  // the unused-bits byte
  Element key, modulus;
  if (!ReadElement(p, end, key) || key.tag != 0x30) return 0;
  p = key.content;
  if (!ReadElement(p, key.content + key.length, modulus) || modulus.tag != 0x02 ||
      modulus.length == 0)
    return 0;
  // Counts the zero bits at the top of the first octet by shifting it until it is 0. A 129-octet
  // modulus with a leading 00 keeps the full 8, so 8 * 129 - 8 = 1024; a first octet of 4F takes
  // seven shifts and leaves 1.
  DWORD leadingZeros = 8;
  for (BYTE first = modulus.content[0]; first; first >>= 1) --leadingZeros;
  return 8 * modulus.length - leadingZeros;
}
