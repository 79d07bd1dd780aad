// The SignedData the connector writes: in memory without revocation lists, to a file with
// them as [1]; both parse with openssl.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/base/result_codes.h"
#include "core/cert/certificate.h"
#include "core/cms/signed_data.h"
#include "core/cms/signer_info.h"
#include "platform/os/file.h"
#include "testing/command.h"
#include "testing/files.h"
#include "testing/pki/test_pki.h"

namespace {

using qem::testing::ReadPkiFile;
using qem::testing::RunCommand;
using qem::testing::TempPath;
using qem::testing::WriteWholeFile;

constexpr unsigned char kSha1Algorithm[] = {0x30, 0x09, 0x06, 0x05, 0x2B, 0x0E,
                                            0x03, 0x02, 0x1A, 0x05, 0x00};
constexpr unsigned char kSha1WithRsa[] = {0x30, 0x0D, 0x06, 0x09, 0x2A, 0x86, 0x48, 0x86,
                                          0xF7, 0x0D, 0x01, 0x01, 0x05, 0x05, 0x00};

// The checks here are EXPECT because a gtest ASSERT returns without a value and compiles only in
// void functions; a failed SetBytes is reported and the string still returned.
CqemString Bytes(const std::vector<unsigned char>& v) {
  CqemString s;
  EXPECT_EQ(s.SetBytes(v.data(), static_cast<DWORD>(v.size())), 1u);
  return s;
}

// A SignedData of one signer, with the signer's certificate and a CRL when asked.
void Fill(CqemSignedData& sd, bool withCertificate, bool withCrl) {
  // A failed ASSERT leaves only this function: the test is marked as failed, but its caller goes
  // on with what was filled in so far.
  sd.m_version.m_dwValue = 1;
  ASSERT_EQ(sd.m_digestAlgorithms.SetBytes(kSha1Algorithm, sizeof kSha1Algorithm), 1u);
  // Decoded even when the SignedData is to carry no certificate, because the signer's identifier
  // below is built from its issuer and serial number.
  auto certificate = std::make_unique<CqemCertificate>();
  certificate->m_der = Bytes(ReadPkiFile(qem::testing::kSignerCertDer));
  ASSERT_TRUE(CqemSucceeded(certificate->Decode()));
  auto signer = std::make_unique<CqemSignerInfo>();
  signer->m_version.m_dwValue = 1;
  // The identifier is the issuer followed by the serial number, the order CMS gives them, wrapped
  // together in one SEQUENCE (tag 0x30).
  CqemString sid;
  ASSERT_EQ(sid.AppendBytes(certificate->m_issuerName.GetData(), certificate->m_issuerName.GetLength()), 1u);
  ASSERT_EQ(sid.AppendBytes(certificate->m_serialNumber.GetData(), certificate->m_serialNumber.GetLength()), 1u);
  ASSERT_EQ(sid.WrapTlv(0x30, signer->m_sidDer), 1u);
  ASSERT_EQ(signer->m_digestAlgorithmDer.SetBytes(kSha1Algorithm, sizeof kSha1Algorithm), 1u);
  ASSERT_EQ(signer->m_signatureAlgorithmDer.SetBytes(kSha1WithRsa, sizeof kSha1WithRsa), 1u);
  // Four arbitrary bytes are enough: the test compares the structure and never verifies the
  // signature.
  ASSERT_EQ(signer->m_signature.SetBytes("\x01\x02\x03\x04", 4), 1u);
  ASSERT_TRUE(CqemSucceeded(sd.m_signerInfos.Add(std::move(signer))));
  // The certificate is moved away here, so this has to come after the last read of its fields.
  if (withCertificate) {
    ASSERT_TRUE(CqemSucceeded(sd.m_certificates.Add(std::move(certificate))));
  }
  if (withCrl) {
    ASSERT_EQ(sd.m_revocationLists.AddUnique(Bytes(ReadPkiFile(qem::testing::kCrlEmpty))),
              QEM_S_OK);
  }
}

// The tags openssl sees directly inside the SignedData SEQUENCE (depth 3).
std::string TopTags(const std::string& path) {
  // The outer SEQUENCE has depth 0, its content type and [0] wrapper depth 1 and the SignedData
  // SEQUENCE depth 2, which puts the SignedData's own fields at depth 3.
  const auto r = RunCommand({"openssl", "asn1parse", "-inform", "DER", "-in", path});
  EXPECT_EQ(r.exitCode, 0) << r.output;
  std::istringstream lines(r.output);
  std::string line, tags;
  while (std::getline(lines, line)) {
    if (line.find("d=3") == std::string::npos) continue;
    // In a line such as "15:d=3  hl=2 l=   1 prim: INTEGER           :01" the search starts at the
    // first "l=", past the colon after the offset, and finds the ": " after "prim". Cutting at the
    // next colon and trimming the blanks leaves "INTEGER". A constructed element has no further
    // colon, so the rest of its line is kept.
    const auto colon = line.find(": ", line.find("l="));
    std::string tag = line.substr(colon + 2);
    tag = tag.substr(0, tag.find(':'));
    while (!tag.empty() && tag.back() == ' ') tag.pop_back();
    tags += "[" + tag + "]";
  }
  return tags;
}

std::string EncodeToFile(const CqemSignedData& sd, const char* name) {
  CqemString out;
  EXPECT_EQ(sd.EncodeDer(out, TRUE), 1u);
  const std::string path = TempPath(name);
  // The length is passed along because DER may contain zero bytes, at which a plain C string would
  // end.
  WriteWholeFile(path, std::string(out.GetText(), out.GetLength()));
  return path;
}

std::string WriteToFile(const CqemSignedData& sd, const char* name) {
  const std::string path = TempPath(name);
  HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  EXPECT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_TRUE(CqemSucceeded(sd.WriteDer(h, TRUE)));
  // Closed before the path is handed back, so openssl and the comparison read a finished file.
  CloseHandle(h);
  return path;
}

// In a SignedData [0] holds the certificates and [1] the revocation lists. In "crl only" the list
// was added, yet the encoded form shows neither tag while the written one shows [1]; the missing
// [0] in both proves that no empty certificate set is written.
TEST(SignedDataOutput, OnlyTheFileWriterWritesRevocationListsAndNoCertificatesMeansNoSet) {
  struct Case {
    const char* name;
    bool certificate, crl;
    const char* encoded;
    const char* written;
  } cases[] = {
      {"both", true, true, "[INTEGER][SET][SEQUENCE][cont [ 0 ]][SET]",
       "[INTEGER][SET][SEQUENCE][cont [ 0 ]][cont [ 1 ]][SET]"},
      {"none", false, false, "[INTEGER][SET][SEQUENCE][SET]", "[INTEGER][SET][SEQUENCE][SET]"},
      {"crl only", false, true, "[INTEGER][SET][SEQUENCE][SET]",
       "[INTEGER][SET][SEQUENCE][cont [ 1 ]][SET]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh object for each case, since Fill only adds to the lists; the two output files keep
    // their names and are overwritten by the next case.
    CqemSignedData sd;
    Fill(sd, c.certificate, c.crl);
    const std::string encoded = EncodeToFile(sd, "encoded.p7s");
    EXPECT_EQ(TopTags(encoded), c.encoded);
    const std::string written = WriteToFile(sd, "written.p7s");
    EXPECT_EQ(TopTags(written), c.written);
    // Without a revocation list both ways must give the same bytes, not just the same tags; with
    // one, the [1] element makes them differ.
    if (!c.crl) {
      EXPECT_EQ(qem::testing::ReadWholeFile(encoded), qem::testing::ReadWholeFile(written));
    }
  }
}

}  // namespace
