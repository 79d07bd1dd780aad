// File kinds by content, companion files and name.
#include <gtest/gtest.h>

#include <string>

#include "connector/connection/file_identification.h"
#include "core/base/result_codes.h"
#include "core/cms/file_kind.h"
#include "testing/command.h"
#include "testing/files.h"
#include "testing/pki/test_pki.h"

namespace {

using qem::testing::PkiFile;
using qem::testing::RunCommand;
using qem::testing::TempPath;
using qem::testing::WriteWholeFile;

constexpr DWORD kPdf = 0x1004;
constexpr DWORD kText = 0x1001;

// A detached signature and a time-stamp reply over path, made by openssl.
void DetachedSignature(const std::string& path, const std::string& out) {
  // Without -nodetach, openssl leaves the content out of the CMS structure, so the output is a
  // detached signature. -binary keeps openssl from translating line endings before hashing, so the
  // digest covers the file's exact bytes.
  const auto r = RunCommand({"openssl", "cms", "-sign", "-binary", "-outform", "DER", "-in", path,
                             "-signer", PkiFile(qem::testing::kSignerCert), "-inkey",
                             PkiFile(qem::testing::kSignerKey), "-out", out});
  // ASSERT_EQ returns from this helper only. A failed openssl run is recorded, but the calling
  // test still goes on to its next check.
  ASSERT_EQ(r.exitCode, 0) << r.output;
}

// Works in two steps: openssl hashes path into a query, then answers that query with the test
// TSA's key. -token_out writes the bare time-stamp token instead of the full response around it.
// The query, config and serial files stay beside out.
void TimeStampReply(const std::string& path, const std::string& out) {
  const std::string query = out + ".tsq";
  auto r = RunCommand({"openssl", "ts", "-query", "-data", path, "-sha256", "-cert", "-out", query});
  ASSERT_EQ(r.exitCode, 0) << r.output;
  const std::string config = out + ".cnf";
  // The serial file's name is derived from out, so stamps written to different paths do not share
  // a counter. The query names no policy, so the reply takes default_policy.
  WriteWholeFile(config,
                 "[tsa]\ndefault_tsa = tsa_config\n[tsa_config]\nserial = " + out +
                     ".serial\nsigner_digest = sha256\ndefault_policy = 1.2.3.4\n"
                     "digests = sha256\ness_cert_id_alg = sha256\n");
  r = RunCommand({"openssl", "ts", "-reply", "-config", config, "-queryfile", query, "-signer",
                  PkiFile(qem::testing::kTsaCert), "-inkey", PkiFile(qem::testing::kTsaKey),
                  "-token_out", "-out", out});
  ASSERT_EQ(r.exitCode, 0) << r.output;
}

DWORD Kind(const std::string& path) {
  // Starts at zero so that a failed call, which EXPECT_TRUE records without stopping, still
  // returns a defined value.
  DWORD kind = 0;
  EXPECT_TRUE(CqemSucceeded(IdentifyFileKind(path.c_str(), &kind))) << path;
  return kind;
}

TEST(IdentifyFileKind, ContentCompanionsAndNames) {
  const std::string pdfContent = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n1 0 obj <<>> endobj\n%%EOF\n";
  const std::string pdf = TempPath("x.pdf");
  WriteWholeFile(pdf, pdfContent);
  EXPECT_EQ(Kind(pdf), kPdf) << "alone";

  const std::string signedPdf = TempPath("s.pdf");
  WriteWholeFile(signedPdf, pdfContent);
  // The companion's name is the whole file name plus the extension: s.pdf is matched by s.pdf.p7s.
  DetachedSignature(signedPdf, signedPdf + ".p7s");
  EXPECT_EQ(Kind(signedPdf), kPdf | kCqemKindDetachedSignature);

  const std::string stampedPdf = TempPath("t.pdf");
  WriteWholeFile(stampedPdf, pdfContent);
  TimeStampReply(stampedPdf, stampedPdf + ".tsr");
  // The first companion pass takes a time stamp as well, so both flags stand.
  EXPECT_EQ(Kind(stampedPdf), kPdf | kCqemKindDetachedSignature | kCqemKindTimeStamp);
  EXPECT_EQ(Kind(stampedPdf + ".tsr"), kCqemKindTimeStamp) << "a reply file by content";

  const std::string binary = TempPath("blob.bin");
  // The explicit length is needed because the fourth byte is zero; without it the string would end
  // after three bytes.
  WriteWholeFile(binary, std::string("\x01\x02\x03\x00\xFF\xFE", 6));
  DetachedSignature(binary, binary + ".p7s");
  EXPECT_EQ(Kind(binary), kCqemFileUnknown | kCqemKindDetachedSignature)
      << "the name rules do not apply once a companion was found";

  // a.p7s beside a.doc: the second pass, by the name without its extension.
  const std::string doc = TempPath("a.doc");
  WriteWholeFile(doc, std::string("\x01\x02\x03\x04", 4));
  DetachedSignature(doc, TempPath("a.p7s"));
  EXPECT_EQ(Kind(doc), kCqemFileUnknown | kCqemKindDetachedSignature);

  struct Named {
    const char* name;
    std::string content;
    DWORD kind;
  };
  const std::string binaryContent("\x01\x02\x00\x03\x04\x05\x06\x07", 8);
  // Each name has its own stem. r.ORS and l.Crl show that case is ignored. a.dss.xml and n.xml
  // hold similar text but differ in kind, so the longer suffix must win over plain .xml.
  const Named named[] = {
      {"r.ORS", binaryContent, kCqemKindOcspResponse},
      {"l.Crl", binaryContent, 0x102},
      {"c.cer", binaryContent, 0x101},
      {"b.tsr", binaryContent, kCqemKindTimeStamp},
      {"a.dss.xml", "<sig>text enough to be plain text for the reader</sig>\n",
       kCqemKindDetachedSignature},
      {"m.dsm.xml", binaryContent, kCqemKindXml},
      {"n.xml", "<doc>text enough to be plain text for the reader</doc>\n", kCqemKindXml},
      {"plain.txt", "Plain text, nothing but printable letters in it.\n", kText},
  };
  for (const Named& n : named) {
    const std::string path = TempPath(n.name);
    WriteWholeFile(path, n.content);
    const DWORD kind = Kind(path);
    EXPECT_EQ(kind, n.kind) << n.name;
  }
}

TEST(IdentifyFileKind, FailuresAreStatuses) {
  DWORD kind = 7;
  EXPECT_EQ(IdentifyFileKind(TempPath("missing.bin").c_str(), &kind), 0xEFFF0002u);
  // The file is missing here too, so this also fixes the order: the null output pointer is
  // reported ahead of the missing file.
  EXPECT_EQ(IdentifyFileKind(TempPath("missing.bin").c_str(), nullptr), QEM_E_INVALID_PARAMETER);
}

}  // namespace
