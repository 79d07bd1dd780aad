// Fixtures of the revocation-list and chain validation tests: openssl-made chains and lists,
// hand-built lists signed by openssl, and the environment (catalogue, policy, test module).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/base/byte_string.h"
#include "core/der/time_value.h"
#include "core/cert/cert_list.h"
#include "core/cert/certificate.h"

class CqemFixedDataFiles;

namespace qem::validation::test {

// The folder made by fixtures/make_chains.sh (once per program), below $QEM_TEST_TMP.
const std::string& ChainDir();
std::string ChainFile(const std::string& name);

// A decoded certificate from a DER or PEM file.
std::unique_ptr<CqemCertificate> LoadCertificate(const std::string& path);
// A copy of the certificate appended to the list.
void AddCopy(CqemCertList& list, const CqemCertificate& certificate);

std::string Base64(const CqemString& bytes);
// A time in its DER text form ("YYYYMMDDhhmmssZ").
std::string TimeText(const CqemTime& time);

// A revocation list assembled from its parts and signed with key (SHA-256 with RSA) by openssl.
struct CrlParts {
  bool withVersion = true;
  std::string issuerDer;  // the issuer Name element
  std::string thisUpdate = "300101000000Z";
  std::string nextUpdate = "390101000000Z";  // empty: none
  std::vector<std::string> entries;          // revokedCertificates entries (each a SEQUENCE)
  std::vector<std::string> extensions;       // crlExtensions (each an Extension SEQUENCE)
  std::string outerAlgorithm;                // empty: the same as the inner one
};
std::string BuildCrl(const CrlParts& parts, const std::string& keyFile, const std::string& outFile);

// DER pieces for the builder.
std::string Entry(const std::string& serialElement, const std::string& utcTime,
                  const std::vector<std::string>& extensions = {});
std::string Extension(const std::string& oidElement, bool critical, const std::string& valueDer);
std::string Oid(const char* dotted);
std::string Integer(unsigned value);
std::string GeneralNamesOfDirectory(const std::string& nameDer);

// A trust anchor list holding the RSA root at level 6 with the maker's trust-list policy as
// its trust attribute, so qualified certificates under it count as qualified.
void FillAnchors(CqemCertList& anchors, bool qualifying = true);
// The test PKI root and ca1 plus every certificate of the chain folder.
void FillCandidates(CqemCertList& candidates);

// The environment of a validation: data files (algorithm catalogue, CA list file) accepted
// in a folder of its own, the policy table, the test revocation module bound with its map.
class ValidationEnvironment {
 public:
  ValidationEnvironment();
  ~ValidationEnvironment();
  ValidationEnvironment(const ValidationEnvironment&) = delete;
  ValidationEnvironment& operator=(const ValidationEnvironment&) = delete;

  // The module answers the list file for that issuer.
  void MapList(const CqemCertificate& issuer, const std::string& listFile);
  void MapNoCheck(const CqemCertificate& certificate);
  void MapOcsp(const CqemCertificate& certificate, const std::string& base64);
  void ClearMap();
  // "FailOnRevocation" (and "ReasonsNonFail" when given); absent when value is negative.
  static void SetPolicy(long value, const char* reasons = nullptr);
  std::string ModuleLog() const;
  const std::string& Folder() const { return m_folder; }

 private:
  std::string m_folder;
  std::string m_map;
  std::string m_log;
  std::unique_ptr<CqemFixedDataFiles> m_files;
};

}  // namespace qem::validation::test
