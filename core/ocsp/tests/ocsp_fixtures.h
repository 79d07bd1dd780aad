// OCSP fixtures: certificates of the test PKI, answers of `openssl ocsp` and hand-built responses
// signed by the openssl command line, in $QEM_TEST_TMP/ocsp.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/base/byte_string.h"
#include "core/cert/cert_list.h"
#include "core/cert/certificate.h"
#include "testing/files.h"

namespace qem::ocsp::test {

// $QEM_TEST_TMP/ocsp + "/" + name (the folder made on first use).
std::string TmpPath(const std::string& name);
using qem::testing::ReadWholeFile;
using qem::testing::WriteWholeFile;
// Runs openssl with the arguments; throws std::runtime_error with its output when it fails.
std::string Openssl(const std::vector<std::string>& args);

// A decoded certificate from a file (PEM or DER).
std::unique_ptr<CqemCertificate> LoadCertificate(const std::string& path);

// An answer of `openssl ocsp` for the request file, from ca1's database, signed by rsigner/rkey
// (extra arguments such as "-resp_no_certs" follow).
std::string OpensslAnswer(const std::string& request, const std::string& rsigner,
                          const std::string& rkey, const std::vector<std::string>& extra = {});
// A request for the certificate (issued by ca1), no nonce.
std::string MakeRequest(const std::string& certificatePem, const std::string& name);

// A certificate issued by ca1 that its database does not list ("unknown" to the responder).
std::string UnlistedCertificate();
// A self-signed certificate with id-kp-OCSPSigning and its key: {pem, key}.
std::pair<std::string, std::string> StrangerResponder();
// A responder issued by the RSA root with id-kp-OCSPSigning, valid from now: {pem, key}.
std::pair<std::string, std::string> RootIssuedResponder();
// A CRL-signing certificate issued by the RSA root (cRLSign, no extended key usage): {pem, key}.
std::pair<std::string, std::string> RootCrlSigner();

// GeneralizedTime "YYYYMMDDhhmmssZ" of now plus seconds.
std::string GeneralizedTime(long long secondsFromNow);

// One SingleResponse for the certificate and issuer (SHA-1 CertID); status is the certStatus
// element (good: "\x80\x00").
struct Single {
  Single(std::string pem, std::string certStatus = std::string("\x80\x00", 2),
         long long thisUpdateFromNow = -60, bool withNextUpdate = true,
         long long nextUpdateFromNow = 3600)
      : certificatePem(std::move(pem)),
        status(std::move(certStatus)),
        thisUpdate(thisUpdateFromNow),
        hasNextUpdate(withNextUpdate),
        nextUpdate(nextUpdateFromNow) {}
  std::string certificatePem;
  std::string status;
  long long thisUpdate;
  bool hasNextUpdate;
  long long nextUpdate;
  std::string singleExtensions;  // the Extensions SEQUENCE, or empty
  std::string issuerPem;         // ca1 when empty
};

// A BasicOCSPResponse over the SingleResponses, responder by name (the signer's subject),
// sha256WithRSAEncryption by the key, the signer's certificate carried unless bare.
struct Built {
  std::vector<Single> singles;
  std::string signerPem;
  std::string signerKey;
  bool carryCertificate = true;
  std::string responseExtensions;  // the Extensions SEQUENCE, or empty
  long long producedAt = -30;
  std::string extraCertificate;  // carried in front of the signer's
};
std::string BuildBasic(const Built& built);
// OCSPResponse { successful, responseBytes { id-pkix-ocsp-basic, basic } }.
std::string WrapResponse(const std::string& basic);

// The library folder of the data files the tests accept (its Data/ holds qemAlgCat.ini with
// kBaseCatalogue, which accepts the test PKI's sha256WithRSAEncryption; tests may add files).
std::string DataFolder();
inline constexpr char kBaseCatalogue[] =
    "[General]\nDescription=Test catalogue\nVersion=3\n"
    "[1.3.6.1.4.1.32473.2.49.1]\n0=1\n1=P2001\n[P2001]\nDate=2001-01-01\n1.2.840.113549.1.1.11=0\n";

// The test PKI (the first one made also binds the test revocation-list module with ca1's and
// the root's lists and installs the data files): issuer ca1, root in the anchors (level 2), ca1 and the root as candidates.
struct Pki {
  Pki();
  std::unique_ptr<CqemCertificate> issuer;
  CqemCertList candidates;
  CqemCertList anchors;
};

}  // namespace qem::ocsp::test
