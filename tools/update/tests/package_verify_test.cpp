// The package check on packages made by openssl cms: accepted and refused packages, nothing
// written on a refusal, entries unpacked from the checked bytes, and the reader's signer choice.
#include "tools/update/package_verify.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/der/a1_input_string.h"
#include "core/base/byte_string.h"
#include "core/base/result_codes.h"
#include "core/cms/cms_reader.h"
#include "core/zip/zip_reader.h"
#include "testing/pki/test_pki.h"
#include "testing/command.h"
#include "tools/update/tests/package_fixture.h"

namespace {

namespace fs = std::filesystem;
using namespace update::testing;
using qem::testing::PkiFile;

// Signs a small zip archive with openssl, hands the package to CqemUpdVerifyPackage and compares
// the result code, the output file and the returned bytes with the archive. The base fixture makes
// a new archive for each test, and the tests sign it as they need, damage the package or put a
// link in the way of the output. A derived fixture signs the same archive with three signers and
// reads it with CqemCmsReader directly, to pin down which signer an index selects. The last test
// does the same for data that holds no signer.
const std::string kMarker = "the installer's own bytes";

std::string Text(const CqemString& s) {
  return std::string(reinterpret_cast<const char*>(s.GetData()), s.GetLength());
}

class PackageVerify : public ::testing::Test {
 protected:
  void SetUp() override {
    m_folder = FreshFolder("package");
    m_archive = FreshFolder("archive") + "/update.zip";
    // Stored, not deflated, so that kMarker stands literally in the package and ChangeContent can
    // find it.
    MakeArchive(m_archive, {{"update.exe", kMarker}, {"engupd.txt", "Nothing new."}}, false);
  }
  // The package file for the signing, in the package folder.
  std::string Package(const Signing& signing, const std::string& name = "package.p7m") {
    const std::string package = m_folder + "/" + name;
    SignPackage(m_archive, package, signing);
    return package;
  }

  std::string m_folder;
  std::string m_archive;
};

// One byte of the signed archive changed inside the package.
void ChangeContent(const std::string& package) {
  std::string bytes = ReadFile(package);
  const auto at = bytes.find(kMarker);
  ASSERT_NE(at, std::string::npos);
  // Flips one bit, 't' (0x74) to 'T' (0x54). The length stays the same, so the DER still parses
  // and the refusal has to come from the digest or the signature.
  bytes[at] ^= 0x20;
  WriteFile(package, bytes);
}

TEST_F(PackageVerify, PackageTable) {
  struct Case {
    const char* name;
    Signing signing;
    void (*damage)(const std::string& package);
    bool accepted;
  };
  const std::string signerCert(qem::testing::kPackageSignerCert),
      signerKey(qem::testing::kPackageSignerKey);
  // The Signing initialisers go by position: cert, key, digest, signedAttributes, certificates,
  // extraCert. So "sha256", true, false keeps the signed attributes and drops the signer's
  // certificate; with the expired certificate added, the set is not empty and still lacks the
  // signer's.
  const Case kCases[] = {
      {"signed attributes, SHA-256", PackageSigner(), nullptr, true},
      {"no signed attributes", {signerCert, signerKey, "sha256", false}, nullptr, true},
      {"SHA-512", {signerCert, signerKey, "sha512"}, nullptr, true},
      {"foreign signer key",
       {std::string(qem::testing::kSignerCert), std::string(qem::testing::kSignerKey)},
       nullptr,
       false},
      {"content changed, signed attributes", PackageSigner(), ChangeContent, false},
      {"content changed, no signed attributes",
       {signerCert, signerKey, "sha256", false},
       ChangeContent,
       false},
      {"no certificates", {signerCert, signerKey, "sha256", true, false}, nullptr, false},
      {"signer missing from the set",
       {signerCert, signerKey, "sha256", true, false,
        std::string(qem::testing::kExpiredPackageSignerCert)},
       nullptr,
       false},
      {"MD5", {signerCert, signerKey, "md5"}, nullptr, false},
      {"SHA-1", {signerCert, signerKey, "sha1"}, nullptr, false},
      {"SHA-1 without signed attributes", {signerCert, signerKey, "sha1", false}, nullptr, false},
      {"expired signer certificate",
       {std::string(qem::testing::kExpiredPackageSignerCert),
        std::string(qem::testing::kExpiredPackageSignerKey)},
       nullptr,
       false},
      {"truncated", PackageSigner(),
       [](const std::string& package) {
         // The outer DER length still counts the whole package, so it now runs past the end of the
         // file.
         const std::string bytes = ReadFile(package);
         WriteFile(package, bytes.substr(0, bytes.size() / 2));
       },
       false},
      {"empty file", PackageSigner(), [](const std::string& package) { WriteFile(package, ""); },
       false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    // An archive.zip from an earlier accepted row would break the file list expected after a
    // refusal.
    fs::remove_all(m_folder);
    fs::create_directories(m_folder);
    const std::string package = Package(c.signing);
    if (c.damage) c.damage(package);
    const std::string output = m_folder + "/archive.zip";
    CqemString content;
    const DWORD rc = CqemUpdVerifyPackage(output.c_str(), package.c_str(), &content);
    if (c.accepted) {
      EXPECT_EQ(rc, QEM_S_OK);
      EXPECT_EQ(ReadFile(output), ReadFile(m_archive));
      EXPECT_EQ(Text(content), ReadFile(m_archive));
    } else {
      EXPECT_EQ(rc, 0u);
      EXPECT_EQ(content.GetLength(), 0u);
      // The output would lie beside the package, so the exact list also catches a partial or
      // temporary file left there.
      EXPECT_EQ(FilesBelow(m_folder), std::vector<std::string>{"package.p7m"}) << "nothing written";
    }
  }
}

TEST_F(PackageVerify, NeverWritesThroughAnExistingFileOrLink) {
  // The package itself is acceptable, so each 0 below is due to the output path.
  const std::string package = Package(PackageSigner());
  const std::string victim = FreshFolder("victim") + "/file";
  WriteFile(victim, "keep");
  const std::string link = m_folder + "/link.zip";
  fs::create_symlink(victim, link);
  EXPECT_EQ(CqemUpdVerifyPackage(link.c_str(), package.c_str()), 0u);
  const std::string dangling = m_folder + "/dangling.zip";
  // fs::exists follows links and reports this one as absent, so a check by it alone would go on
  // and create the target.
  fs::create_symlink(m_folder + "/nowhere", dangling);
  EXPECT_EQ(CqemUpdVerifyPackage(dangling.c_str(), package.c_str()), 0u);
  EXPECT_FALSE(fs::exists(m_folder + "/nowhere"));
  EXPECT_EQ(ReadFile(victim), "keep");
}

TEST_F(PackageVerify, StoredAndDeflatedEntriesComeBackByteForByte) {
  std::string binary;
  // Varied byte values: i = 1 gives 7919 >> 3 = 989 (0x3DD), of which 0xDD is kept. The largest
  // product, 199999 * 7919 = 1583792081, still fits a 32-bit int.
  for (int i = 0; i < 200000; ++i) binary += static_cast<char>((i * 7919) >> 3);
  const std::vector<ArchiveEntry> entries = {{"update.exe", binary},
                                             {"deuupd.txt", "Neue Version.\r\n"},
                                             {"empty.txt", ""},
                                             {"sub/update.exe", "x"}};
  for (bool deflate : {false, true}) {
    SCOPED_TRACE(deflate ? "zip -9" : "zip -0");
    MakeArchive(m_archive, entries, deflate);
    // Each pass has its own file names, since the folder is not emptied in between.
    const std::string package = Package(PackageSigner(), deflate ? "deflated.p7m" : "stored.p7m");
    const std::string output = m_folder + (deflate ? "/deflated.zip" : "/stored.zip");
    CqemString content;
    ASSERT_EQ(CqemUpdVerifyPackage(output.c_str(), package.c_str(), &content), QEM_S_OK);
    CqemZipReader reader;
    // Compared as signed, so that a DWORD with the top bit set turns negative and fails here just
    // as 0 does.
    ASSERT_GT(static_cast<LONG>(reader.OpenMemory(content)), 0);
    DWORD position = 0;
    CqemZipEntry entry;
    size_t seen = 0;
    while (reader.NextEntry(position, entry)) {
      // Stops before a surplus entry would index past the end of the vector.
      ASSERT_LT(seen, entries.size());
      EXPECT_EQ(Text(entry.name), entries[seen].name);
      // Only the large entry has a predictable method (8 is deflate, 0 is stored): zip stores an
      // entry that deflating would not shrink, such as the empty one, even with -9.
      if (seen == 0) {
        EXPECT_EQ(entry.compressionMethod, deflate ? 8 : 0);
      }
      CqemString data;
      ASSERT_TRUE(reader.ReadEntryData(data, entry));
      EXPECT_EQ(Text(data), entries[seen].data);
      ++seen;
    }
    // Without the count, a reader that stops early would pass.
    EXPECT_EQ(seen, entries.size());
  }
}

// A SignedData with three signers: the package signer, Erika and Max.
class ReaderSignerChoice : public PackageVerify {
 protected:
  void SetUp() override {
    // Comes first, because MakeThreeSigners needs the folder and the archive.
    PackageVerify::SetUp();
    m_bytes = ReadFile(MakeThreeSigners());
    CqemA1InputString input(m_bytes.data(), static_cast<DWORD>(m_bytes.size()));
    ASSERT_EQ(m_reader.Read(input), QEM_S_OK);
    ASSERT_EQ(m_reader.GetSignerCount(), 3u);
  }
  std::string MakeThreeSigners() {
    const std::string package = m_folder + "/three.p7m";
    // SignPackage cannot do this, as a Signing holds one signer. Each -inkey belongs to the
    // -signer before it, so one run makes three SignerInfos.
    const auto run = qem::testing::RunCommand({"openssl",
                                               "cms",
                                               "-sign",
                                               "-binary",
                                               "-nodetach",
                                               "-outform",
                                               "DER",
                                               "-md",
                                               "sha256",
                                               "-in",
                                               m_archive,
                                               "-signer",
                                               PkiFile(qem::testing::kPackageSignerCert),
                                               "-inkey",
                                               PkiFile(qem::testing::kPackageSignerKey),
                                               "-signer",
                                               PkiFile(qem::testing::kSignerCert),
                                               "-inkey",
                                               PkiFile(qem::testing::kSignerKey),
                                               "-signer",
                                               PkiFile(qem::testing::kRevokedSignerCert),
                                               "-inkey",
                                               PkiFile(qem::testing::kRevokedSignerKey),
                                               "-out",
                                               package});
    // EXPECT, because an ASSERT returns without a value and does not compile in a function that
    // returns a string.
    EXPECT_EQ(run.exitCode, 0) << run.output;
    return package;
  }

  std::string m_bytes;
  CqemCmsReader m_reader;
};

TEST_F(ReaderSignerChoice, IndexCases) {
  // DER sorts the SignerInfo SET, so the third is whichever came third in the data.
  const CqemCmsReaderCertificate* third = nullptr;
  ASSERT_EQ(m_reader.VerifySigner(&third, 2), QEM_S_OK);
  const CqemCmsReaderCertificate* certificate = nullptr;
  // 0xFFFFFFFF selects the last signer, which is index 2 while there are three.
  EXPECT_EQ(m_reader.CheckSignerDigest(0xFFFFFFFFu), QEM_S_OK);
  ASSERT_EQ(m_reader.VerifySigner(&certificate, 0xFFFFFFFFu), QEM_S_OK);
  EXPECT_EQ(certificate, third) << "the last signer is the third";
  const CqemCmsReaderCertificate* first = nullptr;
  ASSERT_EQ(m_reader.VerifySigner(&first, 0), QEM_S_OK);
  // Shows that the index matters; otherwise the equality above could hold for a reader that
  // returns the same certificate every time.
  EXPECT_NE(first, third);

  // Its address serves as a mark: a failing call that wrote anything to the out-parameter, even
  // null, would be noticed.
  const CqemCmsReaderCertificate untouched;
  // 3 is the first index past the three signers. 0xFFFFFFFE lies next to the special value but has
  // no meaning of its own.
  for (DWORD index : {3u, 0xFFFFFFFEu}) {
    SCOPED_TRACE(index);
    certificate = &untouched;
    EXPECT_EQ(m_reader.CheckSignerDigest(index), 0u);
    EXPECT_EQ(m_reader.VerifySigner(&certificate, index), 0u);
    EXPECT_EQ(certificate, &untouched) << "left as it was";
  }
  EXPECT_EQ(m_reader.VerifySigner(nullptr, 1), QEM_S_OK) << "a null out-parameter still checks";

  m_reader.AddSigner(nullptr);  // an empty fourth slot, now the last
  // Index 3 is now within the count, and 0xFFFFFFFF, which succeeded above, now selects the empty
  // slot. Both have to give 0 and must not use the null signer.
  for (DWORD index : {3u, 0xFFFFFFFFu}) {
    SCOPED_TRACE(index);
    EXPECT_EQ(m_reader.CheckSignerDigest(index), 0u);
    EXPECT_EQ(m_reader.VerifySigner(nullptr, index), 0u);
  }
}

TEST(ReaderSignerChoiceEmpty, NoSignedDataGivesNoSigner) {
  const std::string notSignedData = ReadFile(PkiFile(qem::testing::kSignerCertDer));
  CqemA1InputString input(notSignedData.data(), static_cast<DWORD>(notSignedData.size()));
  CqemCmsReader reader;
  ASSERT_EQ(reader.Read(input), QEM_S_OK);
  ASSERT_EQ(reader.GetSignerCount(), 0u);
  // With no signers, "count - 1" in a DWORD wraps to 0xFFFFFFFF, so the request for the last
  // signer needs the empty case handled as well as index 0.
  for (DWORD index : {0u, 0xFFFFFFFFu}) {
    EXPECT_EQ(reader.CheckSignerDigest(index), 0u);
    EXPECT_EQ(reader.VerifySigner(nullptr, index), 0u);
  }
}

}  // namespace
