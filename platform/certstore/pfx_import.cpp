// PKCS#12 import into a memory store, each private key into a key container of this process.
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/pkcs12.h>
#include <openssl/x509.h>

#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "platform/certstore/cert_store.h"
#include "platform/certstore/internal/guard.h"
#include "platform/certstore/internal/key_containers.h"
#include "platform/certstore/internal/store_model.h"
#include "platform/os/last_error.h"
#include "platform/os/text.h"

using namespace platform::certstore;

namespace {

// These deleters let unique_ptr own OpenSSL objects, so an early return frees what was decoded up
// to that point.
struct Pkcs12Free {
  void operator()(PKCS12* p) const noexcept { PKCS12_free(p); }
};
struct X509Free {
  void operator()(X509* x) const noexcept { X509_free(x); }
};
struct PkeyFree {
  void operator()(EVP_PKEY* k) const noexcept { EVP_PKEY_free(k); }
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
  // A null blob, null data and a zero length give the same null result as bytes that do not
  // decode. PFXIsPFXBlob turns that into FALSE; the import reports ERROR_INVALID_DATA, except for
  // a null blob, which it rejects earlier with E_INVALIDARG.
  if (!blob || !blob->pbData || blob->cbData == 0) return nullptr;
  const unsigned char* p = blob->pbData;
  // d2i_PKCS12 advances the pointer it is given, so it gets the copy p and the caller's blob stays
  // as it was. Only the structure is parsed here; the password plays no part yet.
  std::unique_ptr<PKCS12, Pkcs12Free> p12(d2i_PKCS12(nullptr, &p, static_cast<long>(blob->cbData)));
  return p12;
}

Bytes DerOf(X509* x509) {
  unsigned char* der = nullptr;
  // Because der starts as null, i2d_X509 allocates the buffer itself and returns its length. The
  // bytes are copied into out, so the buffer must then go back through OPENSSL_free.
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
  // A certificate without an alias gets no property at all, rather than an empty one.
  if (!alias || length <= 0) return;
  const std::u16string wide =
      platform::Utf8ToUtf16(std::string(reinterpret_cast<const char*>(alias), length));
  Bytes value;
  // Each unit is split low byte first whatever the byte order of the machine: U+00E9 becomes E9
  // 00, and with the terminator the whole value is E9 00 00 00.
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
  // The info structure only borrows the buffers of name and provider, which end with this
  // function. That is why it is serialized here and the property stores bytes, not the structure.
  const std::u16string name = platform::Utf8ToUtf16(container->Name());
  const std::u16string provider = u"Microsoft Enhanced Cryptographic Provider v1.0";
  CRYPT_KEY_PROV_INFO info{};
  info.pwszContainerName = const_cast<LPWSTR>(name.c_str());
  info.pwszProvName = const_cast<LPWSTR>(provider.c_str());
  info.dwProvType = 1;  // PROV_RSA_FULL
  info.dwKeySpec = keySpec;
  element.properties[CERT_KEY_PROV_INFO_PROP_ID] = SerializeKeyProvInfo(info);
  // The element shares ownership of the container, so the key lives as long as one certificate
  // still refers to it.
  element.key = container;
}

using SafeBagStack = STACK_OF(PKCS12_SAFEBAG);
struct SafeBagsFree {
  void operator()(SafeBagStack* s) const noexcept { sk_PKCS12_SAFEBAG_pop_free(s, PKCS12_SAFEBAG_free); }
};
struct Pkcs7StackFree {
  void operator()(STACK_OF(PKCS7) * s) const noexcept { sk_PKCS7_pop_free(s, PKCS7_free); }
};
struct P8Free {
  void operator()(PKCS8_PRIV_KEY_INFO* p) const noexcept { PKCS8_PRIV_KEY_INFO_free(p); }
};

// Every certificate and private key of the file, certificates in the file's order. A file may
// hold several key pairs; keys are matched to certificates by their public key afterwards.
struct Contents {
  std::vector<std::unique_ptr<X509, X509Free>> certificates;
  std::vector<std::unique_ptr<EVP_PKEY, PkeyFree>> keys;
};

// A null p8 is what a failed decryption leaves, so it counts as failure and ends the import.
// EVP_PKCS82PKEY builds a new key that contents owns; the caller keeps its p8.
bool TakeKey(const PKCS8_PRIV_KEY_INFO* p8, Contents& contents) {
  if (!p8) return false;
  EVP_PKEY* key = EVP_PKCS82PKEY(p8);
  if (!key) return false;
  contents.keys.emplace_back(key);
  return true;
}

bool ReadBag(PKCS12_SAFEBAG* bag, const char* pass, int passLength, Contents& contents) {
  switch (PKCS12_SAFEBAG_get_nid(bag)) {
    case NID_keyBag:
      return TakeKey(PKCS12_SAFEBAG_get0_p8inf(bag), contents);
    case NID_pkcs8ShroudedKeyBag: {
      // The decrypted key info is a new object and must be freed here, while the get0 call of the
      // plain key bag above returns a pointer still owned by the bag.
      const std::unique_ptr<PKCS8_PRIV_KEY_INFO, P8Free> p8(
          PKCS12_decrypt_skey(bag, pass, passLength));
      return TakeKey(p8.get(), contents);
    }
    case NID_certBag: {
      // A certificate of another kind is skipped with success, so it does not spoil the rest of
      // the file.
      if (PKCS12_SAFEBAG_get_bag_nid(bag) != NID_x509Certificate) return true;
      std::unique_ptr<X509, X509Free> x509(PKCS12_SAFEBAG_get1_cert(bag));
      if (!x509) return false;
      // The name comes back as an allocated UTF-8 string. X509_alias_set1 copies it, with -1
      // meaning up to the NUL, so it is freed at once; the alias then carries it to
      // TakeFriendlyName.
      if (char* name = PKCS12_get_friendlyname(bag)) {
        X509_alias_set1(x509.get(), reinterpret_cast<const unsigned char*>(name), -1);
        OPENSSL_free(name);
      }
      contents.certificates.push_back(std::move(x509));
      return true;
    }
    default:
      return true;  // CRL, secret and nested bags carry nothing a store keeps
  }
}

// Walks the two levels of the file: the authenticated safe is a list of PKCS#7 parts, and each
// part unpacks to a list of bags. The first part or bag that cannot be read makes the whole result
// false, with contents possibly half filled.
bool ReadBags(PKCS12* p12, const char* pass, Contents& contents) {
  const int passLength = pass ? static_cast<int>(std::strlen(pass)) : 0;
  const std::unique_ptr<STACK_OF(PKCS7), Pkcs7StackFree> safes(PKCS12_unpack_authsafes(p12));
  if (!safes) return false;
  for (int i = 0; i < sk_PKCS7_num(safes.get()); ++i) {
    PKCS7* safe = sk_PKCS7_value(safes.get(), i);
    std::unique_ptr<SafeBagStack, SafeBagsFree> bags;
    // Plain parts need no password, encrypted ones are opened with the one that passed the MAC
    // check. Parts of other types are passed over.
    switch (OBJ_obj2nid(safe->type)) {
      case NID_pkcs7_data:
        bags.reset(PKCS12_unpack_p7data(safe));
        break;
      case NID_pkcs7_encrypted:
        bags.reset(PKCS12_unpack_p7encdata(safe, pass, passLength));
        break;
      default:
        continue;
    }
    if (!bags) return false;
    for (int j = 0; j < sk_PKCS12_SAFEBAG_num(bags.get()); ++j)
      if (!ReadBag(sk_PKCS12_SAFEBAG_value(bags.get(), j), pass, passLength, contents))
        return false;
  }
  return true;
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
        // Only an empty or null password gets the second try; any other text is tried once.
        const int tries = password.Text().empty() ? 2 : 1;
        const char* pass = nullptr;
        bool verified = false;
        for (int i = 0; i < tries && !verified; ++i) {
          pass = candidates[i];
          // A file without a MAC passes on the first try with nothing compared, so a wrong
          // password then shows up only in ReadBags, as ERROR_INVALID_DATA. The loop leaves pass
          // at the candidate that matched, and decryption must use that same one, since the two
          // empty forms derive different keys.
          verified = !PKCS12_mac_present(p12.get()) ||
                     PKCS12_verify_mac(p12.get(), pass,
                                       pass ? static_cast<int>(password.Text().size()) : 0) == 1;
        }
        if (!verified) return FailStore(ERROR_INVALID_PASSWORD);

        Contents contents;
        if (!ReadBags(p12.get(), pass, contents)) return FailStore(ERROR_INVALID_DATA);

        const HCERTSTORE store = CertOpenStore(CERT_STORE_PROV_MEMORY, 0, 0, 0, nullptr);
        if (!store) return nullptr;
        // One container per key, shared by every certificate of that key.
        std::vector<std::shared_ptr<KeyContainer>> containers(contents.keys.size());
        // Adds one certificate with its name and, if a key matches, its key link. A certificate
        // without a key is still added; a key without a certificate never gets a container.
        auto add = [&](X509* x509) {
          const Bytes der = DerOf(x509);
          auto element = NewElement(der.data(), static_cast<DWORD>(der.size()));
          if (!element) return false;
          TakeFriendlyName(x509, *element);
          const EVP_PKEY* pub = X509_get0_pubkey(x509);
          for (std::size_t k = 0; pub && k < contents.keys.size(); ++k) {
            EVP_PKEY* key = contents.keys[k].get();
            // EVP_PKEY_eq returns 1 only for equal keys; 0 and the negative results for differing
            // or unsupported types all mean no match.
            if (EVP_PKEY_eq(pub, key) != 1) continue;
            // The container is made at the first match and reused afterwards, so two certificates
            // of key 0 both link to containers[0].
            if (!containers[k]) containers[k] = CreateKeyContainer(key);
            if (!containers[k]) return false;
            LinkKey(*element, containers[k],
                    EVP_PKEY_get_base_id(key) == EVP_PKEY_RSA ? AT_KEYEXCHANGE : AT_SIGNATURE);
            break;
          }
          return AddElementToStore(store, std::move(element), CERT_STORE_ADD_ALWAYS, nullptr) ==
                 TRUE;
        };
        bool ok = true;
        for (std::size_t i = 0; ok && i < contents.certificates.size(); ++i)
          ok = add(contents.certificates[i].get());
        if (!ok) {
          // The store is closed before the error is set, so closing cannot overwrite the code the
          // caller reads.
          CertCloseStore(store, 0);
          return FailStore(ERROR_INVALID_DATA);
        }
        (void)dwFlags;  // key containers are never persisted here, whatever the flags ask
        return store;
      },
      nullptr);
}
