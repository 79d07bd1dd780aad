// Helpers of the CMS writer tests.
#include "core/cms/tests/cms_write_fixtures.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "core/cert/certificate.h"
#include "core/cms/signed_data.h"
#include "core/cms/signer_info.h"
#include "testing/pki/test_pki.h"
#include "testing/command.h"

namespace qem::cms::test {

std::string TempDir(const std::string& name) {
  const std::string dir = qem::testing::TempPath(name);
  std::filesystem::create_directories(dir);
  return dir;
}

Bytes Of(const CqemString& s) { return Bytes(s.GetData(), s.GetData() + s.GetLength()); }

// Throws instead of returning a status, so it can be used inside an expression.
CqemString StringOf(const Bytes& b) {
  CqemString s;
  if (s.SetBytes(b.data(), static_cast<DWORD>(b.size())) != 1) throw std::bad_alloc();
  return s;
}

// Spaces may stand anywhere, as they are removed before pairing: "30 0d" gives 0x30, 0x0D. An odd
// last digit is dropped.
Bytes FromHex(const std::string& hex) {
  Bytes out;
  std::string digits;
  for (char c : hex)
    if (c != ' ') digits += c;
  for (size_t i = 0; i + 1 < digits.size(); i += 2)
    out.push_back(static_cast<unsigned char>(std::stoi(digits.substr(i, 2), nullptr, 16)));
  return out;
}

// EXPECT_EQ marks the test as failed but does not stop it, so the caller goes on with whatever
// output there was.
std::string RunOk(const std::vector<std::string>& args) {
  const qem::testing::CommandResult r = qem::testing::RunCommand(args);
  std::string line;
  for (const auto& a : args) line += a + " ";
  EXPECT_EQ(r.exitCode, 0) << line << "\n" << r.output;
  return r.output;
}

namespace {

const char kSha256[] = "300d06096086480165030402010500";
const char kSha256WithRsa[] = "300d06092a864886f70d01010b0500";
const char kContentTypeData[] = "301806092a864886f70d010903310b06092a864886f70d010701";

// Throws on failure because the fatal ASSERT macros work only in functions returning void.
std::unique_ptr<CqemCertificate> PkiCertificate(std::string_view name) {
  auto cert = std::make_unique<CqemCertificate>();
  const Bytes der = qem::testing::ReadPkiFile(name);
  if (cert->m_der.SetBytes(der.data(), static_cast<DWORD>(der.size())) != 1 || cert->Decode() != 1)
    throw std::runtime_error("certificate does not decode");
  return cert;
}

}  // namespace

// The content must be set before the call, since its digest goes into the signed attributes. A
// failed ASSERT returns from this function only and leaves sd partly filled; the calling test
// continues unless it checks for that.
void MakeErikaSignature(CqemSignedData& sd, const std::string& workDir) {
  sd.m_version.m_dwValue = 1;
  sd.m_digestAlgorithms = StringOf(FromHex(kSha256));
  ASSERT_EQ(sd.m_content.Digest(1216), QEM_S_OK);
  // The attribute header used below ends in 04 20, an OCTET STRING of 32 bytes, so a digest of
  // another length would break the attribute.
  ASSERT_EQ(sd.m_content.m_currentDigest.GetLength(), 32u);

  auto erika = PkiCertificate(qem::testing::kSignerCertDer);
  auto signer = std::make_unique<CqemSignerInfo>();
  signer->m_version.m_dwValue = 1;
  // Read here because erika is moved into the certificate list at the end and is null from then
  // on.
  ASSERT_EQ(erika->GetIssuerAndSerial(signer->m_sidDer), 1);
  signer->m_digestAlgorithmDer = StringOf(FromHex(kSha256));
  signer->m_signatureAlgorithmDer = StringOf(FromHex(kSha256WithRsa));
  Bytes attributes = FromHex(kContentTypeData);
  const Bytes digestHeader = FromHex("302f06092a864886f70d01090431220420");
  attributes.insert(attributes.end(), digestHeader.begin(), digestHeader.end());
  const Bytes digest = Of(sd.m_content.m_currentDigest);
  attributes.insert(attributes.end(), digest.begin(), digest.end());
  signer->m_signedAttributes = StringOf(attributes);

  // The signature covers the attributes as a SET, while the signer keeps them without that header.
  // The single length byte holds as long as they stay below 128 bytes: 26 for contentType and 17 +
  // 32 for messageDigest make 75, so the file starts with 31 4B.
  Bytes set = {0x31, static_cast<unsigned char>(attributes.size())};
  set.insert(set.end(), attributes.begin(), attributes.end());
  WriteWholeFile(workDir + "/attrs.der", set);
  // openssl hashes the file itself, so it gets the encoded SET and not a digest.
  RunOk({"openssl", "dgst", "-sha256", "-sign", qem::testing::PkiFile(qem::testing::kSignerKey),
         "-out", workDir + "/attrs.sig", workDir + "/attrs.der"});
  signer->m_signature = StringOf(ReadWholeFileBytes(workDir + "/attrs.sig"));

  ASSERT_EQ(sd.m_certificates.Add(std::move(erika)), QEM_S_OK);
  // VerifyWithOpenssl names just the root as trusted, so the intermediate has to travel in the
  // document for the chain to be built.
  ASSERT_EQ(sd.m_certificates.Add(PkiCertificate(qem::testing::kIntermediateCertDer)), QEM_S_OK);
  ASSERT_EQ(sd.m_signerInfos.Add(std::move(signer)), QEM_S_OK);
}

Bytes VerifyWithOpenssl(const std::string& signature, const std::string& content,
                        const std::string& workDir) {
  const std::string out = workDir + "/verified.bin";
  // TempDir keeps an existing directory with its files; without this a failed run could return the
  // content verified earlier.
  std::filesystem::remove(out);
  std::vector<std::string> args = {
      "openssl", "cms",     "-verify",
      "-inform", "DER",     "-in",
      signature, "-CAfile", qem::testing::PkiFile(qem::testing::kRootRsaCert),
      "-binary", "-out",    out};
  if (!content.empty()) {
    args.push_back("-content");
    args.push_back(content);
  }
  RunOk(args);
  // After a failed command the file may be absent. The test is already marked as failed then, and
  // empty bytes are returned instead of reading a missing file.
  return std::filesystem::exists(out) ? ReadWholeFileBytes(out) : Bytes();
}

}  // namespace qem::cms::test
