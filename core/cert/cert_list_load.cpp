// CqemCertList: loading certificate files, folders, ZIP archives and system stores.
#include <atomic>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/result_codes.h"
#include "core/base/path.h"
#include "core/base/wide_string.h"
#include "core/cert/cert_list.h"
#include "core/cert/certificate.h"
#include "core/cert/internal/cert_file_names.h"
#include "core/cert/internal/store_usage.h"
#include "core/zip/zip_reader.h"
#include "platform/certstore/cert_store.h"
#include "platform/os/find_file.h"
#include "platform/os/file.h"
#include "platform/os/last_error.h"

using qem::cert::IsCertificateFileName;

namespace {

// A new certificate from image, decoded, with the kind and level of the loader; null when the
// image does not decode (its result through decoded).
std::unique_ptr<CqemCertificate> DecodeLoaded(const CqemString& image, BYTE kind, BYTE level,
                                              DWORD* decoded) {
  auto certificate = std::make_unique<CqemCertificate>();
  DWORD rc = certificate->m_der.SetBytes(image.GetData(), image.GetLength());
  if (CqemSucceeded(rc)) rc = certificate->Decode();
  if (decoded) *decoded = rc;
  // Only the result 1 counts as decoded; any other code gives null, even one CqemSucceeded
  // accepts, so callers must test the pointer and not *decoded.
  if (rc != 1) return nullptr;
  // A kind that Decode found itself wins; the loader's kind only fills in for 0. The trust level
  // is set without such a test.
  if (certificate->m_bKind == 0) certificate->m_bKind = kind;
  certificate->m_bTrustLevel = level;
  return certificate;
}

// The DER OID contents (without tag and length) a store's enhanced-key-usage property names.
constexpr BYTE kClientAuth[] = {0x2B, 0x06, 0x01, 0x05, 0x05, 0x07, 0x03, 0x02};
constexpr BYTE kEmailProtection[] = {0x2B, 0x06, 0x01, 0x05, 0x05, 0x07, 0x03, 0x04};
constexpr BYTE kSmartCardLogon[] = {0x2B, 0x06, 0x01, 0x04, 0x01, 0x82, 0x37, 0x14, 0x02, 0x02};

template <size_t N>
bool SameOid(const BYTE* content, size_t length, const BYTE (&oid)[N]) noexcept {
  // The lengths are compared first, so memcmp never reads beyond a shorter content and a mere
  // prefix does not match.
  return length == N && std::memcmp(content, oid, N) == 0;
}

// Reads a DER length at data[pos]: false when it does not fit in end.
bool ReadLength(const BYTE* data, size_t end, size_t& pos, size_t& length) noexcept {
  // On success pos stands on the first content byte. The bytes 82 01 0A give count 2 and length
  // 0x010A = 266. After a failure pos may already have moved.
  if (pos >= end) return false;
  const BYTE first = data[pos++];
  if (first < 0x80) {
    length = first;
  } else {
    const size_t count = first & 0x7F;
    // Count 0 is the indefinite form, which DER does not allow. At most three length bytes keep
    // the value below 0x1000000, so the shifts cannot overflow.
    if (count == 0 || count > 3 || end - pos < count) return false;
    length = 0;
    for (size_t i = 0; i < count; ++i) length = (length << 8) | data[pos++];
  }
  // Written as a subtraction because pos + length could wrap; pos is never beyond end here.
  return length <= end - pos;
}

}  // namespace

namespace qem::cert {

// The usage bits of an enhanced-key-usage property (SEQUENCE OF OID); all bits without one.
DWORD StoreUsageBits(PCCERT_CONTEXT context, DWORD keyKind, const StoreUsageValues& values) {
  // The property is asked for twice, first for its size and then for its bytes. If either call
  // fails, the certificate counts as unrestricted.
  DWORD size = 0;
  if (!CertGetCertificateContextProperty(context, CERT_ENHKEY_USAGE_PROP_ID, nullptr, &size) ||
      size == 0)
    return 0xFFFFFFFFu;
  std::vector<BYTE> der(size);
  if (!CertGetCertificateContextProperty(context, CERT_ENHKEY_USAGE_PROP_ID, der.data(), &size) ||
      size == 0)
    return 0xFFFFFFFFu;
  // Position 0 holds the tag, which is tested below together with the length. Since size is not 0,
  // der[0] exists.
  size_t pos = 1;
  size_t length = 0;
  // A property that is present but malformed gives no bits at all, so KeepStoreCertificate drops
  // the certificate whatever the mask.
  if (der[0] != 0x30 || !ReadLength(der.data(), size, pos, length)) return 0;
  if (length == 0) return 0xFFFFFFFFu;  // an empty property restricts nothing either
  const size_t end = pos + length;
  DWORD bits = 0;
  while (pos < end) {
    const BYTE tag = der[pos++];
    size_t oidLength = 0;
    // A broken element ends the walk, but the bits found before it still count.
    if (!ReadLength(der.data(), end, pos, oidLength)) break;
    if (tag == 0x06) {
      const BYTE* oid = der.data() + pos;
      if (SameOid(oid, oidLength, kClientAuth)) bits |= values.clientAuth;
      if (SameOid(oid, oidLength, kEmailProtection)) {
        // The mail usage depends on the key: bit 1 of keyKind gives the exchange value, bit 2 the
        // signature value, and keyKind 3 gives both.
        if (keyKind & 1) bits |= values.emailExchange;
        if (keyKind & 2) bits |= values.emailSignature;
      }
      if (SameOid(oid, oidLength, kSmartCardLogon)) bits |= values.smartCardLogon;
    }
    // Elements that are not OIDs and OIDs not compared above are stepped over. A list made up of
    // these alone returns 0, unlike an empty list.
    pos += oidLength;
  }
  return bits;
}

// The store key's provider data, when the context names one.
void TakeStoreProviderInfo(PCCERT_CONTEXT context, CqemCertificate& certificate) {
  DWORD size = 0;
  if (!CertGetCertificateContextProperty(context, CERT_KEY_PROV_INFO_PROP_ID, nullptr, &size) ||
      size < sizeof(CRYPT_KEY_PROV_INFO))
    return;
  // Aligned storage for the structure and the texts behind it.
  std::vector<ULONGLONG> buffer((size + sizeof(ULONGLONG) - 1) / sizeof(ULONGLONG));
  // The element count is rounded up, so size 20 gives 3 elements or 24 bytes. The call also writes
  // the texts into this buffer, and the structure's pointers lead there, so buffer must live until
  // both names are converted.
  if (!CertGetCertificateContextProperty(context, CERT_KEY_PROV_INFO_PROP_ID, buffer.data(), &size))
    return;
  const auto* info = reinterpret_cast<const CRYPT_KEY_PROV_INFO*>(buffer.data());
  // A failed conversion is ignored; the provider type and key spec below are taken all the same.
  if (info->pwszProvName) (void)CqemWString(info->pwszProvName).ToText(certificate.m_providerName);
  if (info->pwszContainerName)
    (void)CqemWString(info->pwszContainerName).ToText(certificate.m_containerName);
  certificate.m_dwProviderType = info->dwProvType;
  certificate.m_dwKeySpec = info->dwKeySpec;
}

}  // namespace qem::cert

namespace {

using qem::cert::StoreUsageBits;
using qem::cert::TakeStoreProviderInfo;

// The values are matched to the fields by position, so reordering StoreUsageValues would change
// their meaning. The usageMask of LoadFromSystemStore is tested against these same bits.
constexpr qem::cert::StoreUsageValues kLoaderUsage = {0x1000, 0x2000, 0x30000, 0x100};

// The certificate of a store context with the store's data; null when it does not decode.
std::unique_ptr<CqemCertificate> FromContext(PCCERT_CONTEXT context, BYTE level) {
  CqemString image;
  if (!CqemSucceeded(image.SetBytes(context->pbCertEncoded, context->cbCertEncoded)))
    return nullptr;
  // Kind 0 means the loader has none to offer, so the kind is whatever Decode set.
  std::unique_ptr<CqemCertificate> certificate = DecodeLoaded(image, 0, level, nullptr);
  if (!certificate) return nullptr;
  char name[128] = {};
  // The returned length includes the terminating zero, so 1 stands for an empty name, which must
  // not become the friendly name.
  if (CertGetNameStringA(context, CERT_NAME_SIMPLE_DISPLAY_TYPE, 0, nullptr, name, sizeof name) > 1)
    certificate->m_friendlyName.SetText(name);
  TakeStoreProviderInfo(context, *certificate);
  return certificate;
}

// Whether a store certificate passes the filters of LoadFromSystemStore.
bool KeepStoreCertificate(const CqemCertificate& certificate, DWORD keyKind, DWORD usageBits,
                          const char* provider, DWORD usageMask, DWORD flags) noexcept {
  // A certificate without a usage property has all bits set and passes every mask but 0; mask 0
  // drops everything.
  if ((usageMask & usageBits) == 0) return false;
  // If either low flag bit is set, the key kind alone decides, and container and provider are not
  // looked at. Flags 1 with keyKind 2 drops the certificate, with keyKind 3 it stays.
  if (flags & 3) return (keyKind & flags & 3) != 0;
  // Without a container name the provider cannot be compared. The certificate is kept unless the
  // top flag bit demands a container.
  if (certificate.m_containerName.GetLength() == 0) return (flags & 0x80000000u) == 0;
  if (!provider) return true;
  // The provider name must match exactly, including case.
  return certificate.m_providerName.GetLength() == std::strlen(provider) &&
         std::memcmp(certificate.m_providerName.GetText(), provider, std::strlen(provider)) == 0;
}

}  // namespace

DWORD CqemCertList::LoadFile(const char* path, BYTE kind, BYTE level) noexcept {
  if (!path) return QEM_E_INVALID_PARAMETER;
  // Archives are handled before the name test below, which is meant for single certificate files.
  if (CqemEndsWithNoCase(path, ".zip")) {
    const DWORD rc = LoadFromZip(path, kind, level);
    // Every success of the archive becomes QEM_S_OK, even when no entry gave a certificate.
    return CqemSucceeded(rc) ? QEM_S_OK : rc;
  }
  if (!IsCertificateFileName(path)) return QEM_E_INVALID_PARAMETER;
  try {
    CqemString image;
    DWORD rc = image.LoadFile(path);
    if (rc != 1 && rc != QEM_S_OK) return rc;
    if (image.GetLength() == 0) return 0;  // an empty file holds no certificate
    std::unique_ptr<CqemCertificate> certificate = DecodeLoaded(image, kind, level, &rc);
    // An undecodable file is reported as 0, like an empty one; the decoder's own code in rc is not
    // passed on.
    if (!certificate) return 0;
    rc = AddUnique(std::move(certificate));
    // A 0 from AddUnique is reported as success here, so 0 from LoadFile keeps meaning that the
    // file gave no certificate.
    return rc == 0 ? QEM_S_OK : rc;
  } catch (const std::bad_alloc&) {
    return QEM_E_MEMORY;
  }
}

DWORD CqemCertList::LoadFolder(const char* folder, BYTE kind, BYTE level) noexcept {
  if (!folder) return QEM_E_INVALID_PARAMETER;
  try {
    std::string base(folder);
    // An empty folder name stays empty, so the pattern becomes a plain *.* and the current
    // directory is searched.
    if (!base.empty() && base.back() != '/' && base.back() != '\\') base += '/';
    WIN32_FIND_DATAA found{};
    HANDLE search = FindFirstFileA((base + "*.*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
      // An empty folder is no failure; a missing or unreadable one is.
      return GetLastError() == ERROR_FILE_NOT_FOUND ? QEM_S_OK : CqemLastErrorStatus();
    }
    do {
      // Subfolders are not entered. In a do-while loop continue jumps to the condition, so
      // FindNextFileA still moves on.
      if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
      const std::string_view name(found.cFileName);
      // The result of a single file is ignored, so one unreadable file does not stop the rest of
      // the folder.
      if (IsCertificateFileName(name) || CqemEndsWithNoCase(name, ".zip"))
        (void)LoadFile((base + found.cFileName).c_str(), kind, level);
    } while (FindNextFileA(search, &found));
    FindClose(search);
    return QEM_S_OK;
  } catch (const std::bad_alloc&) {
    return QEM_E_MEMORY;
  }
}

DWORD CqemCertList::LoadFromZip(const char* path, BYTE kind, BYTE level) noexcept {
  if (!path) return QEM_E_INVALID_PARAMETER;
  CqemZipReader zip;
  const DWORD opened = zip.Open(path);
  if (!CqemSucceeded(opened)) return opened;
  // Open can succeed without an open archive; its code is then returned as it is.
  if (!zip.IsOpen()) return opened;  // no archive: nothing to list
  DWORD position = 0;
  CqemZipEntry entry;
  while (zip.NextEntry(position, entry)) {
    const std::string_view name(entry.name.GetText(), entry.name.GetLength());
    if (!IsCertificateFileName(name)) continue;
    // The try stands inside the loop so that a lack of memory costs one entry and not the rest of
    // the archive.
    try {
      CqemString image;
      if (!zip.ExtractEntry(image, entry) || image.GetLength() == 0) continue;
      std::unique_ptr<CqemCertificate> certificate = DecodeLoaded(image, kind, level, nullptr);
      // Entries go through Add, whereas LoadFile and LoadFromSystemStore use AddUnique.
      if (certificate) (void)Add(std::move(certificate));
    } catch (const std::bad_alloc&) {
      // This entry is left out; the others may still fit.
    }
  }
  return opened;
}

DWORD CqemCertList::LoadFromSystemStore(const char* storeName, const char* provider,
                                        DWORD usageMask, DWORD flags, BYTE level) noexcept {
  HCERTSTORE store = CertOpenSystemStoreA(0, storeName);
  if (!store) return CqemLastErrorStatus();
  PCCERT_CONTEXT context = nullptr;
  // Each call releases the context passed in, so the body must not free it and may leave early
  // with continue. At the null that ends the walk, no context is left to release.
  while ((context = CertEnumCertificatesInStore(store, context)) != nullptr) {
    try {
      std::unique_ptr<CqemCertificate> certificate = FromContext(context, level);
      if (!certificate) continue;
      DWORD keyKind = 0;
      DWORD size = sizeof keyKind;
      // Without a key spec property the key kind comes from the certificate's own usage class. It
      // must be settled before StoreUsageBits, which needs it for the mail bits.
      if (!CertGetCertificateContextProperty(context, CERT_KEY_SPEC_PROP_ID, &keyKind, &size))
        keyKind = certificate->GetUsageClass();
      const DWORD usageBits = StoreUsageBits(context, keyKind, kLoaderUsage);
      if (KeepStoreCertificate(*certificate, keyKind, usageBits, provider, usageMask, flags))
        (void)AddUnique(std::move(certificate));
    } catch (const std::bad_alloc&) {
      // This certificate is left out; the walk goes on.
    }
  }
  CertCloseStore(store, 0);
  // The result is 1 even when no certificate passed the filters.
  return 1;
}
