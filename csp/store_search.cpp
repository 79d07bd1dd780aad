// Store search by key container, through the platform's certificate stores.
#include "csp/store_search.h"

#include <vector>

#include "platform/certstore/cert_store.h"
#include "platform/os/text.h"

namespace csp {

bool FindCertificateByContainer(const char* storeName, const std::string& container,
                                std::string& der) {
  HCERTSTORE store = CertOpenSystemStoreA(0, storeName);
  if (!store) return false;
  bool found = false;
  PCCERT_CONTEXT certificate = nullptr;
  while (!found && (certificate = CertEnumCertificatesInStore(store, certificate)) != nullptr) {
    DWORD size = 0;
    if (!CertGetCertificateContextProperty(certificate, CERT_KEY_PROV_INFO_PROP_ID, nullptr, &size))
      continue;
    std::vector<BYTE> buffer(size);
    if (!CertGetCertificateContextProperty(certificate, CERT_KEY_PROV_INFO_PROP_ID, buffer.data(),
                                           &size))
      continue;
    const auto* info = reinterpret_cast<const CRYPT_KEY_PROV_INFO*>(buffer.data());
    const std::string name =
        info->pwszContainerName
            ? platform::Utf16ToUtf8(reinterpret_cast<const char16_t*>(info->pwszContainerName))
            : std::string();
    if (name == container) {
      der.assign(reinterpret_cast<const char*>(certificate->pbCertEncoded),
                 certificate->cbCertEncoded);
      found = true;
      (void)CertFreeCertificateContext(certificate);
    }
  }
  (void)CertCloseStore(store, 0);
  return found;
}

}  // namespace csp
