// CqemCrl: loading, parsing and look-ups on lists made by `openssl ca` and on hand-built ones
// signed by openssl; the issuingDistributionPoint decoder; the result codes.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "core/base/result_codes.h"
#include "core/base/string_table.h"
#include "core/cert/certificate.h"
#include "core/cert/tests/cert_test_util.h"
#include "core/revocation/crl.h"
#include "core/revocation/crl_cache.h"
#include "core/revocation/issuing_dist_point.h"
#include "core/revocation/status_code.h"
#include "core/validation/tests/chain_fixtures.h"
#include "core/validation/crl_verify.h"
#include "testing/command.h"
#include "testing/bytes.h"
#include "testing/pki/test_pki.h"
#include "testing/files.h"
#include "testing/language_sources.h"

namespace {

namespace fs = std::filesystem;
using qem::testing::Bytes;
using qem::testing::Hex;
using qem::testing::PkiFile;
using qem::testing::ReadWholeFile;
using qem::testing::Tlv;
using qem::testing::ToStd;
using namespace qem::validation::test;
using qem::cert::test::FakeLanguageTexts;
using qem::cert::test::ScopedLanguageTexts;

// Creates the directory on each call, so a test can run alone or in any order. The path returned
// need not exist, which the load of absent.crl relies on. Files stay there between tests, so names
// must not clash where the content matters.
std::string Scratch(const std::string& name) {
  const fs::path dir = qem::testing::TestTempDir() / "crl";
  fs::create_directories(dir);
  return (dir / name).string();
}

// Loads three lists and compares the header fields with known values, then checks that unreadable
// input is reported by a code other than 1.
TEST(Crl, ReadsTheHeaderOfOpensslLists) {
  struct Case {
    std::string_view file;
    const char* thisUpdate;
    bool entries;
  } cases[] = {
      {qem::testing::kCrlEmpty, "20240101000000Z", false},
      {qem::testing::kCrlRevoked, "20240602000000Z", true},
      {qem::testing::kRootRsaCrl, "20240101000000Z", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file));
    CqemCrl crl;
    // LoadFile reports success as 1, while ReadTbsCertList below uses QEM_S_OK. An ASSERT is
    // needed because the header fields say nothing after a failed load.
    ASSERT_EQ(crl.LoadFile(PkiFile(c.file).c_str()), 1u);
    EXPECT_EQ(crl.m_lVersion, 2);
    EXPECT_EQ(TimeText(crl.m_thisUpdate), c.thisUpdate);
    EXPECT_EQ(TimeText(crl.m_nextUpdate), "20400101000000Z");
    // openssl writes crlExtensions, so a list without entries has [0] behind the times.
    EXPECT_EQ(crl.m_dwEntriesOffset != 0, c.entries);
    EXPECT_EQ(crl.m_extensions.FindExtension(2035, nullptr), 1u);  // authorityKeyIdentifier
    CqemString tbs;
    ASSERT_EQ(crl.ReadTbsCertList(tbs), QEM_S_OK);
    // The signature covers the encoded bytes of the list body, so ReadTbsCertList must hand them
    // out unchanged. Cutting the same length from the file at m_dwListOffset shows that the offset
    // counts from the start of the file.
    const std::string file = ReadWholeFile(PkiFile(c.file));
    EXPECT_EQ(file.substr(crl.m_dwListOffset, tbs.GetLength()), ToStd(tbs));
  }
  // A damaged list has to give anything but 1; for a file that does not exist the code must also
  // be 0xEFFF0000 or above.
  CqemCrl cut;
  EXPECT_NE(cut.LoadFile(PkiFile(qem::testing::kBadCrlLength).c_str()), 1u);
  CqemCrl missing;
  EXPECT_GE(missing.LoadFile(Scratch("absent.crl").c_str()), 0xEFFF0000u);
}

// Compares the two listings with the text openssl prints for the same files, so the expected
// signature bytes and serial numbers come from an independent reader.
TEST(Crl, FieldAndEntryListingsShowWhatOpensslShows) {
  CqemCrl crl;
  ASSERT_EQ(crl.LoadFile(PkiFile(qem::testing::kCrlRevoked).c_str()), 1u);
  CqemStringTable fields;
  ASSERT_EQ(crl.ListFields(fields), QEM_S_OK);
  ASSERT_EQ(fields.GetCount(), 8u);  // six fields, authorityKeyIdentifier and cRLNumber
  const auto cell = [](const CqemStringTable& t, DWORD row, DWORD column) {
    return ToStd(*t.GetCell(row, column));
  };
  EXPECT_EQ(cell(fields, 0, 1), "2");
  // The issuer has two forms: column 1 keeps the name on one line, column 2 spreads it over
  // several lines separated by CR LF.
  EXPECT_NE(cell(fields, 1, 1).find("Quillbox Test Qualified CA 1"), std::string::npos);
  EXPECT_EQ(cell(fields, 1, 1).find("\r\n"), std::string::npos);
  EXPECT_NE(cell(fields, 1, 2).find("\r\n"), std::string::npos);
  {
    // The signature value as openssl shows it ("Signature Value:" then "xx:xx:..." lines).
    const auto shown =
        qem::testing::RunCommand({"openssl", "crl", "-inform", "DER", "-noout", "-text", "-in",
                                  PkiFile(qem::testing::kCrlRevoked)});
    // ASSERT, because the offset arithmetic below would start from npos if openssl did not print
    // this heading.
    const size_t at = shown.output.find("Signature Value:\n");
    ASSERT_NE(at, std::string::npos) << shown.output;
    std::string expected;
    // The heading with its line feed is 17 characters long, so the search for the first non-blank
    // starts behind it. Each step of 3 skips two hex digits and a colon: "3a:7f:" becomes "3A 7F
    // ". Twelve characters are four bytes, which stay within the first line of openssl's output.
    for (size_t i = shown.output.find_first_not_of(' ', at + 17); expected.size() < 12; i += 3) {
      expected += static_cast<char>(std::toupper(static_cast<unsigned char>(shown.output[i])));
      expected += static_cast<char>(std::toupper(static_cast<unsigned char>(shown.output[i + 1])));
      expected += ' ';
    }
    EXPECT_EQ(cell(fields, 3, 1).substr(0, 12), expected);
    // 2048 bits are 256 bytes, and each takes three characters, two digits and a blank. The blank
    // after the last byte is counted too, which gives 768.
    EXPECT_EQ(cell(fields, 3, 1).size(), 256u * 3);  // a 2048-bit signature
  }
  // For a time both columns hold the same text, unlike the issuer's row.
  EXPECT_EQ(cell(fields, 4, 1), cell(fields, 4, 2));
  EXPECT_FALSE(cell(fields, 4, 1).empty());  // thisUpdate
  EXPECT_FALSE(cell(fields, 5, 1).empty());  // nextUpdate
  // rfind with position 0 can match at the start alone, so this is a prefix test. Rows 6 and 7
  // follow the six fixed fields.
  for (DWORD row : {6u, 7u}) EXPECT_EQ(cell(fields, row, 0).rfind("Erweiterung: ", 0), 0u) << row;

  CqemStringTable entries;
  ASSERT_EQ(crl.ListEntries(entries), QEM_S_OK);
  ASSERT_EQ(entries.GetCount(), 1u);
  // The serial number is shown as hex digits without a prefix, the form openssl prints as well.
  EXPECT_EQ(cell(entries, 0, 0), "3002");
  EXPECT_FALSE(cell(entries, 0, 1).empty());
  // Column 2 holds raw DER, not text: its first byte is the SEQUENCE tag 0x30.
  EXPECT_EQ(cell(entries, 0, 2).substr(0, 1), "\x30");  // the reasonCode extension

  // Every entry of a large list, in file order, as openssl lists them.
  CqemCrl large;
  ASSERT_EQ(large.LoadFile(PkiFile(qem::testing::kCrlLarge).c_str()), 1u);
  CqemStringTable all;
  ASSERT_EQ(large.ListEntries(all), QEM_S_OK);
  const auto listed = qem::testing::RunCommand({"openssl", "crl", "-inform", "DER", "-noout",
                                                "-text", "-in", PkiFile(qem::testing::kCrlLarge)});
  ASSERT_EQ(listed.exitCode, 0) << listed.output;
  const std::string& text = listed.output;
  std::vector<std::string> serials;
  // "Serial Number: " has 15 characters, so the number starts at at + 15 and runs to the end of
  // the line. Searching on from at + 1 finds the next heading and cannot find the same one again.
  for (size_t at = text.find("Serial Number: "); at != std::string::npos;
       at = text.find("Serial Number: ", at + 1)) {
    const size_t start = at + 15;
    serials.push_back(text.substr(start, text.find('\n', start) - start));
  }
  // The counts must agree before the loop below uses a row number as an index into serials.
  ASSERT_EQ(all.GetCount(), serials.size());
  // Samples rows 0, 997, 1994 and so on. Together with the equal counts this shows a skipped or
  // doubled entry as a shift in the later samples.
  for (DWORD row = 0; row < all.GetCount(); row += 997)
    EXPECT_EQ(cell(all, row, 0), serials[row]) << row;

  CqemCrl empty;
  ASSERT_EQ(empty.LoadFile(PkiFile(qem::testing::kCrlEmpty).c_str()), 1u);
  CqemStringTable none;
  // A list without entries makes ListEntries return 0 instead of QEM_S_OK and leaves the table
  // empty, so callers cannot take every other code for a broken list.
  EXPECT_EQ(empty.ListEntries(none), 0u);
  EXPECT_EQ(none.GetCount(), 0u);
}

// LoadFile rewrites a text list as DER at the path it was given. The test gives it a symbolic link
// and checks that the link is replaced while the file it pointed to keeps its PEM text.
TEST(Crl, PemListIsReplacedByDerWithoutWritingThroughALink) {
  const std::string target = Scratch("target_crl.pem");
  // Works on a copy, since loading converts the file on disk and would otherwise change the shared
  // test list. Overwriting is allowed because the scratch directory can hold the copy of an
  // earlier run.
  fs::copy_file(PkiFile(qem::testing::kCrlRevokedPem), target,
                fs::copy_options::overwrite_existing);
  const std::string link = Scratch("linked.crl");
  // create_symlink fails when the name is taken. remove deletes the link itself, not its target,
  // and accepts a name that does not exist.
  fs::remove(link);
  fs::create_symlink(target, link);

  CqemCrl crl;
  ASSERT_EQ(crl.LoadFile(link.c_str()), 1u);
  EXPECT_FALSE(fs::is_symlink(link));  // the link itself was replaced
  EXPECT_EQ(ReadWholeFile(link), ReadWholeFile(PkiFile(qem::testing::kCrlRevoked)));
  EXPECT_EQ(ReadWholeFile(target), ReadWholeFile(PkiFile(qem::testing::kCrlRevokedPem)));
  EXPECT_EQ(TimeText(crl.m_thisUpdate), "20240602000000Z");

  // Bare base64 converts the same way; text that is no list leaves the file as it was.
  std::string pem = ReadWholeFile(PkiFile(qem::testing::kCrlEmptyPem));
  // Takes what lies between the line feed of the BEGIN line and "-----END". The base64 keeps its
  // own line breaks, so the loader has to accept them.
  const std::string bare =
      pem.substr(pem.find('\n') + 1, pem.find("-----END") - pem.find('\n') - 1);
  const std::string barePath = Scratch("bare.crl");
  // The unnamed stream is destroyed at the end of the statement, which flushes and closes the file
  // before LoadFile opens it.
  std::ofstream(barePath) << bare;
  CqemCrl fromBare;
  EXPECT_EQ(fromBare.LoadFile(barePath.c_str()), 1u);
  EXPECT_EQ(ReadWholeFile(barePath), ReadWholeFile(PkiFile(qem::testing::kCrlEmpty)));

  const std::string junkPath = Scratch("junk.crl");
  std::ofstream(junkPath) << "MIIBAAAAAAAA\n";
  CqemCrl junk;
  EXPECT_NE(junk.LoadFile(junkPath.c_str()), 1u);
  EXPECT_EQ(ReadWholeFile(junkPath), "MIIBAAAAAAAA\n");
}

// Builds and signs lists that differ in one detail each, then checks the load result and how much
// of the header was read.
TEST(Crl, HandBuiltListsParseOrFailByTheirShape) {
  const auto ca1 = LoadCertificate(PkiFile(qem::testing::kIntermediateCertDer));
  const std::string key = PkiFile(qem::testing::kIntermediateKey);
  struct Case {
    const char* name;
    CrlParts parts;
    DWORD parsed;
    LONG version;
  };
  CrlParts v1;
  // Without the version field the list has to count as version 1, since the field is optional and
  // stands for v1 when absent.
  v1.withVersion = false;
  CrlParts otherOuter;
  // The algorithm beside the signature must equal the one inside the signed part. This value
  // differs from it, so the load gives 0 although the signed part can be read.
  otherOuter.outerAlgorithm = Hex("300D06092A864886F70D01010C0500");  // sha384WithRSA
  CrlParts noNext;
  noNext.nextUpdate.clear();
  Case cases[] = {
      {"v1 without version", v1, 1, 1},
      {"outer algorithm differs", otherOuter, 0, 2},
      {"no nextUpdate", noNext, 1, 2},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one issuer, so it is filled in here instead of in each table row.
    c.parts.issuerDer = ToStd(ca1->m_subjectName);
    const std::string file = Scratch(std::string(c.name) + ".crl");
    BuildCrl(c.parts, key, file);
    CqemCrl crl;
    EXPECT_EQ(crl.LoadFile(file.c_str()), c.parsed);
    // Checked after a failed load too: with differing algorithms the result is 0, yet the version
    // 2 has already been read.
    EXPECT_EQ(crl.m_lVersion, c.version);
    if (c.parsed == 1) {
      // Compares two truth values: kind 0 marks a time that was read, so it must be there exactly
      // when the built list had a nextUpdate.
      EXPECT_EQ(crl.m_nextUpdate.GetKind() == 0, !c.parts.nextUpdate.empty());
    }
  }
}

// The findings are stored in the certificate object and carried from one list to the next, so the
// order of the checks on max matters throughout this test.
TEST(Crl, ListedCertificateTakesTheEarliestDateAndItsReason) {
  auto max = LoadCertificate(PkiFile(qem::testing::kRevokedSignerCertDer));
  auto erika = LoadCertificate(PkiFile(qem::testing::kSignerCertDer));
  CqemCrl crl;
  ASSERT_EQ(crl.LoadFile(PkiFile(qem::testing::kCrlRevoked).c_str()), 1u);
  EXPECT_EQ(crl.CheckCertificate(*erika, nullptr), 0u);
  // An unlisted certificate gives 0 and its revocation time has kind 2, while a time that was read
  // has kind 0.
  EXPECT_EQ(erika->m_revocationTime.GetKind(), 2);
  ASSERT_EQ(crl.CheckCertificate(*max, nullptr), 0x80000000u);
  EXPECT_EQ(TimeText(max->m_revocationTime), "20240601000000Z");
  EXPECT_EQ(max->m_lRevocationReason, 1);  // keyCompromise, also in a direct list
  EXPECT_FALSE(max->m_revocationText.IsEmpty());

  // A second list with an earlier date for the same serial wins; a later one does not.
  const auto ca1 = LoadCertificate(PkiFile(qem::testing::kIntermediateCertDer));
  // max already carries 1 June 2024 from the first list. The March date is earlier and replaces
  // it; the September date is later and must leave March in place.
  for (const char* date : {"240301000000Z", "240901000000Z"}) {
    CrlParts parts;
    parts.issuerDer = ToStd(ca1->m_subjectName);
    parts.entries = {Entry(ToStd(max->m_serialNumber), date,
                           {Extension(Oid("2.5.29.21"), false, Hex("0A0104"))})};
    const std::string file = Scratch(std::string("dated_") + date + ".crl");
    BuildCrl(parts, PkiFile(qem::testing::kIntermediateKey), file);
    CqemCrl other;
    ASSERT_EQ(other.LoadFile(file.c_str()), 1u);
    // The result says that the serial is listed, even for the September list whose date is not
    // taken over.
    EXPECT_EQ(other.CheckCertificate(*max, nullptr), 0x80000000u);
  }
  // Both built lists give reason 4 and the first list gave 1, so the 4 shows that the reason moved
  // together with the date. The date tells which of the two built lists won.
  EXPECT_EQ(TimeText(max->m_revocationTime), "20240301000000Z");
  EXPECT_EQ(max->m_lRevocationReason, 4);
}

// certificateIssuer names the issuer of the entry and of every entry after it (RFC 5280
// 5.3.3); an entry of another issuer with the same serial is skipped, not the end of the search.
TEST(Crl, IndirectListAppliesCertificateIssuerToFollowingEntries) {
  const auto leaf = LoadCertificate(ChainFile("ind_leaf.der"));
  const auto indCa = LoadCertificate(ChainFile("ind_ca.der"));
  const auto signer = LoadCertificate(ChainFile("crl_signer.der"));
  const std::string other = ToStd(LoadCertificate(ChainFile("short_ca.der"))->m_subjectName);
  // Makes a critical certificateIssuer entry extension that names the given directory name.
  const auto issuerExt = [](const std::string& name) {
    return Extension(Oid("2.5.29.29"), true, GeneralNamesOfDirectory(name));
  };
  const std::string serial = ToStd(leaf->m_serialNumber);
  CrlParts parts;
  parts.issuerDer = ToStd(signer->m_subjectName);
  // The first entry has the leaf's serial but belongs to another issuer. The second has a
  // different serial and switches the issuer to indCa. The third carries no extension, inherits
  // indCa and therefore is the one that revokes the leaf, with its April date.
  parts.entries = {
      Entry(serial, "240201000000Z", {issuerExt(other)}),
      Entry(Integer(0x5002), "240301000000Z", {issuerExt(ToStd(indCa->m_subjectName))}),
      Entry(serial, "240401000000Z")};
  // The element 84 01 FF is [4] with a non-zero byte, the indirectCRL flag. The certificateIssuer
  // extensions of the entries have an effect only with it.
  const std::string idp = Extension(Oid("2.5.29.28"), true, Tlv(0x30, Hex("8401FF")));
  parts.extensions = {idp};
  const std::string indirect = Scratch("indirect.crl");
  BuildCrl(parts, ChainFile("crl_signer.key"), indirect);
  CqemCrl crl;
  ASSERT_EQ(crl.LoadFile(indirect.c_str()), 1u);
  EXPECT_EQ(crl.IsIndirect(), 1u);
  // Each list gets its own copy of the leaf, because CheckCertificate writes the date it finds
  // into the certificate and the next check would start from it.
  auto first = std::make_unique<CqemCertificate>(*leaf);
  EXPECT_EQ(crl.Covers(*first), QEM_S_OK);  // the distribution point names the signer
  ASSERT_EQ(crl.CheckCertificate(*first, nullptr), 0x80000000u);
  EXPECT_EQ(TimeText(first->m_revocationTime), "20240401000000Z");

  // Without indirectCRL the entry extensions say nothing about the issuer: the first entry counts.
  parts.extensions.clear();
  // The same three entries are signed again without the extension, so the flag is the single
  // difference. The first entry with the serial now counts and the date becomes 1 February.
  const std::string direct = Scratch("not_indirect.crl");
  BuildCrl(parts, ChainFile("crl_signer.key"), direct);
  CqemCrl plain;
  ASSERT_EQ(plain.LoadFile(direct.c_str()), 1u);
  auto second = std::make_unique<CqemCertificate>(*leaf);
  ASSERT_EQ(plain.CheckCertificate(*second, nullptr), 0x80000000u);
  EXPECT_EQ(TimeText(second->m_revocationTime), "20240201000000Z");

  // The list of another issuer is not responsible for the test PKI's signer.
  auto erika = LoadCertificate(PkiFile(qem::testing::kSignerCertDer));
  // Covers answers 0x80000002 for a certificate outside the list's scope; a caller must ask it
  // before reading "not listed" as good news.
  EXPECT_EQ(crl.Covers(*erika), 0x80000002u);
}

// A list signed with RSASSA-PSS by a CA whose key is labelled id-RSASSA-PSS (openssl ca): the
// signature finds its issuer; one flipped signature byte finds none.
TEST(Crl, PssKeyedIssuerIsFoundByItsSignature) {
  const auto pssCa = LoadCertificate(PkiFile(qem::testing::kPssCaCertDer));
  std::string broken = ReadWholeFile(PkiFile(qem::testing::kPssCaCrl));
  // Flipping one bit leaves the DER lengths as they were, so the broken list still loads with 1.
  // Loading does not check the signature; FindIssuer does.
  broken[broken.size() - 5] ^= 0x01;  // inside the signature value, the last element
  const std::string brokenFile = Scratch("pss_broken.crl");
  std::ofstream(brokenFile, std::ios::binary) << broken;
  struct Case {
    std::string file;
    DWORD found;
  } cases[] = {{PkiFile(qem::testing::kPssCaCrl), QEM_S_OK}, {brokenFile, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    CqemCrl crl;
    ASSERT_EQ(crl.LoadFile(c.file.c_str()), 1u);
    EXPECT_EQ(crl.m_dwSignatureAlg, 1247u);  // RSASSA-PSS
    CqemCertList candidates;
    // The first candidate is a CA that did not sign the list, so the search has to go past it to
    // reach the right one.
    AddCopy(candidates, *LoadCertificate(PkiFile(qem::testing::kIntermediateCertDer)));
    AddCopy(candidates, *pssCa);
    EXPECT_EQ(crl.FindIssuer(&candidates), c.found);
    // m_issuers is filled by FindIssuer: one certificate on success, none for the broken
    // signature. The count is asserted before GetAt(0) is used.
    ASSERT_EQ(crl.m_issuers.GetCount(), c.found ? 1u : 0u);
    if (c.found) {
      EXPECT_EQ(crl.m_issuers.GetAt(0)->m_der.IsEqual(pssCa->m_der), QEM_S_OK);
    }
  }
}

// The set of lists under verification belongs to the cache of one verification: a list met again
// inside its own verification is not established, and another cache does not see it.
TEST(Crl, ListInProgressIsNotEstablished) {
  CqemCrl crl;
  ASSERT_EQ(crl.LoadFile(PkiFile(qem::testing::kCrlRevoked).c_str()), 1u);
  CqemCrlCache verifying;
  // The list's name is the key of the set, and BeginVerification answers true when the name was
  // not in it yet.
  ASSERT_TRUE(verifying.BeginVerification(crl.GetName()));
  EXPECT_EQ(qem::validation::VerifyCrl(crl, 0, nullptr, nullptr, &verifying, -1, 0), 0xA1002005u);
  // The early return must leave the list's own status at 0, because the outer verification of the
  // same list has yet to set it.
  EXPECT_EQ(crl.m_dwStatusVerify, 0u);
  CqemCrlCache other;
  // With a different cache the same list object is not held back and gets as far as the issuer
  // search.
  EXPECT_EQ(qem::validation::VerifyCrl(crl, 0, nullptr, nullptr, &other, -1, 0),
            0x80000001u);  // no candidates: no issuer
  // Masked, since other status bits may be set beside kNoIssuer.
  EXPECT_EQ(crl.m_dwStatusX & CqemCrl::kNoIssuer, CqemCrl::kNoIssuer);
  // EndVerification must pair with each successful BeginVerification. Without it the name would
  // stay in the set and the last line would get false.
  verifying.EndVerification(crl.GetName());
  EXPECT_TRUE(verifying.BeginVerification(crl.GetName()));
}

// Four threads each load the same large file into a list of their own and look up serials at the
// same time, which exercises the entry index they share.
TEST(Crl, EntryIndexIsSharedByListsOnSeveralThreads) {
  const std::string large = PkiFile(qem::testing::kCrlLarge);
  std::vector<std::thread> threads;
  // One slot per thread: each writes its own element and the main thread reads after the joins, so
  // no lock is needed.
  std::vector<int> found(4, 0);
  for (int t = 0; t < 4; ++t) {
    // t is captured by value because the loop changes it while earlier threads still run.
    threads.emplace_back([&, t] {
      CqemCrl crl;
      // A failed load just ends the thread. Its slot stays 0 and the comparison with 3 at the end
      // reports it.
      if (crl.LoadFile(large.c_str()) != 1) return;
      for (unsigned serial :
           {0x100000u, 0x101234u + static_cast<unsigned>(t), 0x10270Fu, 0x102710u}) {
        // The look-up in this list needs nothing but the serial number, so the rest of the
        // certificate stays empty.
        CqemCertificate certificate;
        certificate.m_serialNumber = Bytes(Integer(serial));
        if (crl.CheckCertificate(certificate, nullptr) == 0x80000000u) ++found[t];
      }
    });
  }
  for (auto& thread : threads) thread.join();
  for (int n : found) EXPECT_EQ(n, 3);  // 0x102710 lies past the last entry
}

TEST(IssuingDistPoint, DecodesEachElementByItsRules) {
  // Example: 30 06 82 01 FF 84 01 FF holds [2] and [4], both non-zero, and gives 0x20000 |
  // 0x80000. In 30 08 A1 06 01 01 FF 02 01 01 the constructed [1] holds an INTEGER behind its
  // BOOLEAN, so no flag is set although Decode succeeds.
  struct Case {
    const char* name;
    std::string value;
    DWORD result;
    DWORD flags;
  } cases[] = {
      {"not a SEQUENCE", Hex("0400"), 0, 0},
      {"empty SEQUENCE", Hex("3000"), QEM_S_OK, 0},
      {"as OCTET STRING", Hex("04023000"), QEM_S_OK, 0},
      {"fullName URI", Tlv(0x30, Tlv(0xA0, Tlv(0xA0, Tlv(0x86, "http://x")))), QEM_S_OK, 0x1},
      {"relative name in a SEQUENCE",
       Tlv(0x30, Tlv(0xA0, Tlv(0xA1, Tlv(0x30, Hex("0603550403") + Tlv(0x0C, "x"))))), QEM_S_OK,
       0x2},
      {"onlyUser primitive", Hex("30038101FF"), QEM_S_OK, 0x10000},
      {"onlyUser zero", Hex("3003810100"), QEM_S_OK, 0},
      {"onlyUser constructed BOOLEAN", Hex("3005A1030101FF"), QEM_S_OK, 0x10000},
      {"onlyUser constructed with more", Hex("3008A1060101FF020101"), QEM_S_OK, 0},
      {"onlyCA then indirect", Hex("30068201FF8401FF"), QEM_S_OK, 0x20000 | 0x80000},
      {"some reasons", Hex("3004830206C0"), QEM_S_OK, 0x40000},
      {"attribute certs", Hex("30038501FF"), QEM_S_OK, 0x100000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new object for each case, so the flags start at 0 and nothing is left from the case
    // before.
    CqemIssuingDistPoint point;
    EXPECT_EQ(point.Decode(Bytes(c.value)), c.result);
    EXPECT_EQ(point.m_dwFlags, c.flags);
    // With the relative name wrapped in a SEQUENCE the flag is set, but the name entry ends up
    // without an OID.
    if (c.flags == 0x2) {
      EXPECT_TRUE(point.m_relativeName.m_oid.IsEmpty());
    }
  }
  CqemIssuingDistPoint reasons;
  // In 83 02 05 60 the first content byte says that 5 bits are unused. 0x60 is 0110 0000, so bits
  // 1 and 2 are set, counted from the left: keyCompromise and cACompromise.
  ASSERT_EQ(reasons.Decode(Bytes(Hex("30078101FF83020560"))), QEM_S_OK);
  CqemString text;
  ASSERT_EQ(reasons.Format(text), QEM_S_OK);
  EXPECT_EQ(
      ToStd(text),
      "[1] Enthält nur Nutzer-Zertifikate\r\n"
      "[3] Enthält nur die folgenden Sperrgründe:\r\n   keyCompromise\r\n   cACompromise\r\n");
}

// The extension's text in the library's German, the German module's and the English module's
// words: every element's line, the reasons in RFC 5280's names.
TEST(IssuingDistPoint, TextInGermanAndEnglish) {
  CqemIssuingDistPoint point;
  // onlyUser, onlySomeReasons (keyCompromise, cACompromise), onlyCA, indirect, onlyAttribute.
  ASSERT_EQ(point.Decode(Bytes(Hex("30108101FF8201FF830205608401FF8501FF"))), QEM_S_OK);
  // The reason names are the same in each language, so both expected texts share this part.
  const std::string reasons = "   keyCompromise\r\n   cACompromise\r\n";
  const std::string german =
      "[1] Enthält nur Nutzer-Zertifikate\r\n[2] Enthält nur CA-Zertifikate\r\n"
      "[3] Enthält nur die folgenden Sperrgründe:\r\n" +
      reasons + "[4] Indirekte Sperrliste\r\n[5] Enthält nur Attributzertifikate\r\n";
  const std::string english =
      "[1] Contains only user certificates\r\n[2] Contains only CA certificates\r\n"
      "[3] Contains only the following revocation reasons:\r\n" +
      reasons + "[4] Indirect revocation list\r\n[5] Contains only attribute certificates\r\n";
  FakeLanguageTexts deu("", false), eng("", false);
  // The words come from the language source file itself, so a change of wording there shows up in
  // this test.
  for (const auto& [number, text] :
       qem::testing::LanguageSourceTexts(std::string(QEM_LANGUAGE_TEXTS) + "/deuSEMk.txt"))
    deu.Set(number, text);
  for (const auto& [number, text] :
       qem::testing::LanguageSourceTexts(std::string(QEM_LANGUAGE_TEXTS) + "/engSEMk.txt"))
    eng.Set(number, text);
  // shown is a reference and texts a pointer; both refer to locals declared above, which outlive
  // the table.
  const struct {
    const char* name;
    CqemLanguageTexts* texts;
    const std::string& shown;
  } kLanguages[] = {
      {"library defaults", nullptr, german}, {"deuSEMk", &deu, german}, {"engSEMk", &eng, english}};
  for (const auto& language : kLanguages) {
    SCOPED_TRACE(language.name);
    // Format looks up its words when it is called. The scope must therefore be alive during the
    // call, and one decoded point can serve all three runs.
    ScopedLanguageTexts scope(language.texts);
    CqemString text;
    ASSERT_EQ(point.Format(text), QEM_S_OK);
    EXPECT_EQ(ToStd(text), language.shown);
  }
}

TEST(StatusCode, ResultWordAndWorseOfTwo) {
  // The first two rows set two bits each and expect the code of the graver one: 0x80000000
  // outranks 0x20000000, and 0x08000000 outranks 0x10000000 although it is the smaller number.
  struct Case {
    DWORD word;
    DWORD code;
  } words[] = {{0x80000000u | 0x20000000u, 0xE1002004u},
               {0x08000000u | 0x10000000u, 0xE1002000u},
               {0x20000000u, 0xA1002005u},
               {0x10000000u, 0x61002FF0u},
               {0, 0x21002FFFu}};
  for (const Case& c : words) {
    CqemCertificate certificate;
    certificate.m_dwResultWord = c.word;
    EXPECT_EQ(certificate.GetStatusCode(), c.code) << std::hex << c.word;
  }
  // Checks the ranking with the worse code in second place. 0x21002FFF is not among the ranked
  // codes, so 0xA1002005 wins.
  EXPECT_EQ(CqemWorseStatusCode(0x21002FFFu, 0xA1002005u), 0xA1002005u);
  EXPECT_EQ(CqemWorseStatusCode(0x61002FF0u, 0xE1002000u), 0xE1002000u);
  // With no ranked code on either side a 0 gives way to the other code.
  EXPECT_EQ(CqemWorseStatusCode(0, 0x21002FFFu), 0x21002FFFu);
  // Two unranked codes other than 0 are not compared by size: the first is returned although it is
  // the smaller one.
  EXPECT_EQ(CqemWorseStatusCode(0x12345678u, 0x21002FFFu), 0x12345678u);
}

}  // namespace
