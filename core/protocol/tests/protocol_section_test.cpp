// The protocol sections: one verification of a three-level chain written through them, and the
// closing rules of each kind.
#include "core/protocol/protocol_section.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/base/result_codes.h"
#include "core/cert/certificate.h"
#include "core/cert/name.h"
#include "core/protocol/tests/protocol_test_util.h"
#include "core/protocol/xml_writer.h"
#include "testing/pki/test_pki.h"

namespace {

using namespace qem::protocol::test;
using Names = std::vector<std::string>;

// Drives verification sections through the process-wide writer and checks the finished protocol as
// text. Begin starts a protocol at a temp path, the test opens and closes sections, and Finish
// ends the protocol, has xmllint judge it and returns the text for ChildNames and Count. Sections
// are tied to C++ scopes, so their declaration order decides the order in which destructors write
// closing tags. They must be closed before Finish, because the writer drops whatever arrives after
// the protocol has ended.
class ProtocolSectionTest : public ::testing::Test {
 protected:
  // The writer outlives each test, so a protocol left by a failed ASSERT would turn the next Start
  // into a nested one that opens no file. Each End lowers the count by one, which ends the loop.
  void TearDown() override {
    while (Writer().GetStartCount() > 0) (void)Writer().End();
  }

  // Starts a protocol at a fresh path.
  std::string Begin(const std::string& name) {
    const std::string path = TempPath(name);
    // EXPECT rather than ASSERT, since gtest's fatal checks need a function that returns void.
    EXPECT_EQ(Writer().Start(path.c_str(), 1), QEM_S_OK);
    return path;
  }
  // Ends it and returns its text; it must be well-formed.
  std::string Finish(const std::string& path) {
    // The outermost End must come first: until then the text lies under the path with .tmp added.
    EXPECT_EQ(Writer().End(), QEM_S_OK);
    std::string message;
    EXPECT_TRUE(IsWellFormed(path, message)) << message;
    return ReadWholeFile(path);
  }
};

// A certificate whose names hold markup characters, made by openssl.
bool MakeMarkupCertificate(const std::string& dir, CqemCertificate& certificate) {
  const std::string key = dir + "/markup.key", cert = dir + "/markup.pem";
  // Quote keeps the shell from acting on the angle brackets and ampersands of the subject and from
  // splitting it at spaces. With -nodes the key is stored without a passphrase, so openssl does
  // not prompt; with -x509 the certificate is self-signed, so its issuer holds the same
  // characters.
  const int code = Shell(
      "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes "
      "-days 30 -keyout " +
      Quote(key) + " -out " + Quote(cert) + " -subj " + Quote("/CN=Kanzlei <&> \"Rot\"/O=A&B") +
      " >/dev/null 2>&1");
  return code == 0 && LoadCertificate(cert, certificate);
}

// Follows the order of a check: digest, signature, then the signer's certificate with its issuers
// nested inside and the revocation list after them.
TEST_F(ProtocolSectionTest, ThreeLevelVerificationIsWellFormedInElementOrder) {
  CqemCertificate root, ca, signer, markup;
  ASSERT_TRUE(LoadCertificate(qem::testing::PkiFile(qem::testing::kRootRsaCertDer), root));
  ASSERT_TRUE(LoadCertificate(qem::testing::PkiFile(qem::testing::kIntermediateCertDer), ca));
  ASSERT_TRUE(LoadCertificate(qem::testing::PkiFile(qem::testing::kSignerCertDer), signer));
  ASSERT_TRUE(MakeMarkupCertificate(TempPath(""), markup));

  CqemTime checkTime, revoked, thisUpdate, nextUpdate, producedAt;
  ASSERT_EQ(checkTime.SetText("20250101120000"), QEM_S_OK);
  ASSERT_EQ(revoked.SetText("20241201000000"), QEM_S_OK);
  ASSERT_EQ(thisUpdate.SetText("20241215000000"), QEM_S_OK);
  ASSERT_EQ(nextUpdate.SetText("20250115000000"), QEM_S_OK);
  ASSERT_EQ(producedAt.SetText("20250101115900"), QEM_S_OK);
  CqemName crlIssuer;
  // Reads the name from the intermediate, so ca must be decoded before this line.
  ASSERT_EQ(crlIssuer.ReadDer(ca.m_subjectName), 1u);

  // The block below ends before Finish, so the sections that rely on their destructors still reach
  // an open protocol.
  const std::string path = Begin("three_levels.xml");
  {
    // All three share one scope, yet become siblings: digest and signature are closed by their
    // results before the next one opens.
    CqemProtocolSection digest, signature, certificate;
    digest.OpenMessageDigest(0);
    digest.SetMessageDigestResult(QEM_S_OK);
    signature.OpenSignature(0);
    signature.SetSignatureResult(QEM_S_OK);
    // Stays open while the leaf is written, which puts the whole Certificate element between
    // SignerInfoNumber and TrustLevel.
    certificate.OpenSignerCertificate(0);
    {
      CqemProtocolSection leaf;
      leaf.OpenCertificate(signer, checkTime);
      {
        // Declared before the issuer's section, so it is destroyed after it and its closing tag
        // encloses the issuer's Certificate. The same pattern repeats one level deeper for the
        // root.
        CqemProtocolSection search;
        search.OpenIssuerSearch();
        CqemProtocolSection middle;
        middle.OpenCertificate(ca, checkTime);
        {
          CqemProtocolSection search2;
          search2.OpenIssuerSearch();
          CqemProtocolSection top;
          top.OpenCertificate(root, checkTime);
          // Changed after OpenCertificate on purpose: the result words are read only by
          // SetCertificateResult.
          root.m_dwDetailFlags = 0x1;
          top.SetCertificateResult();
        }
        ca.m_dwDetailFlags = 0x1;
        middle.SetCertificateResult();
      }  // the issuer search closes with its scope
      {
        CqemProtocolSection issuerCrl;
        issuerCrl.OpenCrlIssuer(ca);
        // Declared ahead of crl because the section keeps references to both words and reads them
        // in SetCrlResult, after the new values below have been assigned.
        DWORD statusX = 0, statusVerify = 0;
        CqemProtocolSection crl;
        crl.OpenCrl(crlIssuer, thisUpdate, nextUpdate, statusX, statusVerify);
        {
          CqemProtocolSection note, binding;
          note.OpenVersionTwoNote();
          LONG kind = 0;
          binding.OpenBinding(kind);
          kind = 1;  // the coverage check decides while the section is open
        }
        statusX = 0x1;
        statusVerify = 0x21000001;
        crl.SetCrlResult();
      }
      // The leaf's results arrive only now, after its issuers and revocation list were written.
      // The words differ from each other, so the text searches below show which value went into
      // which element, for example 0x11 and 0x22 for the two OCSP words.
      signer.m_dwStatusWord = 0x40000000;
      signer.m_dwDetailFlags = 0x800001;
      signer.m_dwCrlFlags = 0x3;
      signer.m_dwCrlIssuerFlags = 0x5;
      signer.m_dwOcspFlags = 0x11;
      signer.m_dwOcspResponderFlags = 0x22;
      signer.m_bOcspTrustBase = 2;
      signer.m_ocspTime = producedAt;
      // A set revocation time is what makes CRLRevocationDate and CRLRevocationReason appear.
      signer.m_revocationTime = revoked;
      signer.m_lRevocationReason = 1;
      signer.m_crlThisUpdate = thisUpdate;
      signer.m_crlNextUpdate = nextUpdate;
      leaf.SetCertificateResult();
    }
    certificate.SetSignerCertificateResult(0x21000001);

    // A second signer whose certificate check leaves early: closing tags only.
    CqemProtocolSection second, early;
    // This section has to be declared before early: early is destroyed first, so Certificate
    // closes inside SignerInfoCertificate.
    second.OpenSignerCertificate(1);
    early.OpenCertificate(markup, checkTime);
  }
  const std::string text = Finish(path);

  EXPECT_EQ(ChildNames(text, {"Protocol"}),
            (Names{"Version", "Product", "Time", "SignerInfoMessageDigest", "SignerInfoSignature",
                   "SignerInfoCertificate", "SignerInfoCertificate"}));
  EXPECT_EQ(ChildNames(text, {"Protocol", "SignerInfoMessageDigest"}),
            (Names{"SignerInfoNumber", "VerificationResult"}));
  // ChildNames follows the first element of each name, so this sees the first signer only; the
  // second has no TrustLevel.
  EXPECT_EQ(ChildNames(text, {"Protocol", "SignerInfoCertificate"}),
            (Names{"SignerInfoNumber", "Certificate", "TrustLevel"}));
  EXPECT_EQ(ChildNames(text, {"Protocol", "SignerInfoCertificate", "Certificate"}),
            (Names{"SubjectCaption", "IssuerCaption",     "Serialnumber",        "NotBefore",
                   "NotAfter",       "VerificationTime",  "IssuerCertificates",  "IssuerCRL",
                   "Status",         "StatusX",           "StatusXCRL",          "StatusXCRLIssuer",
                   "StatusXOCSP",    "StatusXOCSP",       "StatusXOCSPCert",     "OCSPProducedAt",
                   "OCSPTrustlevel", "CRLRevocationDate", "CRLRevocationReason", "CRLNotBefore",
                   "CRLNextUpdate"}));
  // The path descends from the leaf to the intermediate and into its issuer search, where the root
  // is the single entry.
  EXPECT_EQ(ChildNames(text, {"Protocol", "SignerInfoCertificate", "Certificate",
                              "IssuerCertificates", "Certificate", "IssuerCertificates"}),
            (Names{"Certificate"}));
  EXPECT_EQ(ChildNames(text, {"Protocol", "SignerInfoCertificate", "Certificate", "IssuerCRL"}),
            (Names{"SubjectCaption", "IssuerCaption", "Serialnumber", "CRL"}));
  // Both notes write their element on closing. Binding comes first although the version note was
  // opened earlier, because the section declared last is destroyed first.
  EXPECT_EQ(
      ChildNames(text, {"Protocol", "SignerInfoCertificate", "Certificate", "IssuerCRL", "CRL"}),
      (Names{"Issuer", "NotBefore", "NextUpdate", "Binding", "SigGRequieresVersionTwo", "StatusX",
             "StatusVerify"}));  // scopes end in reverse

  for (const char* expected : {
           "<SubjectCaption>Erika Mustermann</SubjectCaption>",
           "<IssuerCaption>Quillbox Test Qualified CA 1</IssuerCaption>",
           "<StatusXOCSP>0x11</StatusXOCSP>",
           "<StatusXOCSPCert>0x22</StatusXOCSPCert>",
           "<OCSPTrustlevel>0x2</OCSPTrustlevel>",
           "<CRLRevocationReason>0x1</CRLRevocationReason>",
           "<Binding>Direct</Binding>",
           "<StatusVerify>0x21000001</StatusVerify>",
           "<SubjectCaption>Kanzlei &lt;&amp;&gt; &quot;Rot&quot;</SubjectCaption>",
           "<SignerInfoNumber>1</SignerInfoNumber>",
       }) {
    SCOPED_TRACE(expected);
    EXPECT_NE(text.find(expected), std::string::npos) << text;
  }
  // The early certificate section ends right after its opening part.
  EXPECT_NE(text.find("</VerificationTime>\n   </Certificate>\n  </SignerInfoCertificate>\n"),
            std::string::npos)
      << text;
  // Every result-less section of the first signer's chain had its result.
  EXPECT_EQ(Count(text, "<Status>"), 3);
}

// Checks that a closed section stays silent, that results of the wrong kind are ignored, and which
// text each binding number gives.
TEST_F(ProtocolSectionTest, ClosingRules) {
  CqemCertificate signer;
  ASSERT_TRUE(LoadCertificate(qem::testing::PkiFile(qem::testing::kSignerCertDer), signer));
  const std::string path = Begin("closing.xml");
  {
    CqemProtocolSection certificate;
    certificate.OpenCertificate(signer, CqemTime());
    certificate.Close();
    certificate.Close();
    certificate.SetCertificateResult();  // closed already: nothing
  }
  struct Binding {
    LONG kind;
    const char* text;
  };
  for (const Binding& b :
       {Binding{0, "No"}, Binding{1, "Direct"}, Binding{2, "Indirect"}, Binding{3, "INI-File"},
        Binding{7, "InternalError"}, Binding{-1, "InternalError"}}) {
    // A new section for each row, so each row yields exactly one Binding element.
    CqemProtocolSection binding;
    binding.OpenBinding(b.kind);
    binding.Close();
  }
  {
    CqemProtocolSection digest, crl;
    digest.OpenMessageDigest(3);
    // Ignoring the wrong kind must also leave the section open, or the real result two lines below
    // would be lost.
    digest.SetSignatureResult(1);  // not a signature section: nothing
    digest.CloseSignature();       // the same
    digest.SetMessageDigestResult(0xE1002003u);
    digest.CloseMessageDigest();
    CqemName issuer;
    DWORD statusX = 0, statusVerify = 0;
    crl.OpenCrl(issuer, CqemTime(), CqemTime(), statusX, statusVerify);
    crl.SetCrlInProgress();
    crl.SetCrlResult();
  }
  const std::string text = Finish(path);
  // One closing tag in spite of two Close calls, a late result and the destructor.
  EXPECT_EQ(Count(text, "</Certificate>"), 1);
  EXPECT_EQ(Count(text, "<Status>"), 0);
  // The values 7 and -1 lie outside 0 to 3, above and below, and account for the two.
  EXPECT_EQ(Count(text, "<Binding>InternalError</Binding>"), 2);
  for (const char* word : {"No", "Direct", "Indirect", "INI-File"})
    EXPECT_EQ(Count(text, std::string("<Binding>") + word + "</Binding>"), 1) << word;
  // A single VerificationResult shows that the signature calls wrote nothing into this section.
  EXPECT_EQ(ChildNames(text, {"Protocol", "SignerInfoMessageDigest"}),
            (Names{"SignerInfoNumber", "VerificationResult"}));
  EXPECT_NE(text.find("<VerificationResult>0xe1002003</VerificationResult>"), std::string::npos);
  // The unset next update leaves out NextUpdate, and SetCrlInProgress closed the section, so the
  // later SetCrlResult added no StatusX.
  EXPECT_EQ(ChildNames(text, {"Protocol", "CRL"}), (Names{"Issuer", "NotBefore", "InProgress"}));
  // An element left open would leave a depth of at least 1 here.
  EXPECT_EQ(Writer().GetDepth(), 0);
}

// Sections may be used without a protocol: calls go through as usual, but no file opens and no
// depth is counted.
TEST_F(ProtocolSectionTest, WithoutProtocolNothingIsWritten) {
  CqemCertificate signer;
  ASSERT_TRUE(LoadCertificate(qem::testing::PkiFile(qem::testing::kSignerCertDer), signer));
  {
    CqemProtocolSection certificate, search, digest;
    certificate.OpenCertificate(signer, CqemTime());
    search.OpenIssuerSearch();
    digest.OpenMessageDigest(0);
    digest.SetMessageDigestResult(1);
    certificate.SetCertificateResult();
  }
  EXPECT_FALSE(Writer().IsOpen());
  EXPECT_EQ(Writer().GetDepth(), 0);
}

}  // namespace
