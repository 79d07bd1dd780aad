// The revocation values a signer carries and the check of their OCSP responses, on Erika's
// signature of openssl cms with the answer of openssl ocsp carried as an unsigned attribute.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "core/base/byte_string.h"
#include "core/base/result_codes.h"
#include "core/cert/cert_list.h"
#include "core/cert/certificate.h"
#include "core/ocsp/ocsp_response.h"
#include "core/cms/revocation_values.h"
#include "core/cms/signed_data.h"
#include "core/cms/signer_info.h"
#include "core/cms/signer_info_list.h"
#include "core/protocol/xml_writer.h"
#include "core/signer/signer_checks.h"
#include "testing/attribute_certificate.h"
#include "testing/bytes.h"
#include "testing/pki/test_pki.h"
#include "testing/files.h"

namespace {

using qem::testing::Bytes;
using qem::testing::Tlv;
using qem::testing::ToStd;

std::string Q(const std::string& s) { return "'" + s + "'"; }
using qem::testing::TempPath;
// ASSERT_EQ leaves only this function, so after a failed command the caller still runs on with the
// failure recorded.
void Shell(const std::string& command) { ASSERT_EQ(std::system(command.c_str()), 0) << command; }
std::string Pki(std::string_view name) { return qem::testing::ReadPkiText(name); }

// A function with a return value cannot use ASSERT, so a failed Decode is recorded and the
// certificate returned all the same; the result is never null. The trust level is not read from
// the DER but given by the caller, and it matters for certificates used as anchors.
std::unique_ptr<CqemCertificate> Decoded(std::string_view name, BYTE trustLevel = 0) {
  auto c = std::make_unique<CqemCertificate>();
  c->m_der = Bytes(Pki(name));
  EXPECT_EQ(c->Decode(), 1u);
  c->m_bTrustLevel = trustLevel;
  return c;
}

// Erika's signature (her certificate and CA 1's carried), and the same document once more with
// the revocation values appended to the signer's unsigned attributes, written and read back.
class SignerRevocation : public ::testing::Test {
 protected:
  // Runs once for the suite. The tests share erika.p7m but only read it: each Load builds its own
  // object, so changes made in memory do not reach another test. The -certfile certificate is the
  // issuer that the OCSP check later has to find among the document's certificates.
  static void SetUpTestSuite() {
    Shell("printf 'Angebot 4711' > " + Q(TempPath("doc.txt")) +
          " && openssl cms -sign -binary -nodetach -outform DER -md sha256 -in " +
          Q(TempPath("doc.txt")) + " -out " + Q(TempPath("erika.p7m")) + " -signer " +
          Q(qem::testing::PkiFile(qem::testing::kSignerCert)) + " -inkey " +
          Q(qem::testing::PkiFile(qem::testing::kSignerKey)) + " -certfile " +
          Q(qem::testing::PkiFile(qem::testing::kIntermediateCert)));
  }

  // The attribute holding the basic response of openssl's answer for Erika.
  static std::string RevocationAttribute() {
    // Revocation values hold basic responses, not whole OCSP responses. Parse therefore has to run
    // first: it fills m_basicResponse, and only that part goes into the new entry.
    CqemOcspResponse answer;
    EXPECT_EQ(answer.SetImage(Bytes(Pki(qem::testing::kOcspResponseGood))), QEM_S_OK);
    EXPECT_EQ(answer.Parse(), QEM_S_OK);
    CqemRevocationValues values;
    EXPECT_EQ(values.m_ocspValues.AddNew().SetImage(answer.m_basicResponse), QEM_S_OK);
    CqemString attribute;
    EXPECT_EQ(values.EncodeAttribute(attribute), 1u);
    return ToStd(attribute);
  }

  // The signature, with the revocation values appended when asked, read through the reader.
  static std::unique_ptr<CqemSignedData> Load(bool withValues) {
    auto sd = std::make_unique<CqemSignedData>();
    EXPECT_EQ(sd->LoadPath(TempPath("erika.p7m").c_str()), QEM_S_OK);
    if (!withValues) return sd;
    CqemSignerInfo& signer = *sd->m_signerInfos.GetSigner(0);
    // Joining the bytes is enough because the field holds the encoded attributes back to back,
    // with no outer header. Unsigned attributes are not covered by the signature, so Erika's
    // signature stays intact.
    signer.m_unsignedAttributes = Bytes(ToStd(signer.m_unsignedAttributes) + RevocationAttribute());
    CqemString der;
    EXPECT_EQ(sd->EncodeDer(der, FALSE), 1u);
    auto again = std::make_unique<CqemSignedData>();
    EXPECT_EQ(again->LoadMemory(der.GetData(), der.GetLength()), QEM_S_OK);
    return again;
  }
};

TEST_F(SignerRevocation, CarriedAnswerLandsInTheSignerCertificate) {
  auto loaded = Load(true);
  CqemSignedData& sd = *loaded;
  ASSERT_EQ(sd.m_signerInfos.GetCount(), 1u);
  // Has to come before the OCSP check: it fills m_signerCertificate, and without that the check
  // returns 0, as the next test shows.
  ASSERT_TRUE(sd.CollectSignerCertificates());
  CqemSignerInfo& signer = *sd.m_signerInfos.GetSigner(0);

  CqemString raw;
  // The first overload hands out the encoded bytes, the second the decoded lists of OCSP responses
  // and CRLs.
  ASSERT_EQ(signer.GetRevocationValues(raw), QEM_S_OK);
  CqemRevocationValues values;
  ASSERT_EQ(signer.GetRevocationValues(values), QEM_S_OK);
  ASSERT_EQ(values.m_ocspValues.GetCount(), 1u);
  EXPECT_EQ(values.m_crlValues.GetCount(), 0u);

  CqemString sid;
  ASSERT_EQ(signer.GetSid(sid), QEM_S_OK);
  CqemString erikaSid;
  // The signer is identified by issuer and serial number, so the encoding built from the
  // certificate must match the signer's bytes exactly.
  ASSERT_EQ(Decoded(qem::testing::kSignerCertDer)->GetIssuerAndSerial(erikaSid), 1);
  EXPECT_EQ(ToStd(sid), ToStd(erikaSid));

  CqemCertList anchors;
  anchors.Add(Decoded(qem::testing::kRootRsaCertDer, 2));
  // Empty before the check: loading and collecting alone do not place the carried answer in the
  // certificate, so what is found there afterwards comes from CheckOcspResponses.
  EXPECT_TRUE(signer.m_signerCertificate.m_ocspResponse.IsEmpty());
  ASSERT_EQ(qem::signer::CheckOcspResponses(sd, &anchors), QEM_S_OK);
  EXPECT_EQ(signer.m_signerCertificate.m_issuers.GetCount(), 1u);
  EXPECT_FALSE(signer.m_signerCertificate.m_ocspResponse.IsEmpty());
  // Both flag checks are needed: good is status 0, which a word that was never evaluated would
  // show as well. Only the evaluated bit tells the two apart.
  EXPECT_NE(signer.m_signerCertificate.m_dwOcspFlags & kQemOcspEvaluated, 0u);
  EXPECT_EQ(signer.m_signerCertificate.m_dwOcspFlags & kQemOcspStatusMask, 0u);  // good
}

TEST_F(SignerRevocation, NothingToCheckWithoutValuesCertificateOrIssuer) {
  CqemCertList anchors;
  CqemCertList none;
  {
    SCOPED_TRACE("no revocation values");
    auto loaded = Load(false);
    CqemSignedData& sd = *loaded;
    ASSERT_TRUE(sd.CollectSignerCertificates());
    CqemSignerInfo& signer = *sd.m_signerInfos.GetSigner(0);
    CqemString raw;
    // Zero is the result for nothing to check, distinct from QEM_S_OK and from the error codes.
    EXPECT_EQ(signer.GetRevocationValues(raw), 0u);
    CqemRevocationValues values;
    EXPECT_EQ(signer.GetRevocationValues(values), 0u);
    EXPECT_EQ(qem::signer::CheckOcspResponses(signer, &sd.m_certificates, &anchors, nullptr), 0u);
    // The list keeps the largest result: a signer with nothing to check does not lower it.
    EXPECT_EQ(qem::signer::CheckOcspResponses(sd.m_signerInfos, &sd.m_certificates, &anchors),
              QEM_S_OK);
  }
  {
    SCOPED_TRACE("no signer certificate, then no issuer among the candidates");
    auto loaded = Load(true);
    CqemSignedData& sd = *loaded;
    CqemSignerInfo& signer = *sd.m_signerInfos.GetSigner(0);
    // The same signer is checked twice with its values present. First its certificate has not been
    // collected yet; then the certificate is there, but the empty candidate list offers no issuer.
    // Both give 0, and the carried answer is not stored.
    EXPECT_EQ(qem::signer::CheckOcspResponses(signer, &sd.m_certificates, &anchors, nullptr), 0u);
    ASSERT_TRUE(sd.CollectSignerCertificates());
    EXPECT_EQ(qem::signer::CheckOcspResponses(signer, &none, &anchors, nullptr), 0u);
    EXPECT_TRUE(signer.m_signerCertificate.m_ocspResponse.IsEmpty());
  }
  {
    SCOPED_TRACE("unreadable revocation values");
    auto loaded = Load(false);
    CqemSignedData& sd = *loaded;
    ASSERT_TRUE(sd.CollectSignerCertificates());
    CqemSignerInfo& signer = *sd.m_signerInfos.GetSigner(0);
    // A lone INTEGER where a SEQUENCE is expected. It is put straight into the field, since this
    // document was loaded without the attribute. Values that cannot be decoded give the same 0 as
    // missing ones, not an error.
    signer.m_revocationValues = Bytes(std::string("\x02\x01\x05", 3));
    CqemRevocationValues values;
    EXPECT_EQ(signer.GetRevocationValues(values), 0u);
    EXPECT_EQ(qem::signer::CheckOcspResponses(signer, &sd.m_certificates, &anchors, nullptr), 0u);
  }
}

TEST_F(SignerRevocation, CertificateCheckOfEachSignerIsInTheProtocol) {
  const std::string path = TempPath("signer_certificate_protocol.xml");
  auto loaded = Load(false);
  CqemCertList anchors;  // none: the chain reaches no anchor, so no level is written
  ASSERT_EQ(CqemXmlWriter::Instance().Start(path.c_str(), 0), QEM_S_OK);
  const DWORD word = qem::signer::CheckSignerCertificates(*loaded, &anchors);
  ASSERT_EQ(CqemXmlWriter::Instance().End(), QEM_S_OK);
  // This bit reports that the chain did not reach an anchor; the next test, where the root is
  // reached, expects it clear.
  EXPECT_NE(word & 0x08000000u, 0u);
  const std::string text = qem::testing::ReadWholeFile(path);
  const auto open = text.find(
      " <SignerInfoCertificate>\n  <SignerInfoNumber>0</SignerInfoNumber>\n  <Certificate>");
  ASSERT_NE(open, std::string::npos) << text;
  // The search starts at the opening tag found above, so the closing tag has to come after it.
  // With a single signer its section is also the last one before the end of the protocol.
  EXPECT_NE(text.find("  </SignerInfoCertificate>\n </Protocol>", open), std::string::npos) << text;
  EXPECT_EQ(text.find("<TrustLevel>"), std::string::npos) << text;
  EXPECT_EQ(loaded->m_signerInfos.GetSigner(0)->m_bTrustLevel, 0);
  EXPECT_EQ(std::system(("xmllint --noout '" + path + "'").c_str()), 0);
}

TEST_F(SignerRevocation, AReachedAnchorGivesTheSignerAndTheListItsLevel) {
  const std::string path = TempPath("signer_certificate_level.xml");
  auto loaded = Load(false);
  // Preset to a value that differs from the expected one: if the old 3 took part in a minimum with
  // the signer's 6, the list would stay at 3.
  loaded->m_signerInfos.m_bCombinedLevel = 3;  // reset by the check
  CqemCertList anchors;
  auto root = Decoded(qem::testing::kRootRsaCertDer, 6);
  // The root goes into the document's certificates as well as the anchors. This call has to come
  // first, because root must not be dereferenced once it has been moved into the anchors.
  ASSERT_EQ(loaded->m_certificates.AddCopyUnique(*root), QEM_S_OK);
  ASSERT_EQ(anchors.Add(std::move(root)), QEM_S_OK);
  ASSERT_EQ(CqemXmlWriter::Instance().Start(path.c_str(), 0), QEM_S_OK);
  const DWORD word = qem::signer::CheckSignerCertificates(*loaded, &anchors);
  ASSERT_EQ(CqemXmlWriter::Instance().End(), QEM_S_OK);
  EXPECT_EQ(word & 0x08000000u, 0u);
  EXPECT_EQ(loaded->m_signerInfos.GetSigner(0)->m_bTrustLevel, 6);
  EXPECT_EQ(loaded->m_signerInfos.m_bCombinedLevel, 6);
  const std::string text = qem::testing::ReadWholeFile(path);
  EXPECT_NE(text.find("<TrustLevel>0x6</TrustLevel>"), std::string::npos) << text;
}

TEST(SignerListForEach, SignerThatCannotBeFetchedFailsTheList) {
  CqemSignerInfoList list;
  // A null entry makes the list count 1 with no signer behind it. The list functions report that
  // as an error instead of skipping it, while a list without entries is a success.
  list.Add(nullptr);
  CqemCertList candidates, anchors;
  EXPECT_EQ(qem::signer::CheckOcspResponses(list, &candidates, &anchors), QEM_E_EXCEPTION);
  EXPECT_EQ(qem::signer::BuildNowValidityTexts(list, &candidates, &anchors), QEM_E_EXCEPTION);
  CqemSignerInfoList empty;
  EXPECT_EQ(qem::signer::CheckOcspResponses(empty, &candidates, &anchors), QEM_S_OK);
  EXPECT_EQ(qem::signer::BuildTimeStampValidityTexts(empty, &candidates, &anchors), QEM_S_OK);
}

using qem::testing::AttributeCertificate;

TEST(SignerAttributeCertificates, DecodedOnceAndLinkedToTheSigner) {
  const auto erika = Decoded(qem::testing::kSignerCertDer);
  const std::string ac =
      AttributeCertificate(ToStd(erika->m_issuerName), ToStd(erika->m_serialNumber), "\x01");
  // Same issuer as Erika but serial number 0x7F, so a comparison of the issuer alone would wrongly
  // link this one to her.
  const std::string other =
      AttributeCertificate(ToStd(erika->m_issuerName), Tlv(0x02, "\x7F"), "\x02");
  // Builds one attribute: a SEQUENCE of the type's OID and a SET with the value.
  const auto attribute = [](const std::string& value) {
    return Tlv(0x30, std::string("\x06\x03\x55\x04\x3A", 5) + Tlv(0x31, value));
  };
  CqemSignerInfo signer;
  // Needed before the attribute certificates are fetched: they name their holder by issuer and
  // serial number, and the subject name can come only from the signer's certificate.
  ASSERT_EQ(signer.SetSignerCertificate(*erika), 1u);
  // Erika's twice, one that does not decode, one of another holder; a signingTime in between.
  signer.m_signedAttributes =
      Bytes(attribute(ac) +
            Tlv(0x30, std::string("\x06\x09\x2A\x86\x48\x86\xF7\x0D\x01\x09\x05", 11) +
                          Tlv(0x31, Tlv(0x17, "240101000000Z"))) +
            attribute(ac) + attribute(Tlv(0x30, "junk")) + attribute(other));
  CqemCertList& list = signer.GetAttributeCertificates();
  // Five attributes go in and two certificates come out: the repeated one is dropped, the
  // signingTime is passed over and the junk is skipped without failing the rest. The order of
  // first appearance is kept.
  ASSERT_EQ(list.GetCount(), 2u);
  EXPECT_EQ(ToStd(list.GetAt(0)->m_der), ac);
  EXPECT_EQ(ToStd(list.GetAt(0)->m_holderSubject), ToStd(erika->m_subjectName));
  EXPECT_EQ(ToStd(list.GetAt(1)->m_der), other);
  EXPECT_TRUE(list.GetAt(1)->m_holderSubject.IsEmpty());  // not Erika's
  // The second call returns the same list object, and the count below shows that it did not append
  // the certificates again.
  EXPECT_EQ(&signer.GetAttributeCertificates(), &list);
  EXPECT_EQ(list.GetCount(), 2u);

  CqemSignerInfo none;
  EXPECT_EQ(none.GetAttributeCertificates().GetCount(), 0u);
}

}  // namespace
