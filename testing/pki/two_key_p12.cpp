// A PKCS#12 file with two key pairs, which `openssl pkcs12 -export` cannot write.
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <openssl/x509.h>

#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>

#include "testing/pki/test_pki.h"

namespace qem::testing {

namespace {

template <class T, void (*F)(T*)>
struct Free {
  void operator()(T* p) const noexcept { F(p); }
};
using X509Ptr = std::unique_ptr<X509, Free<X509, X509_free>>;
using KeyPtr = std::unique_ptr<EVP_PKEY, Free<EVP_PKEY, EVP_PKEY_free>>;
using P12Ptr = std::unique_ptr<PKCS12, Free<PKCS12, PKCS12_free>>;

// Frees the elements together with the stack; sk_PKCS12_SAFEBAG_free alone would leave the bags
// behind.
void FreeBags(STACK_OF(PKCS12_SAFEBAG) * s) { sk_PKCS12_SAFEBAG_pop_free(s, PKCS12_SAFEBAG_free); }
void FreeSafes(STACK_OF(PKCS7) * s) { sk_PKCS7_pop_free(s, PKCS7_free); }

// Turns a failed OpenSSL or file step into an exception; what names the step.
void Check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("two-key PKCS#12: ") + what);
}

// The file is closed before the result is checked, so the exception for an unparsable certificate
// does not leave it open.
X509Ptr ReadCert(std::string_view name) {
  FILE* f = std::fopen(PkiFile(name).c_str(), "r");
  Check(f != nullptr, "certificate file");
  X509Ptr x509(PEM_read_X509(f, nullptr, nullptr, nullptr));
  std::fclose(f);
  Check(x509 != nullptr, "certificate");
  return x509;
}

KeyPtr ReadKey(std::string_view name) {
  FILE* f = std::fopen(PkiFile(name).c_str(), "r");
  Check(f != nullptr, "key file");
  KeyPtr key(PEM_read_PrivateKey(f, nullptr, nullptr, nullptr));
  std::fclose(f);
  Check(key != nullptr, "key");
  return key;
}

}  // namespace

void WriteTwoKeyP12(const std::string& path) {
  WriteTwoKeyP12(path, {kSignerCert, kSignerKey, "Erika Mustermann"},
                 {kRevokedSignerCert, kRevokedSignerKey, "Max Mustermann"});
}

// Each pair becomes a certificate bag and a key bag; the bags are gathered into two safes, the
// safes into the container, and the MAC is set last.
void WriteTwoKeyP12(const std::string& path, const P12KeyPair& first, const P12KeyPair& second) {
  const std::string pin = TestPin();
  const P12KeyPair pairs[] = {first, second};
  STACK_OF(PKCS12_SAFEBAG)* certBags = nullptr;
  STACK_OF(PKCS12_SAFEBAG)* keyBags = nullptr;
  STACK_OF(PKCS7)* safes = nullptr;
  // The guards hold the address of each stack pointer, not its value: the stacks are still null
  // here and are created by the first add call. Whatever the pointer holds on leaving, by return
  // or exception, is freed.
  const std::unique_ptr<STACK_OF(PKCS12_SAFEBAG)*, void (*)(STACK_OF(PKCS12_SAFEBAG)**)> c(
      &certBags, [](STACK_OF(PKCS12_SAFEBAG)** s) { if (*s) FreeBags(*s); });
  const std::unique_ptr<STACK_OF(PKCS12_SAFEBAG)*, void (*)(STACK_OF(PKCS12_SAFEBAG)**)> k(
      &keyBags, [](STACK_OF(PKCS12_SAFEBAG)** s) { if (*s) FreeBags(*s); });
  const std::unique_ptr<STACK_OF(PKCS7)*, void (*)(STACK_OF(PKCS7)**)> a(
      &safes, [](STACK_OF(PKCS7)** s) { if (*s) FreeSafes(*s); });
  // Certificate and key of one pair carry the same local key id, 1 for the first pair and 2 for
  // the second, by which a reader matches them.
  unsigned char id = 1;
  for (const auto& pair : pairs) {
    X509Ptr x509 = ReadCert(pair.cert);
    KeyPtr key = ReadKey(pair.key);
    // The returned bag already belongs to the stack, so it is given its attributes but never freed
    // here.
    PKCS12_SAFEBAG* bag = PKCS12_add_cert(&certBags, x509.get());
    Check(bag && PKCS12_add_friendlyname(bag, pair.name, -1) && PKCS12_add_localkeyid(bag, &id, 1),
          "certificate bag");
    // Passing the PIN makes this an encrypted key bag, each key protected on its own.
    bag = PKCS12_add_key(&keyBags, key.get(), 0, PKCS12_DEFAULT_ITER,
                         NID_aes_256_cbc, pin.c_str());
    Check(bag && PKCS12_add_friendlyname(bag, pair.name, -1) && PKCS12_add_localkeyid(bag, &id, 1),
          "key bag");
    ++id;
  }
  // The certificate bags are not encrypted themselves, so their safe is encrypted as a whole.
  Check(PKCS12_add_safe(&safes, certBags, NID_aes_256_cbc, PKCS12_DEFAULT_ITER, pin.c_str()),
        "certificate safe");
  // -1 stores this safe without a further layer of encryption, as the keys inside already have
  // theirs.
  Check(PKCS12_add_safe(&safes, keyBags, -1, 0, nullptr), "key safe");
  const P12Ptr p12(PKCS12_add_safes(safes, 0));
  Check(p12 != nullptr, "container");
  Check(PKCS12_set_mac(p12.get(), pin.c_str(), -1, nullptr, 0, PKCS12_DEFAULT_ITER, EVP_sha256()),
        "mac");
  // Opened only once the container is complete, so an earlier failure leaves an existing file at
  // path untouched.
  FILE* out = std::fopen(path.c_str(), "wb");
  Check(out != nullptr, "output file");
  const int written = i2d_PKCS12_fp(out, p12.get());
  // fclose stands first so that it runs even after a failed write; its result also shows buffered
  // bytes that could not be written out.
  Check(std::fclose(out) == 0 && written == 1, "writing");
}

}  // namespace qem::testing
