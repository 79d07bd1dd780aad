// Certificate contexts: decoding into CERT_INFO, the live-context table, properties and names.
#include <openssl/asn1.h>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/x509.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <new>
#include <unordered_map>

#include "platform/certstore/internal/guard.h"
#include "platform/certstore/internal/key_containers.h"
#include "platform/certstore/internal/store_model.h"
#include "platform/os/last_error.h"
#include "platform/os/text.h"

namespace platform::certstore {

namespace {

// Turns certificate DER into elements with a ready CERT_INFO and hands them out as
// reference-counted CERT_CONTEXT pointers, through which properties and names are read. Decode
// feeds NewElement; NewContext then wraps an element and its store in a record held by one table.
// The calls that take a context look the pointer up in that table first, so an unknown pointer is
// refused without being read. The table's mutex covers records and their counts, while a store's
// own mutex covers the properties of its elements. The final release of a context does its store
// work after the table's lock is dropped.
struct X509Free {
  void operator()(X509* x) const noexcept { X509_free(x); }
};

// Passing a null der makes the i2d function allocate the buffer itself, so it must go back through
// OPENSSL_free. An encoding failure gives empty bytes.
template <class T, class F>
Bytes ToDer(const T* object, F encode) {
  unsigned char* der = nullptr;
  const int n = encode(object, &der);
  if (n <= 0) return {};
  Bytes out(der, der + n);
  OPENSSL_free(der);
  return out;
}

// The final 1 asks for dotted digits, never a name. OBJ_obj2txt returns the length the full text
// needs, so a result of 128 or more means the buffer was cut short, and an empty string is given
// rather than half an OID.
std::string OidText(const ASN1_OBJECT* oid) {
  char text[128];
  const int n = OBJ_obj2txt(text, sizeof text, oid, 1);
  return n > 0 && n < static_cast<int>(sizeof text) ? std::string(text) : std::string();
}

// DER of an AlgorithmIdentifier's parameters (empty when absent).
Bytes Parameters(const X509_ALGOR* algorithm) {
  int type = 0;
  const void* value = nullptr;
  X509_ALGOR_get0(nullptr, &type, &value, algorithm);
  if (type == V_ASN1_UNDEF) return {};
  // The value is wrapped in an ASN1_TYPE because that is what i2d can encode whatever the
  // parameter's type. NULL is set on its own since it has no value object to copy, and it still
  // encodes to 05 00, which keeps it apart from absent parameters.
  ASN1_TYPE* any = ASN1_TYPE_new();
  if (!any) throw std::bad_alloc();
  if (type == V_ASN1_NULL) {
    ASN1_TYPE_set(any, V_ASN1_NULL, nullptr);
  } else if (ASN1_TYPE_set1(any, type, value) != 1) {
    ASN1_TYPE_free(any);
    return {};
  }
  Bytes out = ToDer(any, [](const ASN1_TYPE* t, unsigned char** p) {
    return i2d_ASN1_TYPE(const_cast<ASN1_TYPE*>(t), p);
  });
  ASN1_TYPE_free(any);
  return out;
}

// Counts 100-ns ticks from 1601. 11644473600 is the number of seconds from 1601 to 1970, so
// 1970-01-01 00:00:00 becomes 116444736000000000. A missing or unreadable time gives an all-zero
// FILETIME.
FILETIME ToFileTime(const ASN1_TIME* time) {
  std::tm tm{};
  FILETIME ft{};
  if (!time || ASN1_TIME_to_tm(time, &tm) != 1) return ft;
  const std::int64_t seconds = timegm(&tm);
  const std::uint64_t ticks = static_cast<std::uint64_t>(seconds + 11644473600LL) * 10000000ULL;
  ft.dwLowDateTime = static_cast<DWORD>(ticks);
  ft.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
  return ft;
}

// The blob borrows the vector's buffer: the vector must outlive it and must not be resized
// afterwards.
CRYPTOAPI_BLOB Blob(Bytes& bytes) {
  return CRYPTOAPI_BLOB{static_cast<DWORD>(bytes.size()), bytes.empty() ? nullptr : bytes.data()};
}

// The live contexts; the table owns their records.
struct ContextTable {
  // Guards the map and also the reference counts inside the records.
  std::mutex mutex;
  // The key is the address of the CERT_CONTEXT inside the record itself. Records sit behind
  // unique_ptr, so a rehash never moves them and the pointers callers hold stay valid.
  std::unordered_map<const CERT_CONTEXT*, std::unique_ptr<ContextRecord>> records;
};

ContextTable& Contexts() {
  static ContextTable table;
  return table;
}

// The value of the name's entry at index as UTF-8; empty for none.
std::string EntryValue(const X509_NAME* name, int index) {
  // The X509_NAME index lookups return a negative number when nothing matches, so their result can
  // be passed in unchecked.
  if (index < 0) return {};
  const ASN1_STRING* value = X509_NAME_ENTRY_get_data(X509_NAME_get_entry(name, index));
  unsigned char* utf8 = nullptr;
  const int n = ASN1_STRING_to_UTF8(&utf8, value);
  if (n < 0) return {};
  std::string out(reinterpret_cast<char*>(utf8), static_cast<size_t>(n));
  OPENSSL_free(utf8);
  return out;
}

// Takes the first non-empty value in the order common name, organizational unit, organization,
// e-mail; failing those, the name's first entry of whatever kind. A subject with only O=Example
// and C=US gives "Example".
std::string SimpleDisplayName(const X509_NAME* name) {
  for (int nid :
       {NID_commonName, NID_organizationalUnitName, NID_organizationName, NID_pkcs9_emailAddress}) {
    std::string value = EntryValue(name, X509_NAME_get_index_by_NID(name, nid, -1));
    if (!value.empty()) return value;
  }
  return X509_NAME_entry_count(name) > 0 ? EntryValue(name, 0) : std::string();
}

}  // namespace

BOOL Fail(DWORD code) noexcept {
  SetLastError(code);
  return FALSE;
}

// Copies what CERT_INFO needs into the object's own buffers, then points m_info at them. The X509
// is freed on return, so nothing in m_info may refer to it, and m_info is good for as long as the
// returned object lives. Null, empty, malformed or overlong input gives null.
std::shared_ptr<const DecodedCertificate> DecodedCertificate::Decode(const BYTE* der, DWORD size) {
  if (!der || size == 0) return nullptr;
  // d2i_X509 moves p past the bytes it used, so a 900-byte certificate in a 901-byte buffer leaves
  // p one short of the end and is rejected.
  const unsigned char* p = der;
  std::unique_ptr<X509, X509Free> x509(d2i_X509(nullptr, &p, static_cast<long>(size)));
  if (!x509 || p != der + size) return nullptr;  // exactly one certificate

  std::shared_ptr<DecodedCertificate> d(new DecodedCertificate());
  CERT_INFO& info = d->m_info;
  // The number is zero-based in both libraries: a v3 certificate gives 2.
  info.dwVersion = static_cast<DWORD>(X509_get_version(x509.get()));

  // CryptoAPI gives the serial's content octets least significant byte first.
  const Bytes serial =
      ToDer(X509_get0_serialNumber(x509.get()),
            [](const ASN1_INTEGER* i, unsigned char** o) { return i2d_ASN1_INTEGER(i, o); });
  if (serial.size() >= 2) {
    // Skips the INTEGER's tag and length octets. With the high bit set, the low bits of the second
    // octet tell how many length octets follow. For 02 02 01 A4 the header is 2 and the result is
    // A4 01; for a second octet of 81 the header is 3.
    const size_t header = (serial[1] & 0x80) ? 2 + (serial[1] & 0x7F) : 2;
    d->m_serial.assign(serial.rbegin(), serial.rend() - static_cast<long>(header));
  }
  d->m_issuer = ToDer(X509_get_issuer_name(x509.get()),
                      [](const X509_NAME* n, unsigned char** o) { return i2d_X509_NAME(n, o); });
  d->m_subject = ToDer(X509_get_subject_name(x509.get()),
                       [](const X509_NAME* n, unsigned char** o) { return i2d_X509_NAME(n, o); });

  // This is the algorithm named inside the signed part of the certificate, not the one beside the
  // signature.
  const X509_ALGOR* signature = X509_get0_tbs_sigalg(x509.get());
  const ASN1_OBJECT* signatureOid = nullptr;
  X509_ALGOR_get0(&signatureOid, nullptr, nullptr, signature);
  d->m_signatureOid = OidText(signatureOid);
  d->m_signatureParameters = Parameters(signature);

  X509_PUBKEY* publicKey = X509_get_X509_PUBKEY(x509.get());
  ASN1_OBJECT* keyOid = nullptr;
  const unsigned char* keyBits = nullptr;
  int keyLength = 0;
  X509_ALGOR* keyAlgorithm = nullptr;
  // The returned pointers belong to the X509, hence the copies. If the call fails, the key's OID,
  // parameters and bits stay empty and the certificate still decodes.
  if (X509_PUBKEY_get0_param(&keyOid, &keyBits, &keyLength, &keyAlgorithm, publicKey) == 1) {
    d->m_keyOid = OidText(keyOid);
    d->m_keyParameters = Parameters(keyAlgorithm);
    d->m_publicKey.assign(keyBits, keyBits + keyLength);
  }

  const int extensions = X509_get_ext_count(x509.get());
  for (int i = 0; i < extensions; ++i) {
    const X509_EXTENSION* extension = X509_get_ext(x509.get(), i);
    // The OID and value vectors grow in step, so the same index in both describes one extension.
    d->m_extensionOids.push_back(
        OidText(X509_EXTENSION_get_object(const_cast<X509_EXTENSION*>(extension))));
    const ASN1_OCTET_STRING* value =
        X509_EXTENSION_get_data(const_cast<X509_EXTENSION*>(extension));
    d->m_extensionValues.emplace_back(ASN1_STRING_get0_data(value),
                                      ASN1_STRING_get0_data(value) + ASN1_STRING_length(value));
  }
  // Pointers only once every buffer has its final place.
  for (int i = 0; i < extensions; ++i) {
    // A short std::string may keep its characters inside the object, so a pointer taken while
    // m_extensionOids was still growing could be left dangling by a reallocation.
    CERT_EXTENSION e{};
    e.pszObjId = d->m_extensionOids[i].data();
    e.fCritical = X509_EXTENSION_get_critical(X509_get_ext(x509.get(), i)) ? TRUE : FALSE;
    e.Value = Blob(d->m_extensionValues[i]);
    d->m_extensions.push_back(e);
  }
  info.SerialNumber = Blob(d->m_serial);
  info.SignatureAlgorithm.pszObjId = d->m_signatureOid.data();
  info.SignatureAlgorithm.Parameters = Blob(d->m_signatureParameters);
  info.Issuer = Blob(d->m_issuer);
  info.Subject = Blob(d->m_subject);
  info.NotBefore = ToFileTime(X509_get0_notBefore(x509.get()));
  info.NotAfter = ToFileTime(X509_get0_notAfter(x509.get()));
  info.SubjectPublicKeyInfo.Algorithm.pszObjId = d->m_keyOid.data();
  info.SubjectPublicKeyInfo.Algorithm.Parameters = Blob(d->m_keyParameters);
  // The last member is the count of unused bits in the final octet, given as zero.
  info.SubjectPublicKeyInfo.PublicKey = {static_cast<DWORD>(d->m_publicKey.size()),
                                         d->m_publicKey.empty() ? nullptr : d->m_publicKey.data(),
                                         0};
  info.cExtension = static_cast<DWORD>(d->m_extensions.size());
  // Taken after the last push_back, because growth would move the array.
  info.rgExtension = d->m_extensions.empty() ? nullptr : d->m_extensions.data();
  return d;
}

// Keeps its own copy of the DER next to the decoded form, so the caller's buffer can go away
// afterwards. Null means that Decode refused the input.
std::shared_ptr<Element> NewElement(const BYTE* der, DWORD size) {
  auto decoded = DecodedCertificate::Decode(der, size);
  if (!decoded) return nullptr;
  auto element = std::make_shared<Element>();
  element->der.assign(der, der + size);
  element->decoded = std::move(decoded);
  return element;
}

namespace {

// Least significant byte first, whatever the host's order: 0x01020304 is stored as 04 03 02 01.
void PutDword(Bytes& out, DWORD v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<BYTE>(v >> (8 * i)));
}
// Writes a count of UTF-16 units and then the units, low byte first, without a terminator. "ab"
// becomes 02 00 00 00 61 00 62 00. A null pointer is stored as the count 0xFFFFFFFF, so it reads
// back as null and not as an empty string with count 0.
void PutText(Bytes& out, LPCWSTR text) {
  if (!text) {
    PutDword(out, 0xFFFFFFFFu);
    return;
  }
  const DWORD n = static_cast<DWORD>(std::char_traits<char16_t>::length(text));
  PutDword(out, n);
  for (DWORD i = 0; i < n; ++i) {
    out.push_back(static_cast<BYTE>(text[i]));
    out.push_back(static_cast<BYTE>(text[i] >> 8));
  }
}
}  // namespace

// The order of fields here is the format ParseKeyProvInfo reads, so the two must change together.
// Provider parameters are not stored; GiveKeyProvInfo returns those members as zero.
Bytes SerializeKeyProvInfo(const CRYPT_KEY_PROV_INFO& info) {
  Bytes out;
  PutDword(out, info.dwProvType);
  PutDword(out, info.dwFlags);
  PutDword(out, info.dwKeySpec);
  PutText(out, info.pwszContainerName);
  PutText(out, info.pwszProvName);
  return out;
}

// ---- the live-context table

PCCERT_CONTEXT NewContext(const std::shared_ptr<StoreObject>& store,
                          const std::shared_ptr<Element>& element, std::size_t position) {
  auto record = std::make_unique<ContextRecord>();
  // The shared pointers keep store and element alive while the record exists, which the raw
  // pointers set below in the public context depend on.
  record->store = store;
  record->element = element;
  record->position = position;
  record->context.dwCertEncodingType = X509_ASN_ENCODING | PKCS_7_ASN_ENCODING;
  // Callers get non-const pointers from CryptoAPI too; they never write through them.
  record->context.pbCertEncoded = const_cast<BYTE*>(element->der.data());
  record->context.cbCertEncoded = static_cast<DWORD>(element->der.size());
  record->context.pCertInfo = const_cast<CERT_INFO*>(&element->decoded->Info());
  record->context.hCertStore = store->Handle();
  // Taken before the record is moved into the map. Moving the unique_ptr leaves the record where
  // it is, so the address remains right.
  const CERT_CONTEXT* pointer = &record->context;
  // Balanced by the store's ReleaseContext when the last reference to this context goes.
  store->AddContext();
  ContextTable& table = Contexts();
  std::lock_guard lock(table.mutex);
  table.records.emplace(pointer, std::move(record));
  return pointer;
}

// The way from a caller's pointer to its store and element. The pointer serves purely as a lookup
// key, so a null, freed or foreign one gives nullopt and is not dereferenced.
std::optional<ContextView> FindContext(PCCERT_CONTEXT context) {
  if (!context) return std::nullopt;
  ContextTable& table = Contexts();
  std::lock_guard lock(table.mutex);
  const auto it = table.records.find(context);
  if (it == table.records.end()) return std::nullopt;
  return ContextView{it->second->store, it->second->element, it->second->position};
}

// Hands out no new pointer: the holders share one record, and each successful call here needs a
// matching ReleaseContext. Null is never a key, so it simply is not found.
bool DuplicateContext(PCCERT_CONTEXT context) {
  ContextTable& table = Contexts();
  std::lock_guard lock(table.mutex);
  const auto it = table.records.find(context);
  if (it == table.records.end()) return false;
  ++it->second->references;
  return true;
}

bool ReleaseContext(PCCERT_CONTEXT context) {
  // Declared outside the locked block so that the record, and the references it holds, is
  // destroyed after the mutex is released.
  std::unique_ptr<ContextRecord> last;
  {
    ContextTable& table = Contexts();
    std::lock_guard lock(table.mutex);
    const auto it = table.records.find(context);
    if (it == table.records.end()) return false;
    // While other holders remain, the record stays in the table and the pointer remains valid for
    // them.
    if (--it->second->references > 0) return true;
    last = std::move(it->second);
    table.records.erase(it);
  }
  // Outside the table's lock: this may close the store's token and free a key container.
  last->store->ReleaseContext();
  return true;
}

}  // namespace platform::certstore

using namespace platform::certstore;

namespace {

// Which property map a read looks at first.
const Bytes* FindProperty(const Element& element, DWORD id) {
  // Values set with the inhibit-persist flag live in memoryProperties and hide a stored value of
  // the same id. The returned pointer leads into the map, so the callers hold the store's mutex
  // for as long as they use it.
  if (auto it = element.memoryProperties.find(id); it != element.memoryProperties.end())
    return &it->second;
  if (auto it = element.properties.find(id); it != element.properties.end()) return &it->second;
  return nullptr;
}

// The two flags keep a null string apart from an empty one.
struct KeyProvInfo {
  DWORD type = 0, flags = 0, keySpec = 0;
  bool hasContainer = false, hasProvider = false;
  std::u16string container, provider;
};
// Reads what SerializeKeyProvInfo wrote. It succeeds only if the fields use up the input exactly,
// so cut-off data and trailing bytes both fail. The shortest valid input is 20 bytes: three
// numbers and two string counts.
bool ParseKeyProvInfo(const Bytes& b, KeyProvInfo& out) {
  size_t at = 0;
  auto dword = [&](DWORD& v) {
    if (at + 4 > b.size()) return false;
    v = DWORD(b[at]) | DWORD(b[at + 1]) << 8 | DWORD(b[at + 2]) << 16 | DWORD(b[at + 3]) << 24;
    at += 4;
    return true;
  };
  auto text = [&](bool& present, std::u16string& s) {
    DWORD n = 0;
    if (!dword(n)) return false;
    present = n != 0xFFFFFFFFu;
    if (!present) return true;
    // Dividing the bytes left avoids the overflow that n * 2 could have in 32 bits. With 7 bytes
    // left, a count of 3 passes and 4 fails.
    if (n > (b.size() - at) / 2) return false;
    for (DWORD i = 0; i < n; ++i, at += 2)
      s.push_back(static_cast<char16_t>(b[at] | (b[at + 1] << 8)));
    return true;
  };
  return dword(out.type) && dword(out.flags) && dword(out.keySpec) &&
         text(out.hasContainer, out.container) && text(out.hasProvider, out.provider) &&
         at == b.size();
}

// Follows the usual CryptoAPI size protocol. A null pvData asks for the size; a short buffer gets
// the needed size and ERROR_MORE_DATA with nothing copied. A 20-byte hash offered 16 bytes fails
// and sets *pcbData to 20. pcbData must not be null.
BOOL GiveBytes(const void* bytes, DWORD size, void* pvData, DWORD* pcbData) {
  if (!pvData) {
    *pcbData = size;
    return TRUE;
  }
  if (*pcbData < size) {
    *pcbData = size;
    return Fail(ERROR_MORE_DATA);
  }
  if (size) std::memcpy(pvData, bytes, size);
  *pcbData = size;
  return TRUE;
}

// The flat CRYPT_KEY_PROV_INFO with its strings behind it in one buffer, as CryptoAPI lays it out.
BOOL GiveKeyProvInfo(const KeyProvInfo& info, void* pvData, DWORD* pcbData) {
  const size_t head = sizeof(CRYPT_KEY_PROV_INFO);
  // Lengths include the terminating zero. For container "ab" and provider "x" the strings take 6
  // and 4 bytes, so the total is the structure plus 10 and the provider starts 6 bytes after it.
  const size_t containerBytes =
      info.hasContainer ? (info.container.size() + 1) * sizeof(char16_t) : 0;
  const size_t providerBytes = info.hasProvider ? (info.provider.size() + 1) * sizeof(char16_t) : 0;
  const DWORD size = static_cast<DWORD>(head + containerBytes + providerBytes);
  if (!pvData) {
    *pcbData = size;
    return TRUE;
  }
  if (*pcbData < size) {
    *pcbData = size;
    return Fail(ERROR_MORE_DATA);
  }
  auto* base = static_cast<BYTE*>(pvData);
  // The structure is built locally and copied in at the end, so no write goes through a
  // CRYPT_KEY_PROV_INFO pointer into a buffer of unknown alignment. Its string pointers lead into
  // the caller's own buffer, so they are wrong for a copy of that buffer made elsewhere.
  CRYPT_KEY_PROV_INFO out{};
  out.dwProvType = info.type;
  out.dwFlags = info.flags;
  out.dwKeySpec = info.keySpec;
  BYTE* text = base + head;
  if (info.hasContainer) {
    std::memcpy(text, info.container.c_str(), containerBytes);
    out.pwszContainerName = reinterpret_cast<LPWSTR>(text);
    text += containerBytes;
  }
  if (info.hasProvider) {
    std::memcpy(text, info.provider.c_str(), providerBytes);
    out.pwszProvName = reinterpret_cast<LPWSTR>(text);
  }
  std::memcpy(base, &out, head);
  *pcbData = size;
  return TRUE;
}

}  // namespace

PCCERT_CONTEXT CertCreateCertificateContext(DWORD dwCertEncodingType, const BYTE* pbCertEncoded,
                                            DWORD cbCertEncoded) noexcept {
  return Guarded(
      [&]() -> PCCERT_CONTEXT {
        if (!(dwCertEncodingType & X509_ASN_ENCODING) || !pbCertEncoded) {
          SetLastError(kInvalidArg);
          return nullptr;
        }
        auto element = NewElement(pbCertEncoded, cbCertEncoded);
        if (!element) {
          SetLastError(CRYPT_E_ASN1_BADTAG);
          return nullptr;
        }
        // A context needs a store behind it, so a new one is made that holds just this element, at
        // position 0. The handle must be closed after NewContext has registered the context with
        // the store, not before.
        auto state = std::make_shared<StoreState>();
        state->elements.push_back(element);
        const HCERTSTORE handle = StoreObject::Insert(state);
        auto store = StoreObject::Find(handle);
        PCCERT_CONTEXT context = NewContext(store, element, 0);
        CertCloseStore(handle, 0);  // the context alone keeps its store
        return context;
      },
      nullptr);
}

// Gives back the same pointer with its count raised, so the caller owes one more
// CertFreeCertificateContext. An unknown pointer gives null.
PCCERT_CONTEXT CertDuplicateCertificateContext(PCCERT_CONTEXT pCertContext) noexcept {
  return Guarded(
      [&]() -> PCCERT_CONTEXT { return DuplicateContext(pCertContext) ? pCertContext : nullptr; },
      nullptr);
}

BOOL CertFreeCertificateContext(PCCERT_CONTEXT pCertContext) noexcept {
  // Freeing null counts as success, whereas a pointer missing from the table is an error.
  if (!pCertContext) return TRUE;
  return Guarded([&]() -> BOOL { return ReleaseContext(pCertContext) ? TRUE : Fail(kInvalidArg); },
                 FALSE);
}

BOOL CertGetCertificateContextProperty(PCCERT_CONTEXT pCertContext, DWORD dwPropId, void* pvData,
                                       DWORD* pcbData) noexcept {
  return Guarded(
      [&]() -> BOOL {
        const auto view = FindContext(pCertContext);
        if (!view || !pcbData) return Fail(kInvalidArg);
        const Element& element = *view->element;
        // The hashes are computed from the DER on request and are never looked up as properties,
        // which is why CertSetCertificateContextProperty refuses these two ids.
        if (dwPropId == CERT_SHA1_HASH_PROP_ID || dwPropId == CERT_MD5_HASH_PROP_ID) {
          BYTE digest[EVP_MAX_MD_SIZE];
          unsigned int n = 0;
          const EVP_MD* md = dwPropId == CERT_SHA1_HASH_PROP_ID ? EVP_sha1() : EVP_md5();
          if (EVP_Digest(element.der.data(), element.der.size(), digest, &n, md, nullptr) != 1)
            return Fail(static_cast<DWORD>(E_FAIL));
          return GiveBytes(digest, n, pvData, pcbData);
        }
        // Held until the bytes are copied out, since FindProperty returns pointers into maps that
        // a concurrent set may change.
        std::lock_guard lock(view->store->State().mutex);
        if (dwPropId == CERT_KEY_PROV_INFO_PROP_ID || dwPropId == CERT_KEY_SPEC_PROP_ID) {
          // A key spec set on its own wins; without one, it is taken from the key provider
          // information.
          const Bytes* keyType = dwPropId == CERT_KEY_SPEC_PROP_ID
                                     ? FindProperty(element, CERT_KEY_SPEC_PROP_ID)
                                     : nullptr;
          if (keyType)
            return GiveBytes(keyType->data(), static_cast<DWORD>(keyType->size()), pvData, pcbData);
          const Bytes* raw = FindProperty(element, CERT_KEY_PROV_INFO_PROP_ID);
          KeyProvInfo info;
          // Provider information that does not parse is reported just like a missing property.
          if (!raw || !ParseKeyProvInfo(*raw, info)) return Fail(CRYPT_E_NOT_FOUND);
          if (dwPropId == CERT_KEY_SPEC_PROP_ID)
            return GiveBytes(&info.keySpec, sizeof(DWORD), pvData, pcbData);
          return GiveKeyProvInfo(info, pvData, pcbData);
        }
        const Bytes* value = FindProperty(element, dwPropId);
        if (!value) return Fail(CRYPT_E_NOT_FOUND);
        return GiveBytes(value->data(), static_cast<DWORD>(value->size()), pvData, pcbData);
      },
      FALSE);
}

BOOL CertSetCertificateContextProperty(PCCERT_CONTEXT pCertContext, DWORD dwPropId, DWORD dwFlags,
                                       const void* pvData) noexcept {
  return Guarded(
      [&]() -> BOOL {
        const auto view = FindContext(pCertContext);
        // Accepts ids from 1 to 0xFFFF apart from the computed hashes and the two that carry live
        // handles, which have no form here that could be stored.
        if (!view || (dwFlags & ~CERT_SET_PROPERTY_INHIBIT_PERSIST_FLAG) != 0 || dwPropId == 0 ||
            dwPropId > 0xFFFF || dwPropId == CERT_SHA1_HASH_PROP_ID ||
            dwPropId == CERT_MD5_HASH_PROP_ID || dwPropId == 1 /* CERT_KEY_PROV_HANDLE_PROP_ID */ ||
            dwPropId == 5 /* CERT_KEY_CONTEXT_PROP_ID */)
          return Fail(kInvalidArg);
        std::optional<Bytes> value;  // none: remove
        // What pvData points at depends on the id: a CRYPT_KEY_PROV_INFO, a bare DWORD, or for the
        // other ids a CRYPT_DATA_BLOB. The bytes are copied before any lock is taken.
        if (pvData) {
          if (dwPropId == CERT_KEY_PROV_INFO_PROP_ID) {
            value = SerializeKeyProvInfo(*static_cast<const CRYPT_KEY_PROV_INFO*>(pvData));
          } else if (dwPropId == CERT_KEY_SPEC_PROP_ID) {
            const auto* keyType = static_cast<const BYTE*>(pvData);
            value = Bytes(keyType, keyType + sizeof(DWORD));
          } else {
            const auto* blob = static_cast<const CRYPT_DATA_BLOB*>(pvData);
            if (blob->cbData && !blob->pbData) return Fail(kInvalidArg);
            value = Bytes(blob->pbData, blob->pbData + blob->cbData);
          }
        }
        StoreState& state = view->store->State();
        if (state.readOnly) return Fail(kAccessDenied);
        const std::shared_ptr<Element> element = view->element;
        // Such a value goes to the element's memory map without passing through ChangeStore.
        // Removing it uncovers a stored value of the same id, if there is one.
        if (dwFlags & CERT_SET_PROPERTY_INHIBIT_PERSIST_FLAG) {
          std::lock_guard lock(state.mutex);
          if (value)
            element->memoryProperties[dwPropId] = *value;
          else
            element->memoryProperties.erase(dwPropId);
          return TRUE;
        }
        const DWORD rc = ChangeStore(state, [&](ElementList& elements) -> DWORD {
          // The store's own copy: a certificate removed from its store keeps its properties here.
          const auto held = std::find_if(elements.begin(), elements.end(),
                                         [&](const auto& e) { return e == element; });
          Element& target = held == elements.end() ? *element : **held;
          // A leftover memory value would hide the new stored one from FindProperty, and after a
          // removal the property would still seem to be set.
          target.memoryProperties.erase(dwPropId);
          if (value)
            target.properties[dwPropId] = *value;
          else
            target.properties.erase(dwPropId);
          return 0;
        });
        return rc == 0 ? TRUE : Fail(rc);
      },
      FALSE);
}

DWORD CertGetNameStringA(PCCERT_CONTEXT pCertContext, DWORD dwType, DWORD dwFlags, void* pvTypePara,
                         LPSTR pszNameString, DWORD cchNameString) noexcept {
  // Errors show up as an empty name, which is reported as length 1, since this call returns a
  // character count and has no failure value.
  std::string name;
  try {
    if (const auto view = FindContext(pCertContext)) {
      const Element& element = *view->element;
      // The certificate is parsed again because an element keeps the DER and its CERT_INFO form
      // but no X509.
      const unsigned char* p = element.der.data();
      std::unique_ptr<X509, X509Free> x509(
          d2i_X509(nullptr, &p, static_cast<long>(element.der.size())));
      const X509_NAME* subject =
          x509 ? ((dwFlags & CERT_NAME_ISSUER_FLAG) ? X509_get_issuer_name(x509.get())
                                                    : X509_get_subject_name(x509.get()))
               : nullptr;
      if (subject && dwType == CERT_NAME_FRIENDLY_DISPLAY_TYPE) {
        std::lock_guard lock(view->store->State().mutex);
        if (const Bytes* friendly = FindProperty(element, CERT_FRIENDLY_NAME_PROP_ID)) {
          std::u16string wide;
          // The property holds UTF-16 with the low byte first, so 41 00 42 00 00 00 reads as "AB"
          // once trailing zeros are dropped. An odd last byte is ignored.
          for (size_t i = 0; i + 1 < friendly->size(); i += 2)
            wide.push_back(static_cast<char16_t>((*friendly)[i] | ((*friendly)[i + 1] << 8)));
          while (!wide.empty() && wide.back() == u'\0') wide.pop_back();
          name = platform::Utf16ToUtf8(wide);
        }
      }
      // Also the fallback for the friendly type when no friendly name is set or it is blank.
      if (subject && name.empty() &&
          (dwType == CERT_NAME_SIMPLE_DISPLAY_TYPE || dwType == CERT_NAME_FRIENDLY_DISPLAY_TYPE))
        name = SimpleDisplayName(subject);
      if (subject && dwType == CERT_NAME_ATTR_TYPE && pvTypePara) {
        if (ASN1_OBJECT* oid = OBJ_txt2obj(static_cast<const char*>(pvTypePara), 1)) {
          name = EntryValue(subject, X509_NAME_get_index_by_OBJ(subject, oid, -1));
          ASN1_OBJECT_free(oid);
        }
      }
    }
  } catch (...) {
    platform::NoteCaught(__func__);
    name.clear();
  }
  // The count includes the terminator, and a call without a buffer returns it as the size to
  // allocate.
  const DWORD needed = static_cast<DWORD>(name.size()) + 1;
  if (!pszNameString || cchNameString == 0) return needed;
  // Cuts the name to fit and leaves room for the terminator. "Alice" needs 6; with a buffer of 4
  // the result is "Ali" and the return value 4.
  const DWORD copied = std::min(needed, cchNameString) - 1;
  std::memcpy(pszNameString, name.data(), copied);
  pszNameString[copied] = '\0';
  return copied + 1;
}
