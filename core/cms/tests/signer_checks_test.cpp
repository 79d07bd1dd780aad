// The checks of one signer: status code and summary flags, the algorithm check against a
// catalogue, signing time, time-stamp tokens, the check time and the certificate checks of all
// signers, on signatures of openssl cms and on signer records filled by hand.
#include "core/cms/signer_info.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "core/base/byte_string.h"
#include "core/base/result_codes.h"
#include "core/cert/cert_list.h"
#include "core/cert/certificate.h"
#include "core/cms/signed_data.h"
#include "core/cms/signer_info_list.h"
#include "core/ident/data_files.h"
#include "core/timestamp/time_stamp_token.h"
#include "core/timestamp/time_stamp_token_list.h"
#include "core/signer/signer_checks.h"
#include "testing/bytes.h"
#include "testing/pki/test_pki.h"
#include "testing/files.h"

namespace {

using qem::testing::Bytes;
using qem::testing::Hex;
using qem::testing::Tlv;
using qem::testing::ToStd;

// Single quotes keep the shell from splitting or expanding a path. The text itself must not
// contain a single quote.
std::string Q(const std::string& s) { return "'" + s + "'"; }
using qem::testing::TempPath;
// A non-zero exit status fails the test, but ASSERT_EQ returns only from this helper, so the
// caller goes on with its next statement.
void Shell(const std::string& command) { ASSERT_EQ(std::system(command.c_str()), 0) << command; }
std::string Pki(std::string_view name) { return qem::testing::ReadPkiText(name); }
// Begins with a space so that it can be appended to a command. Used twice in a row it names two
// signers, each -inkey belonging to the -signer before it.
std::string SignerOption(std::string_view cert, std::string_view key) {
  return " -signer " + Q(qem::testing::PkiFile(cert)) + " -inkey " + Q(qem::testing::PkiFile(key));
}

// An attribute SEQUENCE { OID, SET { value } }.
std::string Attribute(const std::string& oid, const std::string& value) {
  return Tlv(0x30, oid + Tlv(0x31, value));
}
// Both constants are whole encodings, tag and length included, because Attribute puts them in
// front of the SET unchanged. Here 06 0B introduces the 11 bytes of 1.2.840.113549.1.9.16.2.14,
// the time-stamp token attribute.
const std::string kTimeStampTokenOid = Hex("060B2A864886F70D010910020E");
const std::string kSigningTimeOid = Hex("06092A864886F70D010905");

// A signer record holding Erika's certificate, its results set by the case.
std::unique_ptr<CqemSignerInfo> SignerWithCertificate() {
  auto signer = std::make_unique<CqemSignerInfo>();
  CqemCertificate erika;
  erika.m_der = Bytes(Pki(qem::testing::kSignerCertDer));
  EXPECT_EQ(signer->SetSignerCertificate(erika), 1u);
  return signer;
}

// The verdict's table is core/cms/tests/signature_verdict_test.cpp; these cases tell every field
// apart, so a signer that hands the verdict a wrong or swapped field fails one of them.
TEST(SignerStatus, TheSignersFieldsReachTheVerdict) {
  // The LONG results have three values: 1 is good, -1 is bad and 0 is undecided, as for a digest
  // without signed attributes. Either unsuitable algorithm gives the status 0xA1002006; only the
  // summaries, 0x65000006 and 0x59000006, tell which one it was. The low byte of each summary
  // equals the trust level.
  struct Case {
    const char* name;
    LONG digest, signature, hashSuitable, signatureSuitable;
    DWORD resultWord, detailFlags;
    BYTE trustLevel;
    DWORD status, summary;
  } cases[] = {
      {"unsuitable hash", 1, 1, -1, 1, 0, 0x1, 6, 0xA1002006, 0x65000006},
      {"unsuitable signature algorithm", 1, 1, 1, -1, 0, 0x1, 6, 0xA1002006, 0x59000006},
      {"no signed attributes", 0, 1, 1, 1, 0, 0x1, 6, 0xE1002002, 0xC5000006},
      {"signature failed", 1, -1, 1, 1, 0, 0x1, 6, 0xE1002003, 0xDD000006},
      {"reservation, findings 0x80000, trust level 2", 1, 1, 1, 1, 0x10000000, 0x80001, 2,
       0x61002FF0, 0x56400002},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new signer for each row, so no field carries over from the row before.
    auto signer = SignerWithCertificate();
    signer->m_lDigestResult = c.digest;
    signer->m_lSignatureResult = c.signature;
    signer->m_lDigestAlgorithmSuitability = c.hashSuitable;
    signer->m_lSignatureAlgorithmSuitability = c.signatureSuitable;
    signer->m_signerCertificate.m_dwResultWord = c.resultWord;
    signer->m_signerCertificate.m_dwDetailFlags = c.detailFlags;
    signer->m_bTrustLevel = c.trustLevel;
    EXPECT_EQ(signer->GetStatus(), c.status);
    EXPECT_EQ(signer->GetSummaryFlags(), c.summary);
  }
}

// All four results are good, yet without a certificate both the status and the summary stay 0.
// Good signature arithmetic alone must not add up to a verdict.
TEST(SignerStatus, SignerWithoutCertificateIsNeverValid) {
  CqemSignerInfo signer;
  signer.m_lDigestResult = 1;
  signer.m_lSignatureResult = 1;
  signer.m_lDigestAlgorithmSuitability = 1;
  signer.m_lSignatureAlgorithmSuitability = 1;
  EXPECT_EQ(signer.GetStatus(), 0u);
  EXPECT_EQ(signer.GetSummaryFlags(), 0u);
}

// Erika's signature over a short text, read, digest and signature checked, certificate stored.
class SignedDocument : public ::testing::Test {
 protected:
  // Runs once before the first test of the suite. The tests share the two files, but each loads
  // its own document and may change its fields freely. The && chain makes a failure of any step
  // fail the whole command.
  static void SetUpTestSuite() {
    Shell("printf 'Angebot 4711' > " + Q(TempPath("doc.txt")) +
          " && openssl cms -sign -binary -nodetach -outform DER -md sha256 -in " +
          Q(TempPath("doc.txt")) + " -out " + Q(TempPath("erika.p7m")) +
          SignerOption(qem::testing::kSignerCert, qem::testing::kSignerKey) +
          " && openssl cms -sign -binary -nodetach -outform DER -md sha256 -in " +
          Q(TempPath("doc.txt")) + " -out " + Q(TempPath("two.p7m")) +
          SignerOption(qem::testing::kSignerCert, qem::testing::kSignerKey) +
          SignerOption(qem::testing::kEcSignerCert, qem::testing::kEcSignerKey));
  }
  // Digests come first, then signatures, then the certificates. No certificate chain is checked
  // here, so tests that need such a result set the signer's fields themselves.
  void Load(CqemSignedData& sd, const char* name) {
    ASSERT_EQ(sd.LoadPath(TempPath(name).c_str()), QEM_S_OK);
    ASSERT_TRUE(sd.CheckMessageDigests());
    ASSERT_TRUE(sd.VerifySignatures());
    ASSERT_TRUE(sd.CollectSignerCertificates());
  }
};

// A catalogue under which SHA-256 is no longer suitable for signatures, sha256WithRSA still is.
class CatalogueFolder {
 public:
  CatalogueFolder() {
    folder_ = qem::testing::TestTempDir() / "catalogue";
    std::filesystem::create_directories(folder_ / "Data");
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // the data files object is made. Section 1.2.3 is named after a trust attribute and leads to
    // P2001, where 2.16.840.1.101.3.4.2.1 is SHA-256 and 1.2.840.113549.1.1.11 is sha256WithRSA.
    std::ofstream(folder_ / "Data/qemAlgCat.ini")
        << "[General]\nDescription=Test catalogue\nVersion=3\n"
           "[1.2.3]\n0=1\n1=P2001\n"
           "[P2001]\nDate=2001-01-01\n2.16.840.1.101.3.4.2.1=0x80800000\n1.2.840.113549.1.1.11=0\n";
    files_ = std::make_unique<CqemFixedDataFiles>(true, (folder_.string() + "/").c_str());
    // The registration is global and takes a raw pointer, while files_ keeps the object alive. The
    // destructor sets null and does not restore an earlier registration, so two of these objects
    // must not overlap.
    CqemSetDataFiles(files_.get());
  }
  // This body runs before the members are destroyed, so the global pointer is cleared while files_
  // still exists.
  ~CatalogueFolder() { CqemSetDataFiles(nullptr); }

 private:
  std::filesystem::path folder_;
  std::unique_ptr<CqemFixedDataFiles> files_;
};

TEST_F(SignedDocument, AlgorithmCheckUnderTheCertificatesTrustAttributes) {
  CatalogueFolder catalogue;
  // Without a trust attribute section 1.2.3 does not apply and both algorithms count as suitable.
  // With it the hash is rejected and the signature algorithm still passes. If bit 0x1 of the
  // detail flags is clear, the check ends in QEM_E_EXCEPTION and both fields become -1, which
  // gives the same status as an unsuitable hash.
  struct Case {
    const char* name;
    bool trustAttribute;
    DWORD detailFlags;
    DWORD result;
    LONG hash, signature;
    DWORD status;
  } cases[] = {
      {"no trust attributes", false, 0x1, QEM_S_OK, 1, 1, 0x21002FFF},
      {"hash unsuitable in 1.2.3", true, 0x1, QEM_S_OK, -1, 1, 0xA1002006},
      {"certificate not checked", true, 0x0, QEM_E_EXCEPTION, -1, -1, 0xA1002006},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CqemSignedData sd;
    Load(sd, "erika.p7m");
    CqemSignerInfo& signer = *sd.m_signerInfos.GetSigner(0);
    signer.m_signerCertificate.m_dwDetailFlags = c.detailFlags;
    signer.m_bTrustLevel = 6;  // the chain reached a trust list
    // 06 02 2A 03 is the OID 1.2.3: 0x2A is 42 = 1 * 40 + 2, followed by 3. It has to match the
    // section name in the catalogue.
    if (c.trustAttribute)
      (void)signer.m_signerCertificate.m_trustAttributes.AddUnique(Bytes(Hex("06022A03")));
    EXPECT_EQ(signer.CheckAlgorithms(sd.m_certificates), c.result);
    EXPECT_EQ(signer.m_lDigestAlgorithmSuitability, c.hash);
    EXPECT_EQ(signer.m_lSignatureAlgorithmSuitability, c.signature);
    EXPECT_EQ(signer.GetStatus(), c.status);  // the chain counts as valid here
    // The catalogue version is recorded even in the row where no trust attribute selects a
    // section.
    if (c.result == QEM_S_OK) {
      EXPECT_EQ(ToStd(signer.m_catalogueVersion), "3");
    }
    if (c.hash == -1 && c.result == QEM_S_OK) {
      EXPECT_EQ(ToStd(signer.m_suitableUntilText), "2001-01-01");
    }
    // The list reports 1 if its signer passed on both counts and -1 otherwise, which the cast
    // turns into 0xFFFFFFFF. This checks the same signer a second time, so repeating the check
    // must not change the outcome.
    EXPECT_EQ(static_cast<DWORD>(sd.m_signerInfos.CheckAlgorithms(sd.m_certificates)),
              c.hash == 1 && c.signature == 1 ? 1u : 0xFFFFFFFFu);
  }
}

TEST_F(SignedDocument, AlgorithmCheckWithoutCertificate) {
  CqemSignerInfo signer;
  CqemCertList none;
  // 0 is the third outcome beside success and failure: there is no certificate to check against,
  // and both suitability fields stay undecided.
  EXPECT_EQ(signer.CheckAlgorithms(none), 0u);
  EXPECT_EQ(signer.m_lDigestAlgorithmSuitability, 0);
  EXPECT_EQ(signer.m_lSignatureAlgorithmSuitability, 0);
  CqemSignerInfoList empty;
  EXPECT_EQ(empty.CheckAlgorithms(none), 0);
}

TEST_F(SignedDocument, SignerWithoutCertificateFailsTheListAndTheOthersAreChecked) {
  CqemSignedData sd;
  ASSERT_EQ(sd.LoadPath(TempPath("two.p7m").c_str()), QEM_S_OK);
  ASSERT_EQ(sd.m_signerInfos.GetCount(), 2u);
  // The document has two signers, but only Erika's certificate is offered, so the other signer's
  // certificate cannot be found.
  CqemCertList onlyErika;
  CqemCertificate erika;
  erika.m_der = Bytes(Pki(qem::testing::kSignerCertDer));
  ASSERT_EQ(erika.Decode(), 1u);
  ASSERT_EQ(onlyErika.AddCopyUnique(erika), QEM_S_OK);
  CqemCertList anchors;
  const DWORD result = qem::signer::CheckSignerCertificates(sd.m_signerInfos, &onlyErika, &anchors);
  // The signer without a certificate makes the whole result a failure, while the bits found for
  // the other signer stay visible in it.
  EXPECT_GE(result, 0xC0000000u);
  EXPECT_NE(result & 0x08000000u, 0u);  // kept from the checked signer
  // The signers stand in a SET, so their index does not tell whose signature it is. The issuer and
  // serial number identify Erika's.
  CqemString erikaSid;
  ASSERT_EQ(erika.GetIssuerAndSerial(erikaSid), 1);
  int checkedCount = 0;
  for (DWORD i = 0; i < 2; ++i) {
    const CqemSignerInfo& signer = *sd.m_signerInfos.GetSigner(i);
    // IsEqual returns 0 for different strings, the reverse of Compare on times, where 0 means
    // equal.
    if (signer.m_sidDer.IsEqual(erikaSid) == 0) {
      EXPECT_TRUE(signer.m_signerCertificate.m_der.IsEmpty());
      continue;
    }
    ++checkedCount;
    EXPECT_FALSE(signer.m_signerCertificate.m_der.IsEmpty());
    EXPECT_EQ(signer.m_signerCertificate.m_checkTime.GetKind(), 0);
    // Without anchors no trust anchor is reached, and the status says so.
    EXPECT_NE(signer.m_signerCertificate.m_dwResultWord & 0x08000000u, 0u);
    // Read as LONG, a status with the top bit set is negative. The good status 0x21002FFF of the
    // algorithm test would be positive and fail here.
    EXPECT_LE(static_cast<LONG>(signer.GetStatus()), 0);
  }
  // Without this count the test would pass even if the identifier matched neither signer and the
  // checks above were skipped.
  EXPECT_EQ(checkedCount, 1);
}

TEST_F(SignedDocument, SigningTimeOfTheAttribute) {
  CqemSignedData sd;
  Load(sd, "erika.p7m");
  CqemTime time;
  ASSERT_EQ(sd.m_signerInfos.GetSigningTime(0, time), QEM_S_OK);  // openssl writes one
  EXPECT_EQ(time.GetKind(), 0);
  // An index behind the last signer returns 0 and is not an error code.
  EXPECT_EQ(sd.m_signerInfos.GetSigningTime(5, time), 0u);
  CqemSignerInfo bare;
  // Without the attribute the call returns 0 and also clears the time, so a caller that reuses the
  // variable does not go on with another signer's time.
  EXPECT_EQ(bare.GetSigningTime(time), 0u);
  EXPECT_EQ(time.GetKind(), 2);  // emptied
}

// A signer whose signed and unsigned attributes carry time-stamp tokens.
std::unique_ptr<CqemSignerInfo> SignerWithTokens(const std::string& signedTokens,
                                                 const std::string& unsignedTokens) {
  auto signer = SignerWithCertificate();
  // The attributes are joined without an outer SET. Tag 0x17 is UTCTime, and its text means 1
  // January 2001, midnight UTC.
  signer->m_signedAttributes =
      Bytes(Attribute(kSigningTimeOid, Tlv(0x17, "010101000000Z")) + signedTokens);
  signer->m_unsignedAttributes = Bytes(unsignedTokens);
  return signer;
}
CqemTime TokenTime() {
  CqemTimeStampToken token;
  token.m_image = Bytes(Pki(qem::testing::kTsToken));
  EXPECT_GT(static_cast<LONG>(token.Decode()), 0);
  return token.m_tokenInfo.genTime;
}

TEST(SignerTimeStamps, TokenInSignedAndUnsignedAttributesIsKeptOnce) {
  const std::string token = Attribute(kTimeStampTokenOid, Pki(qem::testing::kTsToken));
  // A SEQUENCE holding only the INTEGER 1: well-formed DER, but no token, so it must not enter the
  // list.
  const std::string garbage = Attribute(kTimeStampTokenOid, Tlv(0x30, Tlv(0x02, "\x01")));
  auto signer = SignerWithTokens(token, garbage + token);
  CqemTimeStampTokenList& tokens = qem::signer::GetTimeStampTokens(*signer);
  ASSERT_EQ(tokens.GetCount(), 1u);
  EXPECT_EQ(tokens.GetAt(0)->m_bKind, CqemTimeStampToken::kTstInfo);
  // The second call returns the same list and adds nothing. Callers may therefore hold the
  // reference and change the tokens in place.
  EXPECT_EQ(&qem::signer::GetTimeStampTokens(*signer), &tokens);
  EXPECT_EQ(tokens.GetCount(), 1u);

  // The reply around the same token is another image: two tokens.
  auto two = SignerWithTokens(token, Attribute(kTimeStampTokenOid, Pki(qem::testing::kTsReply)));
  EXPECT_EQ(qem::signer::GetTimeStampTokens(*two).GetCount(), 2u);
}

TEST(SignerTimeStamps, CheckTimeIsNeverTheSignersOwnSigningTime) {
  const std::string token = Attribute(kTimeStampTokenOid, Pki(qem::testing::kTsToken));
  CqemTime explicitTime;
  ASSERT_EQ(explicitTime.SetText("20240102030405Z"), QEM_S_OK);
  const CqemTime empty;
  // The expected source is 1 for the given time, 2 for a time stamp and 0 for neither. A given
  // time wins even over a checked token. A token counts only if kVerified is set and
  // kSignatureInvalid is not.
  struct Case {
    const char* name;
    bool withToken;
    DWORD tokenBits;
    const CqemTime* given;
    int source;
  } cases[] = {
      {"explicit time", true, CqemTimeStampToken::kVerified, &explicitTime, 1},
      {"checked time stamp", true, CqemTimeStampToken::kVerified, &empty, 2},
      {"time stamp not checked", true, 0, &empty, 0},
      {"time stamp failed", true,
       CqemTimeStampToken::kVerified | CqemTimeStampToken::kSignatureInvalid, &empty, 0},
      {"signing time only", false, 0, &empty, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto signer = SignerWithTokens(c.withToken ? token : "", "");
    CqemTime signingTime;
    ASSERT_EQ(signer->GetSigningTime(signingTime), QEM_S_OK);  // 2001, long before the revocation
    // This builds the signer's own token list and marks its entry. ChooseCheckTime sees the bits
    // because it works on that same list.
    if (c.withToken)
      qem::signer::GetTimeStampTokens(*signer).GetAt(0)->m_dwStatusBits = c.tokenBits;
    CqemTime chosen;
    EXPECT_EQ(qem::signer::ChooseCheckTime(*signer, *c.given, chosen), c.source);
    if (c.source == 1) {
      EXPECT_EQ(chosen.Compare(explicitTime), 0);
    }
    if (c.source == 2) {
      EXPECT_EQ(chosen.Compare(TokenTime()), 0);
    }
    if (c.source == 0) {
      EXPECT_EQ(chosen.GetKind(), 2);  // now
    }
    EXPECT_NE(chosen.Compare(signingTime), 0);
  }
}

}  // namespace

namespace {

TEST(SignerTimeStamps, BackdatedSigningTimeIsNotTheCertificatesCheckTime) {
  auto signer = SignerWithTokens("", "");  // signingTime 2001, no time stamp
  CqemTime signingTime;
  ASSERT_EQ(signer->GetSigningTime(signingTime), QEM_S_OK);
  CqemSignerInfoList list;
  ASSERT_EQ(list.Add(std::move(signer)), QEM_S_OK);
  // Both lists stay empty, so no trust anchor can be reached. The result is ignored and only the
  // recorded check time matters.
  CqemCertList candidates;
  CqemCertList anchors;
  (void)qem::signer::CheckSignerCertificates(list, &candidates, &anchors);
  const CqemTime& checked = list.GetSigner(0)->m_signerCertificate.m_checkTime;
  // Kind 0 is a definite time: the current time has been written into the certificate and not left
  // as an open "now".
  ASSERT_EQ(checked.GetKind(), 0);
  EXPECT_TRUE(checked.IsLater(signingTime));
  // Holds only on a machine whose clock stands in 2026 or later.
  EXPECT_GE(checked.GetYear(), 2026);
}

}  // namespace
