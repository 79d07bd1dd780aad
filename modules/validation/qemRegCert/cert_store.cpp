// The registration's certificate store on the platform's stores; the key link and the
// extended-key-usage property of a card certificate.
#include "modules/validation/qemRegCert/cert_store.h"

#include <openssl/objects.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <memory>

#include "modules/validation/qemRegCert/card_certificate_facts.h"
#include "platform/contract/result_codes.h"
#include "platform/os/text.h"

namespace {

constexpr char kProviderName[] = "Quillbox CSP";
constexpr DWORD kProviderType = 1;
constexpr DWORD kNoOpenStore = 0xE100FFF2;

constexpr char kClientAuth[] = "1.3.6.1.5.5.7.3.2";
constexpr char kEmailProtection[] = "1.3.6.1.5.5.7.3.4";
constexpr char kSmartCardLogon[] = "1.3.6.1.4.1.311.20.2.2";
constexpr char kCodeSigning1[] = "1.3.6.1.4.1.311.10.3.1";
constexpr char kCodeSigning9[] = "1.3.6.1.4.1.311.10.3.9";
constexpr char kEnrollmentAgent[] = "1.3.6.1.4.1.311.20.2.1";

struct EkuFree {
  void operator()(EXTENDED_KEY_USAGE* e) const noexcept { EXTENDED_KEY_USAGE_free(e); }
};

struct ContextFree {
  void operator()(const CERT_CONTEXT* c) const noexcept { (void)CertFreeCertificateContext(c); }
};
using ContextPtr = std::unique_ptr<const CERT_CONTEXT, ContextFree>;

// The usages the card profile gives the store copy; empty: no property.
std::vector<std::string> ProfileUsages(const CqemRegCertEntry& entry,
                                       const CqemCardCertificateFacts& facts, DWORD keySpec) {
  const DWORD usage = entry.usageFlags;
  if (facts.HasUsage(kCodeSigning1)) return {kCodeSigning1};
  if (facts.HasUsage(kCodeSigning9)) return {kCodeSigning9};
  if (keySpec == 2 && facts.HasUsage(kEnrollmentAgent)) return {kEnrollmentAgent};
  const bool signing = keySpec == 2 || keySpec == 3;
  if (signing && (usage == 0x100 || usage == 0x200 || usage == 0x300)) return {kEmailProtection};
  if (signing && usage == CqemRegCertEntry::kUsageAuthentication) return {kClientAuth};
  if (keySpec == 2 && facts.CertSign()) return {};
  if (signing) return {kClientAuth, kEmailProtection, kSmartCardLogon};
  return {kEmailProtection};
}

std::string EncodedUsages(const std::vector<std::string>& oids) {
  std::unique_ptr<EXTENDED_KEY_USAGE, EkuFree> eku(sk_ASN1_OBJECT_new_null());
  for (const auto& oid : oids) {
    ASN1_OBJECT* object = OBJ_txt2obj(oid.c_str(), 1);
    if (!object || !sk_ASN1_OBJECT_push(eku.get(), object)) {
      ASN1_OBJECT_free(object);
      return {};
    }
  }
  unsigned char* der = nullptr;
  const int length = i2d_EXTENDED_KEY_USAGE(eku.get(), &der);
  if (length <= 0) return {};
  std::string out(reinterpret_cast<char*>(der), static_cast<size_t>(length));
  OPENSSL_free(der);
  return out;
}

// The container named by a certificate's key link; empty without one.
std::string LinkedContainer(PCCERT_CONTEXT context) {
  DWORD size = 0;
  if (!CertGetCertificateContextProperty(context, CERT_KEY_PROV_INFO_PROP_ID, nullptr, &size))
    return {};
  std::vector<BYTE> buffer(size);
  if (!CertGetCertificateContextProperty(context, CERT_KEY_PROV_INFO_PROP_ID, buffer.data(), &size))
    return {};
  const auto* info = reinterpret_cast<const CRYPT_KEY_PROV_INFO*>(buffer.data());
  return info->pwszContainerName
             ? platform::Utf16ToUtf8(reinterpret_cast<const char16_t*>(info->pwszContainerName))
             : std::string();
}

}  // namespace

std::string CqemCardCertificateDer(const std::string& image) {
  if (!image.empty() && static_cast<unsigned char>(image[0]) == 0x30) return image;
  // 06 03 55 04 24: the userCertificate OID, then the certificate.
  static const std::string kUserCertificate("\x06\x03\x55\x04\x24", 5);
  if (image.compare(0, kUserCertificate.size(), kUserCertificate) == 0 &&
      image.size() > kUserCertificate.size() &&
      static_cast<unsigned char>(image[kUserCertificate.size()]) == 0x30)
    return image.substr(kUserCertificate.size());
  return {};
}

CqemCertStore::~CqemCertStore() { (void)Close(); }

DWORD CqemCertStore::Open(Kind kind) noexcept {
  if (m_store) return QEM_S_OK;
  const char* name = kind == Kind::CA ? "CA" : kind == Kind::My ? "My" : "SPC";
  m_store = CertOpenStore(CERT_STORE_PROV_SYSTEM_A, 0, 0, CERT_SYSTEM_STORE_CURRENT_USER, name);
  return m_store ? QEM_S_OK : QEM_E_EXCEPTION;
}

DWORD CqemCertStore::Close() noexcept {
  for (PCCERT_CONTEXT context : m_found) (void)CertFreeCertificateContext(context);
  m_found.clear();
  if (!m_store) return QEM_S_OK;
  const BOOL closed = CertCloseStore(m_store, 0);
  m_store = nullptr;
  return closed ? QEM_S_OK : QEM_E_EXCEPTION;
}

PCCERT_CONTEXT CqemCertStore::FindExisting(const std::string& der) noexcept {
  if (!m_store && !CqemSucceeded(Open(Kind::My))) return nullptr;
  const std::string certificate = CqemCardCertificateDer(der);
  if (certificate.empty()) return nullptr;
  ContextPtr probe(CertCreateCertificateContext(
      X509_ASN_ENCODING | PKCS_7_ASN_ENCODING, reinterpret_cast<const BYTE*>(certificate.data()),
      static_cast<DWORD>(certificate.size())));
  if (!probe) return nullptr;
  PCCERT_CONTEXT found = CertFindCertificateInStore(m_store, X509_ASN_ENCODING, 0,
                                                    CERT_FIND_EXISTING, probe.get(), nullptr);
  if (found) {
    try {
      m_found.push_back(found);
    } catch (const std::bad_alloc&) {
      (void)CertFreeCertificateContext(found);
      return nullptr;
    }
  }
  return found;
}

void CqemCertStore::FreeFound(PCCERT_CONTEXT context) noexcept {
  const auto at = std::find(m_found.begin(), m_found.end(), context);
  if (at == m_found.end()) return;
  m_found.erase(at);
  (void)CertFreeCertificateContext(context);
}

bool CqemCertStore::HasKeyProvInfo(PCCERT_CONTEXT context) noexcept {
  DWORD size = 0;
  return CertGetCertificateContextProperty(context, CERT_KEY_PROV_INFO_PROP_ID, nullptr, &size);
}

bool CqemCertStore::Delete(const std::string& der) noexcept {
  PCCERT_CONTEXT found = FindExisting(der);
  if (!found) return false;
  m_found.erase(std::find(m_found.begin(), m_found.end(), found));
  return CertDeleteCertificateFromStore(found) != FALSE;
}

DWORD CqemCertStore::AddCardCertificate(const CqemRegCertEntry& entry) {
  if (!m_store) return kNoOpenStore;
  const std::string der = CqemCardCertificateDer(entry.der);
  if (der.empty()) return 0;
  const auto facts = CqemCardCertificateFacts::Of(der);
  ContextPtr context(CertCreateCertificateContext(
      X509_ASN_ENCODING, reinterpret_cast<const BYTE*>(der.data()), static_cast<DWORD>(der.size())));
  if (!context || !facts.parsed) return 0;

  // A card's container is linked to one certificate only; a copy of this one goes too.
  if (!entry.container.empty()) {
    for (PCCERT_CONTEXT c = nullptr; (c = CertEnumCertificatesInStore(m_store, c)) != nullptr;)
      if (LinkedContainer(c) == entry.container)
        (void)CertDeleteCertificateFromStore(CertDuplicateCertificateContext(c));
  }
  (void)Delete(der);

  const DWORD keySpec = facts.UsageClass();
  if (!entry.container.empty()) {
    std::u16string container = platform::Utf8ToUtf16(entry.container);
    std::u16string provider = platform::Utf8ToUtf16(kProviderName);
    CRYPT_KEY_PROV_INFO link{};
    link.pwszContainerName = reinterpret_cast<LPWSTR>(container.data());
    link.pwszProvName = reinterpret_cast<LPWSTR>(provider.data());
    link.dwProvType = kProviderType;
    link.dwKeySpec = keySpec;
    if (!CertSetCertificateContextProperty(context.get(), CERT_KEY_PROV_INFO_PROP_ID, 0, &link))
      return 0;
  }
  const auto usages = ProfileUsages(entry, facts, keySpec);
  if (!usages.empty()) {
    std::string encoded = EncodedUsages(usages);
    CRYPT_DATA_BLOB blob{static_cast<DWORD>(encoded.size()), reinterpret_cast<BYTE*>(encoded.data())};
    if (encoded.empty() ||
        !CertSetCertificateContextProperty(context.get(), CERT_ENHKEY_USAGE_PROP_ID, 0, &blob))
      return 0;
  }
  return CertAddCertificateContextToStore(m_store, context.get(), CERT_STORE_ADD_REPLACE_EXISTING,
                                          nullptr)
             ? 1
             : 0;
}
