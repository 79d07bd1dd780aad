// A CA of a test's own whose certificates name a CRL file in the test's folder as their
// distribution point (file://), and the CRLs that file holds: listed serials, issued when the
// test says, valid for as long as it says, or signed by a stranger's key. Keys and certificates
// are made by the openssl command line, CRLs with OpenSSL. Failures throw std::runtime_error.
#pragma once

#include <string>
#include <vector>

namespace qem::testing {

class RevocationAuthority {
 public:
  // Makes the CA (ca.key, ca.pem, ca.der "CN=<caName>") and a stranger's key in `folder`.
  RevocationAuthority(std::string folder, const std::string& caName = "Revocation-CA");

  std::string Path(const std::string& name) const;
  std::string CrlUri() const { return "file://" + Path("ca.crl"); }

  // An end-entity certificate of the CA "CN=<name>" with this serial (name.der, its key
  // name.key); `extensions` are openssl extension lines added to the distribution point (none
  // when withDistributionPoint is false). The DER bytes.
  std::string Issue(const std::string& name, int serial, const std::string& extensions = "",
                    bool withDistributionPoint = true, int keyBits = 2048) const;

  // Writes ca.crl: the serials revoked (keyCompromise) an hour ago, issued `age` seconds ago,
  // its next update `validFor` seconds from now; signed by the stranger's key when `forged`.
  void WriteCrl(const std::vector<int>& revoked, long age, long validFor,
                bool forged = false) const;

  std::string Read(const std::string& name) const;

 private:
  std::string m_folder;
};

}  // namespace qem::testing
