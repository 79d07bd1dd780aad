// Certificate collection.
#include "kernel/dialogs/cert_collection.h"

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/base/guard.h"
#include "core/base/result_codes.h"
#include "core/cert/cert_list.h"
#include "core/cert/certificate.h"
#include "core/config/options_client.h"
#include "core/trust/trust_anchors.h"
#include "core/trust/trust_list_import.h"
#include "kernel/cards/card_layer.h"
#include "kernel/cards/token_entry.h"
#include "platform/certstore/cert_store.h"
#include "platform/os/text.h"

namespace {

constexpr const char* kCardProvider = "Quillbox CSP";
constexpr DWORD kProvRsaFull = 1;
constexpr DWORD kAtExchange = 1;
constexpr DWORD kAtSignature = 2;
constexpr DWORD kStoreFlags = 0x80000002u;
constexpr DWORD kOptionCardsOnly = 0x12;
constexpr DWORD kOptionAvailableOnly = 0x13;
constexpr DWORD kOptionTrustSources = 0x3F;

bool ReadBool(CqemOptionsClient& options, DWORD id, bool fallback) {
  bool value = false;
  return CqemSucceeded(options.GetBool(id, value)) ? value : fallback;
}

// The key-usage bits a usage code asks for (any of them); 0: no test.
WORD KeyUsageMask(DWORD usage) {
  switch (usage) {
    case kQemUsageSignature:
      return 0x80;
    case kQemUsageNonRepudiation:
      return 0x40;
    case kQemUsageEither:
      return 0xC0;
    case kQemUsageEncipherment:
      return 0x20;
    default:
      return 0;
  }
}

bool UsageApplies(DWORD usage) {
  return usage == kQemUsageSignature || usage == kQemUsageNonRepudiation ||
         usage == kQemUsageEither || usage == kQemUsageEncipherment;
}

// Card step: present cards, their certificates last to first.
void CollectFromCards(CqemCertList& list, DWORD usage, CqemCardLayer& layer, bool forViewers,
                      bool explicitNames) {
  for (const std::shared_ptr<CqemCardEntry>& card : layer.Cards()) {
    if (!card || !card->m_pTokenEntry || card->m_pTokenEntry->m_lTokenKind == 0) continue;
    for (DWORD i = card->m_keys.GetCount(); i-- > 0;) {
      const CqemCardKeyEntry* key = card->m_keys.GetAt(i);
      if (!key || key->m_certificate.m_der.IsEmpty() || key->m_lKeyNumber < 0) continue;
      const DWORD mark = static_cast<DWORD>(key->m_lCertificateMark);
      if (UsageApplies(usage) && key->m_bCertificateMarkSet && (usage & mark) == 0) continue;
      if (const WORD mask = KeyUsageMask(usage);
          mask && !CqemSucceeded(key->m_certificate.HasKeyUsage(mask, 1)))
        continue;
      const DWORD keySpec = static_cast<DWORD>(key->m_lKeyKind);
      const DWORD wanted = forViewers ? (kAtExchange | kAtSignature) : kAtSignature;
      if ((keySpec & wanted) == 0) continue;
      auto copy = std::make_unique<CqemCertificate>();
      if (copy->m_der.SetBytes(key->m_certificate.m_der.GetData(),
                               key->m_certificate.m_der.GetLength()) != 1)
        continue;
      static_cast<void>(copy->Decode());
      copy->m_providerName.SetText(kCardProvider);
      if (explicitNames && !key->m_strContainerName.IsEmpty()) {
        copy->m_containerName = key->m_strContainerName;
      } else {
        copy->m_containerName = card->m_strAtrText;
        copy->m_containerName.Append(";")
            .AppendString(card->m_strCardName)
            .Append(";")
            .AppendString(key->m_strSelectPath);
      }
      copy->m_dwProviderType = kProvRsaFull;
      copy->m_dwKeySpec = keySpec;
      static_cast<void>(list.AddUnique(std::move(copy)));
    }
  }
}

std::string Utf8(LPCWSTR text) {
  if (!text) return {};
  std::u16string_view view(reinterpret_cast<const char16_t*>(text));
  return platform::Utf16ToUtf8(view);
}

}  // namespace

DWORD CollectUsableCertificates(CqemCertList& list, DWORD usage,
                                const CqemCollectionSources& sources) {
  CqemOptionsClient& options = sources.options ? *sources.options : CqemGetOptionsClient();
  CqemCardLayer& layer = sources.cards ? *sources.cards : CqemKernelCardLayer();
  const bool cardsOnly = ReadBool(options, kOptionCardsOnly, true);
  const bool availableOnly = ReadBool(options, kOptionAvailableOnly, false);
  if (!cardsOnly) {
    static_cast<void>(list.LoadFromSystemStore("My", nullptr, usage, kStoreFlags, 0));
  } else if (!availableOnly) {
    // The store's key-kind filter (flag 2) replaces its provider filter: the provider is
    // compared here.
    CqemCertList store;
    static_cast<void>(store.LoadFromSystemStore("My", kCardProvider, usage, kStoreFlags, 0));
    for (DWORD i = 0; i < store.GetCount(); ++i)
      if (CqemSucceeded(store.GetAt(i)->m_providerName.IsEqualText(kCardProvider)))
        static_cast<void>(list.AddCopyUnique(*store.GetAt(i)));
  }
  // Running identifications may still add cards: wait for them, but not for ever.
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(sources.identificationWaitMs);
  while (layer.m_lIdentifying.load() != 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
  CollectFromCards(list, usage, layer, false, true);
  return 0;
}

DWORD CollectCardCertificates(CqemCertList& list, DWORD usage,
                              const CqemCollectionSources& sources) {
  CqemCardLayer& layer = sources.cards ? *sources.cards : CqemKernelCardLayer();
  CollectFromCards(list, usage, layer, true, false);
  return 0;
}

DWORD FindKeyContainerCertificate(const char* containerName, CqemCertificate& out) noexcept {
  if (!containerName) return 0;
  try {
    HCERTSTORE store = CertOpenSystemStoreA(0, "My");
    if (!store) return 0;
    DWORD result = 0;
    PCCERT_CONTEXT context = nullptr;
    while (!CqemSucceeded(result) && (context = CertEnumCertificatesInStore(store, context))) {
      DWORD size = 0;
      if (!CertGetCertificateContextProperty(context, CERT_KEY_PROV_INFO_PROP_ID, nullptr, &size))
        continue;
      std::vector<BYTE> block(size);
      if (!CertGetCertificateContextProperty(context, CERT_KEY_PROV_INFO_PROP_ID, block.data(),
                                             &size))
        continue;
      const auto* info = reinterpret_cast<const CRYPT_KEY_PROV_INFO*>(block.data());
      const std::string container = Utf8(info->pwszContainerName);
      if (container != containerName) continue;  // byte for byte: letter case counts
      if (out.m_der.SetBytes(context->pbCertEncoded, context->cbCertEncoded) != 1) break;
      static_cast<void>(out.Decode());
      out.m_providerName.SetText(Utf8(info->pwszProvName).c_str());
      out.m_containerName.SetText(container.c_str());
      out.m_dwProviderType = info->dwProvType;
      out.m_dwKeySpec = info->dwKeySpec;
      char name[128] = {};
      CertGetNameStringA(context, CERT_NAME_SIMPLE_DISPLAY_TYPE, 0, nullptr, name, sizeof name);
      out.m_friendlyName.SetText(name);
      result = 0x21000001u;
    }
    if (context) CertFreeCertificateContext(context);
    CertCloseStore(store, 0);
    return result;
  } catch (...) {
    qem::NoteCaught(__func__);
    return 0;
  }
}

DWORD LoadTrustedCertificates(CqemCertList& list, CqemOptionsClient* optionsClient) {
  CqemOptionsClient& options = optionsClient ? *optionsClient : CqemGetOptionsClient();
  list.DeleteAll();
  DWORD flags = 0;
  if (!CqemSucceeded(options.GetDword(kOptionTrustSources, flags))) flags = 0xFF;
  if (flags == 0) flags = 0x10;
  if (flags & 0x10) static_cast<void>(CqemLoadTrustLists(list, 6));
  if (flags & 0x02) static_cast<void>(list.LoadFromSystemStore("Root", nullptr, 0xFFFFFFFFu, 0, 2));
  if (flags & 0x01) {
    CqemString folder;
    // Option 0x32, the folder of the trusted certificates and the trust lists.
    if (CqemSucceeded(options.GetTrustListFolder(folder)) && !folder.IsEmpty()) {
      static_cast<void>(list.LoadFolder(folder.GetText(), 0, 1));
      static_cast<void>(CqemLoadZipFolders(list, folder.GetText(), 0, 1));
    }
  }
  return list.GetCount() > 0 ? 0x21000001u : 0;
}
