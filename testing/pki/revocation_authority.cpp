// The test CA with a CRL file: openssl's command line for keys and certificates, OpenSSL for CRLs.
#include "testing/pki/revocation_authority.h"

#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>

namespace qem::testing {

namespace {

// The command's own output is discarded, so the exception names the command to run by hand. The
// shell gets the text as it stands: folder and names must hold no spaces or quotes.
void Run(const std::string& command) {
  if (std::system((command + " >/dev/null 2>&1").c_str()) != 0)
    throw std::runtime_error("failed: " + command);
}

// Replaces an existing file. The check after the write covers a failed open too, as a stream that
// did not open stays failed.
void Write(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

// The free function is part of the type, so the deleter holds no state and an Owned pointer needs
// no deleter argument.
template <class T, void (*Free)(T*)>
struct Freer {
  void operator()(T* p) const noexcept { Free(p); }
};
template <class T, void (*Free)(T*)>
using Owned = std::unique_ptr<T, Freer<T, Free>>;

// PEM_read_X509 and PEM_read_PrivateKey share this signature, so one helper serves both. A missing
// file and an unparsable one both end in the exception; the caller owns the result.
template <class T>
T* ReadPem(const std::string& path, T* (*read)(FILE*, T**, pem_password_cb*, void*)) {
  FILE* f = std::fopen(path.c_str(), "r");
  T* object = f ? read(f, nullptr, nullptr, nullptr) : nullptr;
  if (f) std::fclose(f);
  if (!object) throw std::runtime_error("cannot read " + path);
  return object;
}

}  // namespace

// ca.pem has to exist before it can be converted to ca.der. The stranger's key gets no
// certificate: it is there for WriteCrl to sign with when a list is to be forged.
RevocationAuthority::RevocationAuthority(std::string folder, const std::string& caName)
    : m_folder(std::move(folder)) {
  std::filesystem::create_directories(m_folder);
  Run("openssl req -x509 -newkey rsa:2048 -nodes -keyout " + Path("ca.key") + " -out " +
      Path("ca.pem") + " -days 30 -subj '/CN=" + caName + "'" +
      " -addext basicConstraints=critical,CA:TRUE -addext keyUsage=keyCertSign,cRLSign");
  Run("openssl x509 -in " + Path("ca.pem") + " -outform DER -out " + Path("ca.der"));
  Run("openssl genrsa -out " + Path("stranger.key") + " 2048");
}

std::string RevocationAuthority::Path(const std::string& name) const {
  return (std::filesystem::path(m_folder) / name).string();
}

std::string RevocationAuthority::Read(const std::string& name) const {
  std::ifstream in(Path(name), std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + Path(name));
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Writes the extension file, makes key and request, then has the CA sign the request. The name is
// both file stem and subject, so issuing the same name again replaces the earlier files.
std::string RevocationAuthority::Issue(const std::string& name, int serial,
                                       const std::string& extensions, bool withDistributionPoint,
                                       int keyBits) const {
  const std::string ext = Path(name + ".ext");
  Write(ext, (withDistributionPoint ? "crlDistributionPoints=URI:" + CrlUri() + "\n" : "") +
                 extensions + "\n");
  Run("openssl req -new -newkey rsa:" + std::to_string(keyBits) + " -nodes -keyout " +
      Path(name + ".key") + " -out " + Path(name + ".csr") + " -subj '/CN=" + name + "'");
  // The serial is set explicitly so that a test can pass the same number to WriteCrl.
  Run("openssl x509 -req -in " + Path(name + ".csr") + " -CA " + Path("ca.pem") + " -CAkey " +
      Path("ca.key") + " -set_serial " + std::to_string(serial) + " -days 10 -extfile " + ext +
      " -outform DER -out " + Path(name + ".der"));
  return Read(name + ".der");
}

// Each call replaces ca.crl, so certificates already issued point to the new list. A negative
// validFor makes an expired one: age 7200 and validFor -3600 give a list issued two hours ago that
// ran out an hour ago.
void RevocationAuthority::WriteCrl(const std::vector<int>& revoked, long age, long validFor,
                                   bool forged) const {
  Owned<X509, X509_free> ca(ReadPem<X509>(Path("ca.pem"), PEM_read_X509));
  // A forged list still names the CA as its issuer; only its signature does not match the CA's
  // key.
  Owned<EVP_PKEY, EVP_PKEY_free> key(
      ReadPem<EVP_PKEY>(Path(forged ? "stranger.key" : "ca.key"), PEM_read_PrivateKey));
  Owned<X509_CRL, X509_CRL_free> crl(X509_CRL_new());
  const time_t now = std::time(nullptr);
  Owned<ASN1_TIME, ASN1_TIME_free> last(ASN1_TIME_set(nullptr, now - age));
  Owned<ASN1_TIME, ASN1_TIME_free> next(ASN1_TIME_set(nullptr, now + validFor));
  Owned<ASN1_TIME, ASN1_TIME_free> when(ASN1_TIME_set(nullptr, now - 3600));
  // Version fields count from zero, so 1 means a version 2 list, which the reason extension on the
  // entries requires.
  if (!crl || !last || !next || !when || !X509_CRL_set_version(crl.get(), 1) ||
      !X509_CRL_set_issuer_name(crl.get(), X509_get_subject_name(ca.get())) ||
      !X509_CRL_set1_lastUpdate(crl.get(), last.get()) ||
      !X509_CRL_set1_nextUpdate(crl.get(), next.get()))
    throw std::runtime_error("cannot build the CRL");
  for (int serial : revoked) {
    // A plain pointer, because X509_CRL_add0_revoked takes the entry over when it succeeds. That
    // call is last in the chain, so on any failure the entry is still ours to free, and freeing
    // null does nothing.
    X509_REVOKED* entry = X509_REVOKED_new();
    Owned<ASN1_INTEGER, ASN1_INTEGER_free> number(ASN1_INTEGER_new());
    Owned<ASN1_ENUMERATED, ASN1_ENUMERATED_free> reason(ASN1_ENUMERATED_new());
    if (!entry || !number || !reason || !ASN1_INTEGER_set(number.get(), serial) ||
        !X509_REVOKED_set_serialNumber(entry, number.get()) ||
        !X509_REVOKED_set_revocationDate(entry, when.get()) ||
        !ASN1_ENUMERATED_set(reason.get(), CRL_REASON_KEY_COMPROMISE) ||
        !X509_REVOKED_add1_ext_i2d(entry, NID_crl_reason, reason.get(), 0, 0) ||
        !X509_CRL_add0_revoked(crl.get(), entry)) {
      X509_REVOKED_free(entry);
      throw std::runtime_error("cannot list a serial");
    }
  }
  // Sorts the entries by serial number; it must come before signing, since the signature covers
  // their order.
  X509_CRL_sort(crl.get());
  if (X509_CRL_sign(crl.get(), key.get(), EVP_sha256()) <= 0)
    throw std::runtime_error("cannot sign the CRL");
  // Starting from null makes i2d_X509_CRL allocate the buffer, which is copied into a string and
  // released with OPENSSL_free.
  unsigned char* der = nullptr;
  const int n = i2d_X509_CRL(crl.get(), &der);
  if (n <= 0) throw std::runtime_error("cannot encode the CRL");
  const std::string bytes(reinterpret_cast<char*>(der), static_cast<std::size_t>(n));
  OPENSSL_free(der);
  Write(Path("ca.crl"), bytes);
}

}  // namespace qem::testing
