// TLS trust anchors of the installation: PEM or DER certificates in RootDir()/tls-anchors/.
#include "platform/net/internal/tls_anchors.h"

#include "platform/net/internet.h"
#include "platform/os/fault.h"
#include "platform/os/folders.h"

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <filesystem>
#include <memory>

namespace platform {

std::string TrustAnchorDir() { return RootDir() + "tls-anchors/"; }

}  // namespace platform

namespace platform::net {
namespace {

struct BioFree {
  void operator()(BIO* bio) const { BIO_free(bio); }
};
struct X509Free {
  void operator()(X509* cert) const { X509_free(cert); }
};

void AddFile(X509_STORE* store, const std::string& path) {
  std::unique_ptr<BIO, BioFree> bio(BIO_new_file(path.c_str(), "rb"));
  if (!bio) return;
  bool any = false;
  for (;;) {
    std::unique_ptr<X509, X509Free> cert(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr));
    if (!cert) break;
    any = true;
    X509_STORE_add_cert(store, cert.get());  // a copy already in the store is no failure
  }
  if (!any && BIO_reset(bio.get()) == 0) {
    std::unique_ptr<X509, X509Free> cert(d2i_X509_bio(bio.get(), nullptr));
    if (cert) X509_STORE_add_cert(store, cert.get());
  }
}

}  // namespace

void AddTrustAnchors(void* sslContext) noexcept {
  try {
    X509_STORE* store = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(sslContext));
    if (!store) return;
    namespace fs = std::filesystem;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(TrustAnchorDir(), ec)) {
      const std::string ext = entry.path().extension().string();
      if ((ext == ".pem" || ext == ".crt" || ext == ".cer") && entry.is_regular_file(ec))
        AddFile(store, entry.path().string());
    }
    ERR_clear_error();  // the end of a PEM file leaves an error that must not reach the handshake
  } catch (...) {
    platform::NoteCaught(__func__);
  }
}

}  // namespace platform::net
