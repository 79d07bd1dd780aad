// qem0mscapi: the certificates of the user's "My" store whose keys live in key containers of
// this process, under the listed providers and issuers, as the token of "Microsoft Crypto API".
#include <cstring>
#include <memory>
#include <vector>

#include "core/base/ini_read.h"
#include "core/base/result_codes.h"
#include "core/cert/certificate.h"
#include "modules/token/soft_token.h"
#include "platform/certstore/cert_store.h"
#include "platform/certstore/crypt_provider.h"
#include "platform/os/text.h"

namespace {

constexpr char kState[] = {'M', 'S', 'C', 'A', 'P', 'I'};
constexpr char kType[] = {'M', 'i', 'c', 'r', 'o', 's', 'o', 'f', 't', ' ',
                          'C', 'r', 'y', 'p', 't', 'o', ' ', 'A', 'P', 'I'};
constexpr char kDefaultCsps[] =
    "Microsoft Base Cryptographic Provider v1.0;Microsoft Enhanced Cryptographic Provider "
    "v1.0;Microsoft Strong Cryptographic Provider;";
constexpr char kDefaultCas[] = "Class 2 Varentek Services CA;VTDEMO-CA;";

constexpr BYTE kClientAuth[] = {0x2B, 0x06, 0x01, 0x05, 0x05, 0x07, 0x03, 0x02};
constexpr BYTE kEmailProtection[] = {0x2B, 0x06, 0x01, 0x05, 0x05, 0x07, 0x03, 0x04};
constexpr BYTE kSmartCardLogon[] = {0x2B, 0x06, 0x01, 0x04, 0x01, 0x82, 0x37, 0x14, 0x02, 0x02};

// A context's key provider data: provider and container as UTF-8, provider type and key kind (AT_SIGNATURE, AT_KEYEXCHANGE).
struct ProviderInfo {
  std::string provider, container;
  DWORD type = 0, keySpec = 0;
};

bool ReadProviderInfo(PCCERT_CONTEXT context, ProviderInfo& out) {
  DWORD size = 0;
  if (!CertGetCertificateContextProperty(context, CERT_KEY_PROV_INFO_PROP_ID, nullptr, &size) ||
      size < sizeof(CRYPT_KEY_PROV_INFO))
    return false;
  std::vector<ULONGLONG> buffer((size + sizeof(ULONGLONG) - 1) / sizeof(ULONGLONG));
  if (!CertGetCertificateContextProperty(context, CERT_KEY_PROV_INFO_PROP_ID, buffer.data(), &size))
    return false;
  const auto* info = reinterpret_cast<const CRYPT_KEY_PROV_INFO*>(buffer.data());
  if (info->pwszProvName) out.provider = platform::Utf16ToUtf8(info->pwszProvName);
  if (info->pwszContainerName) out.container = platform::Utf16ToUtf8(info->pwszContainerName);
  out.type = info->dwProvType;
  out.keySpec = info->dwKeySpec;
  return true;
}

// Usage bits of the enhanced-key-usage property: client authentication 0x1000, e-mail
// protection 0x30000 (exchange key) and 0x100 (signature key), smart-card logon 0x2000; all
// without the property.
DWORD UsageBits(PCCERT_CONTEXT context, DWORD keySpec) {
  DWORD size = 0;
  if (!CertGetCertificateContextProperty(context, CERT_ENHKEY_USAGE_PROP_ID, nullptr, &size) ||
      size == 0)
    return 0xFFFFFFFFu;
  std::vector<BYTE> der(size);
  if (!CertGetCertificateContextProperty(context, CERT_ENHKEY_USAGE_PROP_ID, der.data(), &size))
    return 0xFFFFFFFFu;
  if (der.size() < 2 || der[0] != 0x30 || der[1] >= 0x80) return 0;
  const std::size_t end = std::min<std::size_t>(der.size(), 2u + der[1]);
  DWORD bits = 0;
  for (std::size_t pos = 2; pos + 2 <= end;) {
    const BYTE tag = der[pos];
    const std::size_t length = der[pos + 1];
    if (length >= 0x80 || pos + 2 + length > end) break;
    const BYTE* oid = der.data() + pos + 2;
    auto is = [&](const BYTE* want, std::size_t n) {
      return tag == 0x06 && length == n && std::memcmp(oid, want, n) == 0;
    };
    if (is(kClientAuth, sizeof kClientAuth)) bits |= 0x1000;
    if (is(kSmartCardLogon, sizeof kSmartCardLogon)) bits |= 0x2000;
    if (is(kEmailProtection, sizeof kEmailProtection)) {
      if (keySpec & 1) bits |= 0x30000;
      if (keySpec & 2) bits |= 0x100;
    }
    pos += 2 + length;
  }
  return bits;
}

class CqemMscapiModule final : public CqemSoftTokenModule {
 public:
  CqemMscapiModule()
      : CqemSoftTokenModule({"qem0mscapi.dll", "Varentek Handler for Microsoft Crypto API",
                             "Microsoft Crypto API", {kState, sizeof kState},
                             {kType, sizeof kType}},
                            {/*allDigests=*/false, /*signEveryMatch=*/false,
                             /*trySignatureKey=*/false, /*decipherWinError=*/true}) {}
  ~CqemMscapiModule() override { Shutdown(); }

 protected:
  void LoadSettings(const std::string& folder) override {
    const std::string ini = folder + "Data/qem0mscapi.ini";
    CqemString value;
    m_csps = CqemSucceeded(CqemReadIniString(ini.c_str(), "Settings", "CSPs", value, kDefaultCsps))
                 ? std::string(value.GetText(), value.GetLength())
                 : kDefaultCsps;
    m_cas = CqemSucceeded(CqemReadIniString(ini.c_str(), "Settings", "CAs", value, kDefaultCas))
                ? std::string(value.GetText(), value.GetLength())
                : kDefaultCas;
  }

  DWORD OnStartThreads() override { return QEM_S_OK; }

  void WatchPass() override {
    HCERTSTORE store = CertOpenSystemStoreA(0, "My");
    if (!store) return;
    DWORD count = 0;
    PCCERT_CONTEXT context = nullptr;
    while ((context = CertEnumCertificatesInStore(store, context)) != nullptr) {
      ProviderInfo info;
      if (Offered(context, info)) ++count;
    }
    if (count > 0 && !m_present) {
      Post(QEM_SCT_READER_ATTACHED_SOFT);
      {
        std::lock_guard lock(m_lock);
        FillList(store);
      }
      Post(QEM_SCT_CARD_INSERTED_SOFT);
      m_present = true;
    } else if (count == 0 && m_present) {
      Post(QEM_SCT_CARD_REMOVED_SOFT);
      Post(QEM_SCT_READER_REMOVED_SOFT);
      m_present = false;
    }
    CertCloseStore(store, 0);
  }

  void OnWatchEnd() override {
    Post(QEM_SCT_READER_REMOVED_SOFT);
    m_present = false;
  }

  // The store reader: offered certificates with a known usage, each DER image once.
  void FillList(void* store) override {
    PCCERT_CONTEXT context = nullptr;
    while ((context = CertEnumCertificatesInStore(store, context)) != nullptr) {
      ProviderInfo info;
      if (!Offered(context, info)) continue;
      auto certificate = std::make_unique<CqemCertificate>();
      if (!CqemSucceeded(
              certificate->m_der.SetBytes(context->pbCertEncoded, context->cbCertEncoded)) ||
          certificate->Decode() != 1)
        continue;
      DWORD keySpec = 0;
      DWORD size = sizeof keySpec;
      if (!CertGetCertificateContextProperty(context, CERT_KEY_SPEC_PROP_ID, &keySpec, &size))
        keySpec = certificate->GetUsageClass();
      if (UsageBits(context, keySpec) == 0) continue;
      bool listed = false;
      for (DWORD i = 0; i < m_list.GetCount() && !listed; ++i)
        listed = m_list.GetAt(i)->m_der.IsEqual(certificate->m_der) == QEM_S_OK;
      if (listed) continue;
      certificate->m_providerName.SetText(info.provider.c_str());
      certificate->m_containerName.SetText(info.container.c_str());
      certificate->m_dwProviderType = info.type;
      certificate->m_dwKeySpec = keySpec;
      static_cast<void>(m_list.Add(std::move(certificate)));
    }
  }

  std::string SerialNumber() override {
    return CertificateId(m_image.data(), static_cast<DWORD>(m_image.size()));
  }

  // The PIN of the last reader-command open; before one only the empty PIN.
  DWORD VerifyPin(const Inputs& inputs) override {
    if (!m_hasOpeningPin) return inputs.pin.GetLength() == 0 ? QEM_S_OK : 0;
    return PinMatches(inputs.pin) ? QEM_S_OK : 0;
  }

 private:
  // Key provider data under a listed provider, a listed issuer (or "ALL"), and a container
  // that lives in this process: the store's key containers are never on disk, so a
  // certificate whose container is gone holds no key to offer.
  bool Offered(PCCERT_CONTEXT context, ProviderInfo& info) const {
    if (!ReadProviderInfo(context, info) || info.container.empty()) return false;
    if (m_csps.find(info.provider + ";") == std::string::npos) return false;
    if (m_cas != "ALL") {
      char issuer[129] = {};
      CertGetNameStringA(context, CERT_NAME_SIMPLE_DISPLAY_TYPE, CERT_NAME_ISSUER_FLAG, nullptr,
                         issuer, sizeof issuer);
      if (m_cas.find(std::string(issuer) + ";") == std::string::npos) return false;
    }
    HCRYPTPROV prov = 0;
    if (!CryptAcquireContextA(&prov, info.container.c_str(), info.provider.c_str(), info.type, 0))
      return false;
    CryptReleaseContext(prov, 0);
    return true;
  }

  std::string m_csps, m_cas;
};

}  // namespace

CqemSoftTokenModule& CqemSoftTokenModuleOf() {
  static CqemMscapiModule module;
  return module;
}
