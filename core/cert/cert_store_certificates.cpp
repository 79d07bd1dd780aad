// CqemCertList::AddStoreCertificates: the certificates of an open CryptoAPI store with their
// key provider data, for the token modules that sign with the store's key containers.
#include <memory>
#include <new>

#include "core/base/result_codes.h"
#include "core/cert/cert_list.h"
#include "core/cert/certificate.h"
#include "core/cert/internal/store_usage.h"
#include "platform/certstore/cert_store.h"
#include "platform/os/last_error.h"

namespace {

constexpr qem::cert::StoreUsageValues kTokenUsage = {16, 32, 0x30000, 1};

}  // namespace

DWORD CqemCertList::AddStoreCertificates(void* store, DWORD usageMask, DWORD keySpecMask,
                                         BYTE category) noexcept {
  if (!store) {
    SetLastError(ERROR_INVALID_HANDLE);
    return CqemLastErrorStatus();
  }
  PCCERT_CONTEXT context = nullptr;
  while ((context = CertEnumCertificatesInStore(store, context)) != nullptr) {
    try {
      DWORD keySpec = 0;
      DWORD size = sizeof keySpec;
      if (!CertGetCertificateContextProperty(context, CERT_KEY_SPEC_PROP_ID, &keySpec, &size))
        keySpec = 0;
      if ((qem::cert::StoreUsageBits(context, keySpec, kTokenUsage) & usageMask) == 0) continue;
      if (keySpecMask != 0 && (keySpec & keySpecMask) == 0) continue;
      auto certificate = std::make_unique<CqemCertificate>();
      if (!CqemSucceeded(
              certificate->m_der.SetBytes(context->pbCertEncoded, context->cbCertEncoded)) ||
          certificate->Decode() != 1)
        continue;
      // The entry already listed stays, with its provider data.
      bool listed = false;
      for (DWORD i = 0; i < GetCount() && !listed; ++i)
        listed = GetAt(i)->m_der.IsEqual(certificate->m_der) == QEM_S_OK;
      if (listed) continue;
      if (category != 0) certificate->m_bKind = category;
      qem::cert::TakeStoreProviderInfo(context, *certificate);
      (void)Add(std::move(certificate));
    } catch (const std::bad_alloc&) {
      // This certificate is left out; the walk goes on.
    }
  }
  return 1;
}
