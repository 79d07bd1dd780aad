// PKCS#12 import into a memory store, the private key into a key container of this process.
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/pkcs12.h>
#include <openssl/x509.h>

#include <new>
#include <string>

#include "platform/certstore/cert_store.h"
#include "platform/certstore/internal/guard.h"
#include "platform/certstore/internal/key_containers.h"
#include "platform/certstore/internal/store_model.h"
#include "platform/os/last_error.h"
#include "platform/os/text.h"

using namespace platform::certstore;

namespace {

struct Pkcs12Free {
  void operator()(PKCS12* p) const noexcept { PKCS12_free(p); }
};
struct X509Free {
  void operator()(X509* x) const noexcept { X509_free(x); }
};
struct PkeyFree {
  void operator()(EVP_PKEY* k) const noexcept { EVP_PKEY_free(k); }
};
struct X509StackFree {
  void operator()(STACK_OF(X509) * s) const noexcept { sk_X509_pop_free(s, X509_free); }
};

// The password as UTF-8, wiped when it goes.
class Password final {
 public:
  explicit Password(LPCWSTR wide) {
    if (wide) m_text = platform::Utf16ToUtf8(wide);
  }
  ~Password() { OPENSSL_cleanse(m_text.data(), m_text.size()); }
  Password(const Password&) = delete;
  Password& operator=(const Password&) = delete;
  const std::string& Text() const { return m_text; }

 private:
  std::string m_text;
};

std::unique_ptr<PKCS12, Pkcs12Free> Decode(const CRYPT_DATA_BLOB* blob) {
  if (!blob || !blob->pbData || blob->cbData == 0) return nullptr;
  const unsigned char* p = blob->pbData;
  std::unique_ptr<PKCS12, Pkcs12Free> p12(d2i_PKCS12(nullptr, &p, static_cast<long>(blob->cbData)));
  return p12;
}

Bytes DerOf(X509* x509) {
  unsigned char* der = nullptr;
  const int n = i2d_X509(x509, &der);
  if (n <= 0) return {};
  Bytes out(der, der + n);
  OPENSSL_free(der);
  return out;
}

// CERT_FRIENDLY_NAME_PROP_ID from the bag's friendlyName: UTF-16 little-endian with its NUL.
void TakeFriendlyName(X509* x509, Element& element) {
  int length = 0;
  const unsigned char* alias = X509_alias_get0(x509, &length);
  if (!alias || length <= 0) return;
  const std::u16string wide =
      platform::Utf8ToUtf16(std::string(reinterpret_cast<const char*>(alias), length));
  Bytes value;
  for (char16_t ch : wide) {
    value.push_back(static_cast<BYTE>(ch));
    value.push_back(static_cast<BYTE>(ch >> 8));
  }
  value.push_back(0);
  value.push_back(0);
  element.properties[CERT_FRIENDLY_NAME_PROP_ID] = std::move(value);
}

// CERT_KEY_PROV_INFO_PROP_ID naming the container.
void LinkKey(Element& element, const std::shared_ptr<KeyContainer>& container, DWORD keySpec) {
  const std::u16string name = platform::Utf8ToUtf16(container->Name());
  const std::u16string provider = u"Microsoft Enhanced Cryptographic Provider v1.0";
  CRYPT_KEY_PROV_INFO info{};
  info.pwszContainerName = const_cast<LPWSTR>(name.c_str());
  info.pwszProvName = const_cast<LPWSTR>(provider.c_str());
  info.dwProvType = 1;  // PROV_RSA_FULL
  info.dwKeySpec = keySpec;
  element.properties[CERT_KEY_PROV_INFO_PROP_ID] = SerializeKeyProvInfo(info);
  element.key = container;
}

HCERTSTORE FailStore(DWORD code) {
  SetLastError(code);
  return nullptr;
}

}  // namespace

BOOL PFXIsPFXBlob(const CRYPT_DATA_BLOB* pPFX) noexcept {
  return Guarded([&]() -> BOOL { return Decode(pPFX) ? TRUE : FALSE; }, FALSE);
}

HCERTSTORE PFXImportCertStore(const CRYPT_DATA_BLOB* pPFX, LPCWSTR szPassword,
                              DWORD dwFlags) noexcept {
  return Guarded(
      [&]() -> HCERTSTORE {
        if (!pPFX) return FailStore(static_cast<DWORD>(E_INVALIDARG));
        const auto p12 = Decode(pPFX);
        if (!p12) return FailStore(ERROR_INVALID_DATA);
        const Password password(szPassword);

        // An empty password is tried as the empty text and as none, as PKCS#12 writers disagree.
        const char* candidates[2] = {password.Text().c_str(), nullptr};
        const int tries = password.Text().empty() ? 2 : 1;
        const char* pass = nullptr;
        bool verified = false;
        for (int i = 0; i < tries && !verified; ++i) {
          pass = candidates[i];
          verified = !PKCS12_mac_present(p12.get()) ||
                     PKCS12_verify_mac(p12.get(), pass,
                                       pass ? static_cast<int>(password.Text().size()) : 0) == 1;
        }
        if (!verified) return FailStore(ERROR_INVALID_PASSWORD);

        EVP_PKEY* rawKey = nullptr;
        X509* rawCert = nullptr;
        STACK_OF(X509)* rawCa = nullptr;
        if (PKCS12_parse(p12.get(), pass, &rawKey, &rawCert, &rawCa) != 1)
          return FailStore(ERROR_INVALID_DATA);
        const std::unique_ptr<EVP_PKEY, PkeyFree> key(rawKey);
        const std::unique_ptr<X509, X509Free> cert(rawCert);
        const std::unique_ptr<STACK_OF(X509), X509StackFree> ca(rawCa);

        const HCERTSTORE store = CertOpenStore(CERT_STORE_PROV_MEMORY, 0, 0, 0, nullptr);
        if (!store) return nullptr;
        auto add = [&](X509* x509, bool withKey) {
          const Bytes der = DerOf(x509);
          auto element = NewElement(der.data(), static_cast<DWORD>(der.size()));
          if (!element) return false;
          TakeFriendlyName(x509, *element);
          if (withKey) {
            auto container = CreateKeyContainer(key.get());
            if (!container) return false;
            LinkKey(
                *element, container,
                EVP_PKEY_get_base_id(key.get()) == EVP_PKEY_RSA ? AT_KEYEXCHANGE : AT_SIGNATURE);
          }
          return AddElementToStore(store, std::move(element), CERT_STORE_ADD_ALWAYS, nullptr) ==
                 TRUE;
        };
        bool ok = !cert || add(cert.get(), key != nullptr);
        for (int i = 0; ok && ca && i < sk_X509_num(ca.get()); ++i)
          ok = add(sk_X509_value(ca.get(), i), false);
        if (!ok) {
          CertCloseStore(store, 0);
          return FailStore(ERROR_INVALID_DATA);
        }
        (void)dwFlags;  // key containers are never persisted here, whatever the flags ask
        return store;
      },
      nullptr);
}
