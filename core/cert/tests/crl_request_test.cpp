// The CRL request folder, the export of a certificate with its issuers, and the newest list file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/base/result_codes.h"
#include "core/cert/ca_list_file.h"
#include "core/cert/cert_folders.h"
#include "core/cert/cert_list.h"
#include "core/cert/certificate.h"
#include "testing/pki/test_pki.h"
#include "testing/files.h"

namespace {

namespace fs = std::filesystem;
using qem::testing::PkiFile;

using qem::testing::ReadWholeFile;

// Decode works on m_der, so the bytes must be stored first. Seen as a LONG, a SetBytes result with
// its top bit set is negative and fails the check, just as 0 does. The object is returned even
// then, because EXPECT doesn't stop the test.
std::unique_ptr<CqemCertificate> Decoded(const std::string& der) {
  auto certificate = std::make_unique<CqemCertificate>();
  EXPECT_GT(
      static_cast<LONG>(certificate->m_der.SetBytes(der.data(), static_cast<DWORD>(der.size()))),
      0);
  EXPECT_EQ(certificate->Decode(), 1u);
  return certificate;
}

// Emptied first, because files left by an earlier run would upset the file count and the checks
// for missing files.
fs::path RequestTestDir(const char* name) {
  const fs::path dir = qem::testing::TestTempDir() / name;
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

// Also used for DER bytes: the explicit length keeps zero bytes that a C string would end at. An
// empty string is answered without using its text pointer.
std::string TextOrEmpty(const CqemString& s) {
  return s.IsEmpty() ? "" : std::string(s.GetText(), s.GetLength());
}

// Clears the process-wide folder again after a test.
struct RequestFolderTest : testing::Test {
  // gtest calls this also when an ASSERT has ended the test early, so a folder set there can't
  // reach the next test.
  void TearDown() override { CqemSetCrlRequestFolder(nullptr); }
};

}  // namespace

TEST_F(RequestFolderTest, SetAndGet) {
  // Null and "" both mean that no folder is set, which the getter reports as 0. A missing final
  // separator is added, so "/tmp/req" becomes "/tmp/req/", while a final slash or backslash is
  // left alone and not doubled.
  struct Case {
    const char* set;
    DWORD rc;
    const char* got;
  } const cases[] = {
      {nullptr, 0, ""},
      {"", 0, ""},
      {"/tmp/req", QEM_S_OK, "/tmp/req/"},
      {"/tmp/req/", QEM_S_OK, "/tmp/req/"},
      {"C:\\req\\", QEM_S_OK, "C:\\req\\"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.set ? c.set : "null");
    CqemSetCrlRequestFolder(c.set);
    // The old content shows that the getter empties its output when no folder is set.
    CqemString out("stale");
    EXPECT_EQ(CqemGetCrlRequestFolder(out), c.rc);
    EXPECT_EQ(TextOrEmpty(out), c.got);
  }
}

TEST_F(RequestFolderTest, ExportsTheCertificateAndItsIssuers) {
  auto erika = Decoded(ReadWholeFile(PkiFile(qem::testing::kSignerCertDer)));
  auto ca1 = Decoded(ReadWholeFile(PkiFile(qem::testing::kIntermediateCertDer)));
  auto root = Decoded(ReadWholeFile(PkiFile(qem::testing::kRootRsaCertDer)));
  ASSERT_EQ(erika->m_issuers.AddCopyUnique(*ca1), QEM_S_OK);
  // The root is attached to the entry inside erika's own list and not to ca1, because the export
  // starts from erika and reaches the root only through that entry.
  ASSERT_EQ(erika->m_issuers.GetAt(0)->m_issuers.AddCopyUnique(*root), QEM_S_OK);

  erika->ExportForCrlRequest();  // no folder set: nothing, no crash

  const fs::path dir = RequestTestDir("request");
  // The export doesn't create this sub-folder, as the last part of the test shows, so it has to
  // exist before the issuers can be written.
  fs::create_directories(dir / "PKDs");
  CqemSetCrlRequestFolder(dir.string().c_str());
  std::ofstream(dir / "stale.cer") << "old";
  CqemString name;
  // The name is needed before the export, so that an older file of that name can be put in its
  // way.
  ASSERT_EQ(erika->GetCrlRequestFileName(name), 1u);
  std::ofstream(dir / TextOrEmpty(name)) << "an older export";  // replaced
  erika->ExportForCrlRequest();

  EXPECT_EQ(TextOrEmpty(name).find(" = "), std::string::npos);
  EXPECT_EQ(TextOrEmpty(name).substr(TextOrEmpty(name).size() - 4), ".cer");
  // Compared inside EXPECT_TRUE, so a mismatch doesn't print two binary certificates.
  EXPECT_TRUE(ReadWholeFile(dir / TextOrEmpty(name)) == TextOrEmpty(erika->m_der));
  CqemString ca1Name, rootName;
  ASSERT_EQ(ca1->GetCrlRequestFileName(ca1Name), 1u);
  ASSERT_EQ(root->GetCrlRequestFileName(rootName), 1u);
  EXPECT_TRUE(ReadWholeFile(dir / "PKDs" / TextOrEmpty(ca1Name)) == TextOrEmpty(ca1->m_der));
  EXPECT_TRUE(ReadWholeFile(dir / "PKDs" / TextOrEmpty(rootName)) == TextOrEmpty(root->m_der));
  // The four are stale.cer, which the export leaves in place, erika's certificate, and the two
  // issuers under PKDs.
  int files = 0;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) files += entry.is_regular_file();
  EXPECT_EQ(files, 4);  // no temp file left behind

  // Without the PKDs folder the issuers cannot be written; the certificate still is.
  const fs::path bare = RequestTestDir("request_bare");
  CqemSetCrlRequestFolder(bare.string().c_str());
  erika->ExportForCrlRequest();
  EXPECT_TRUE(fs::exists(bare / TextOrEmpty(name)));
  EXPECT_FALSE(fs::exists(bare / "PKDs"));
}

TEST(CrlRequestFileName, LongSubjectsAreCutAndHashed) {
  const fs::path dir = RequestTestDir("long_subject");
  // 60 characters stay below the limit of 64 that X.509 sets for each of these attributes, while
  // the three together go well beyond the 64 characters kept for the file name.
  const std::string part(60, 'x');
  const std::string command =
      "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout " +
      (dir / "k.pem").string() + " -outform DER -out " + (dir / "c.der").string() +
      " -subj '/O=" + part + "/OU=" + part + "/CN=" + part + "' -days 1 2>/dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0);
  const std::string der = ReadWholeFile(dir / "c.der");
  auto certificate = Decoded(der);
  CqemString name;
  ASSERT_EQ(certificate->GetCrlRequestFileName(name), 1u);
  const std::string text = TextOrEmpty(name);
  // 64 characters of the subject, a hyphen, 40 hex digits of SHA-1 and ".cer" make 109.
  ASSERT_EQ(text.size(), 64u + 1 + 40 + 4);
  EXPECT_EQ(text.substr(0, 5), "O=xxx");
  // The hash covers the whole DER file, computed by openssl as an independent check. With -r the
  // digest comes first in the output, so the first 40 characters are enough; they are turned to
  // upper case, as in the file name.
  const std::string sha1 = [&] {
    FILE* pipe = popen(("openssl dgst -sha1 -r " + (dir / "c.der").string()).c_str(), "r");
    char buffer[128] = {};
    const size_t n = fread(buffer, 1, sizeof buffer - 1, pipe);
    pclose(pipe);
    std::string hex(buffer, n > 40 ? 40 : n);
    for (char& c : hex) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return hex;
  }();
  EXPECT_EQ(text.substr(64), "-" + sha1 + ".cer");
}

TEST(NewestCrlFile, OwnSubFolderFirst) {
  const fs::path dir = RequestTestDir("newest_crl");
  fs::create_directories(dir / "ca1");
  // This copy ties the sub-folder to the CA: the lookup below is given the bytes of the same
  // certificate.
  fs::copy_file(PkiFile(qem::testing::kIntermediateCertDer), dir / "ca1" / "ca1.der");
  fs::copy_file(PkiFile(qem::testing::kCrlEmpty), dir / "ca1" / "20080101000000Z.crl");
  fs::copy_file(PkiFile(qem::testing::kCrlRevoked), dir / "ca1" / "20090101000000Z.crl");
  const std::string crl = dir.string();
  const std::string ca1 = ReadWholeFile(PkiFile(qem::testing::kIntermediateCertDer));
  const std::string signer = ReadWholeFile(PkiFile(qem::testing::kSignerCertDer));
  CqemString der, path("stale");
  ASSERT_GT(static_cast<LONG>(der.SetBytes(ca1.data(), static_cast<DWORD>(ca1.size()))), 0);
  EXPECT_EQ(CqemFindNewestCrlFileIn(crl.c_str(), der, path), QEM_S_OK);
  // Of the two lists in the folder, the one named for 2009 is expected over the one for 2008.
  EXPECT_EQ(TextOrEmpty(path), crl + "/ca1/20090101000000Z.crl");
  // Not in any sub-folder and no CA list file naming its folder: nothing, path emptied.
  ASSERT_GT(static_cast<LONG>(der.SetBytes(signer.data(), static_cast<DWORD>(signer.size()))), 0);
  // path still holds the result of the first search here, so the check below proves that a search
  // without a hit clears it.
  EXPECT_EQ(CqemFindNewestCrlFileIn(crl.c_str(), der, path), 0u);
  EXPECT_TRUE(path.IsEmpty());
}
