// The validity lines of a signer certificate at its time stamps and now.
#include "core/cms/validity_text.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/base/byte_string.h"
#include "core/base/result_codes.h"
#include "core/der/time_value.h"
#include "core/cert/cert_list.h"
#include "core/cert/certificate.h"
#include "core/cms/signer_info.h"
#include "core/timestamp/time_stamp_token.h"
#include "core/timestamp/time_stamp_token_list.h"
#include "core/signer/signer_checks.h"
#include "testing/bytes.h"
#include "testing/pki/test_pki.h"

namespace {

using qem::testing::Bytes;
using qem::testing::Hex;
using qem::testing::Tlv;
using qem::testing::ToStd;

std::string PkiText(std::string_view name) { return qem::testing::ReadPkiText(name); }
// Expected texts use the class's own Format, so these tests check which time appears in a line,
// not how a time is written.
std::string Shown(const CqemTime& time) {
  CqemString out;
  EXPECT_EQ(time.Format(out, ""), QEM_S_OK);
  return ToStd(out);
}
// The text must contain %1: without it find returns npos and replace throws.
std::string With(std::string text, const CqemTime& time) {
  return text.replace(text.find("%1"), 2, Shown(time));
}

// The lines are compared in full, so a change of wording in the validity texts has to be made here
// too.
const char kInvalid[] = "Das Zertifikat war für den Prüfzeitpunkt %1 ungültig.";
const char kTooOld[] = "Für den Zeitpunkt %1 waren die Sperrlisten zu alt.";
const char kIssuedBefore[] = "Die Sperrlisten wurden vor dem Zeitpunkt %1 herausgegeben.";
const char kValid[] = "Das Zertifikat war für den Zeitpunkt %1 gültig.";

TEST(ValidityLine, StatusWordClasses) {
  CqemTime moment;
  ASSERT_EQ(moment.SetText("20250306070809Z"), QEM_S_OK);
  // The two top bits of the word choose the line: 00 valid, 01 issued before, 10 too old, 11
  // invalid. Each class appears with its lowest and highest word, for example 0x80000000 and
  // 0xBFFFFFFF, to show that the lower 30 bits have no influence.
  struct Case {
    DWORD word;
    const char* timeStampLine;
    const char* nowLine;
  } cases[] = {
      {0, kValid, kValid},
      {0x40000000, kIssuedBefore, kValid},  // the current moment has no such case
      {0x7FFFFFFF, kIssuedBefore, kValid},
      {0x3FFFFFFF, kValid, kValid},
      {0x80000000, kTooOld, kTooOld},
      {0xBFFFFFFF, kTooOld, kTooOld},
      {0xC0000000, kInvalid, kInvalid},
      {0xFFFFFFFF, kInvalid, kInvalid},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    CqemString line;
    ASSERT_EQ(CqemValidityLine(c.word, moment, TRUE, line), QEM_S_OK);
    EXPECT_EQ(ToStd(line), With(c.timeStampLine, moment));
    // FALSE asks for the line of the current moment. The same string is passed again, so the call
    // must replace the earlier line and not append to it.
    ASSERT_EQ(CqemValidityLine(c.word, moment, FALSE, line), QEM_S_OK);
    EXPECT_EQ(ToStd(line), With(c.nowLine, moment));
  }
  CqemString line;
  // A time that was never set is refused, so no line with an empty time comes out.
  EXPECT_EQ(CqemValidityLine(0, CqemTime(), TRUE, line), QEM_E_INVALID_PARAMETER);
}

// 1.2.840.113549.1.9.16.2.14 signatureTimeStampToken.
std::string TokenAttribute(std::string_view file) {
  return Tlv(0x30, Hex("060B2A864886F70D010910020E") + Tlv(0x31, PkiText(file)));
}
// Only m_der is set, without a call to Decode: SetSignerCertificate accepts the certificate in
// that state. The attributes are stored as bytes and become tokens only when GetTimeStampTokens is
// called.
std::unique_ptr<CqemSignerInfo> Signer(std::string_view certificateFile,
                                       const std::string& unsignedAttributes) {
  auto signer = std::make_unique<CqemSignerInfo>();
  CqemCertificate certificate;
  certificate.m_der = Bytes(PkiText(certificateFile));
  EXPECT_EQ(signer->SetSignerCertificate(certificate), 1u);
  signer->m_unsignedAttributes = Bytes(unsignedAttributes);
  return signer;
}
// The expected time is read from the token itself, so the tests keep working when the test token
// is replaced. The cast matters: an error code with the top bit set would count as greater than 0
// while unsigned.
CqemTime TokenGenTime() {
  CqemTimeStampToken token;
  token.m_image = Bytes(PkiText(qem::testing::kTsToken));
  EXPECT_GT(static_cast<LONG>(token.Decode()), 0);
  return token.m_tokenInfo.genTime;
}
// The stamps taken as verified with every check passed: the lines then judge the certificate
// at their times.
void Proven(CqemSignerInfo& signer) {
  // The signer keeps this list, so bits set here are seen by the later text call, which does not
  // verify a token again once kVerified is set. Call it after the unsigned attributes are in
  // place. The assignment also clears any failure bit.
  CqemTimeStampTokenList& tokens = qem::signer::GetTimeStampTokens(signer);
  for (DWORD i = 0; i < tokens.GetCount(); ++i) tokens.GetAt(i)->m_dwStatusBits = CqemTimeStampToken::kVerified;
}
// The time is passed by value, so the caller's own stays as it was; negative days go back.
CqemTime Shifted(CqemTime time, LONG days) {
  EXPECT_EQ(time.AddDays(days), QEM_S_OK);
  return time;
}

TEST(SignerValidityText, LinePerTimeStampByWhatIsKnownAtItsTime) {
  const CqemTime at = TokenGenTime();
  CqemCertList candidates;
  CqemCertList anchors;
  // A list issued a day after the stamp can speak for the stamp's time, one issued a day before
  // cannot, and with no list at all the line is the one for lists that are too old. A revocation
  // before the stamp makes the certificate invalid, even though the list is recent enough.
  struct Case {
    const char* name;
    std::string_view certificate;
    LONG crlIssuedDays;  // revocation list issued this many days after the stamp (0: none)
    LONG revokedDays;    // revoked this many days after the stamp (0: not revoked)
    const char* line;
  } cases[] = {
      {"list issued after the stamp", qem::testing::kSignerCertDer, 1, 0, kValid},
      {"list issued before the stamp", qem::testing::kSignerCertDer, -1, 0, kIssuedBefore},
      {"no revocation information", qem::testing::kSignerCertDer, 0, 0, kTooOld},
      {"revoked before the stamp", qem::testing::kRevokedSignerCertDer, 1, -1, kInvalid},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto signer = Signer(c.certificate, TokenAttribute(qem::testing::kTsToken));
    // Zero leaves the field unset, which is how a case says that nothing is known.
    if (c.crlIssuedDays) signer->m_signerCertificate.m_crlThisUpdate = Shifted(at, c.crlIssuedDays);
    if (c.revokedDays) signer->m_signerCertificate.m_revocationTime = Shifted(at, c.revokedDays);
    Proven(*signer);
    ASSERT_EQ(qem::signer::BuildTimeStampValidityText(*signer, &candidates, &anchors), QEM_S_OK);
    EXPECT_EQ(ToStd(signer->m_timeStampValidityText), With(c.line, at));
  }
}

TEST(SignerValidityText, TwoStampsTwoLinesBuiltOnce) {
  const CqemTime at = TokenGenTime();
  CqemCertList candidates;
  CqemCertList anchors;
  // The reply around the same token is a second stamp of the same moment.
  auto signer = Signer(qem::testing::kSignerCertDer, TokenAttribute(qem::testing::kTsToken) +
                                                         TokenAttribute(qem::testing::kTsReply));
  signer->m_signerCertificate.m_crlThisUpdate = Shifted(at, 1);
  Proven(*signer);
  ASSERT_EQ(qem::signer::BuildTimeStampValidityText(*signer, &candidates, &anchors), QEM_S_OK);
  const std::string line = With(kValid, at);
  // The separator stands only between the lines; there is none after the last.
  EXPECT_EQ(ToStd(signer->m_timeStampValidityText), line + "\r\n" + line);
  // Without a list time a rebuilt text would turn to the too old line, as in the test above. The
  // unchanged text proves that the second call kept the first result.
  signer->m_signerCertificate.m_crlThisUpdate = CqemTime();
  ASSERT_EQ(qem::signer::BuildTimeStampValidityText(*signer, &candidates, &anchors), QEM_S_OK);
  EXPECT_EQ(ToStd(signer->m_timeStampValidityText), line + "\r\n" + line);  // not built again
}

// The test token stamps other data than this signer's signature value: verified here, it
// proves nothing, and its line says so without its time; a token whose signature was found
// broken says it is not valid. The certificate check then takes no stamp time either.
TEST(SignerValidityText, AStampThatDoesNotVerifyShowsItsFindingNeverItsTime) {
  const CqemTime at = TokenGenTime();
  CqemCertList candidates;
  CqemCertList anchors;
  struct Case {
    const char* name;
    DWORD presetBits;  // 0: verified by the text's own call
    const char* line;
  } cases[] = {
      {"over other data", 0, "Der Zeitstempel gehört nicht zu dieser Signatur; seine Zeit ist nicht belegt."},
      {"signature broken", CqemTimeStampToken::kVerified | CqemTimeStampToken::kSignatureInvalid,
       "Der Zeitstempel ist nicht gültig; seine Zeit ist nicht belegt."},
      {"authority not trusted", CqemTimeStampToken::kVerified | CqemTimeStampToken::kSignerCertificateInvalid,
       "Der Zeitstempel ist nicht gültig; seine Zeit ist nicht belegt."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto signer = Signer(qem::testing::kSignerCertDer, TokenAttribute(qem::testing::kTsToken));
    // A made-up signature value that the token's imprint cannot match. In the first case the text
    // call verifies the token itself and finds this mismatch.
    signer->m_signature = Bytes(std::string(256, '\x5A'));
    // The list is newer than the stamp, so a proven stamp would give the valid line here; only the
    // state of the stamp leads to another text.
    signer->m_signerCertificate.m_crlThisUpdate = Shifted(at, 1);
    // Set through the signer's kept list before the text is built. As kVerified is included, the
    // preset finding is taken over and the imprint is not looked at.
    if (c.presetBits) qem::signer::GetTimeStampTokens(*signer).GetAt(0)->m_dwStatusBits = c.presetBits;
    ASSERT_EQ(qem::signer::BuildTimeStampValidityText(*signer, &candidates, &anchors), QEM_S_OK);
    const CqemTimeStampToken& token = *qem::signer::GetTimeStampTokens(*signer).GetAt(0);
    // kVerified only says that the checks were run. A token is proven when no failure bit stands
    // beside it.
    EXPECT_FALSE(token.IsProven());
    if (!c.presetBits) {
      EXPECT_TRUE(token.m_dwStatusBits & CqemTimeStampToken::kImprintMismatch) << token.m_dwStatusBits;
    }
    EXPECT_EQ(ToStd(signer->m_timeStampValidityText), c.line);
    EXPECT_EQ(ToStd(signer->m_timeStampValidityText).find(Shown(at)), std::string::npos);
    CqemTime chosen;
    // Zero means that no stamp time was chosen for the certificate check.
    EXPECT_EQ(qem::signer::ChooseCheckTime(*signer, CqemTime(), chosen), 0) << "judged as if it had no stamp";
  }
}

TEST(SignerValidityText, NoStampsNoCertificateAndNow) {
  CqemCertList candidates;
  CqemCertList anchors;
  auto signer = Signer(qem::testing::kSignerCertDer, "");
  // No stamps is a success with an empty text, while a signer without a certificate, at the end of
  // this test, gives 0.
  EXPECT_EQ(qem::signer::BuildTimeStampValidityText(*signer, &candidates, &anchors), QEM_S_OK);
  EXPECT_TRUE(signer->m_timeStampValidityText.IsEmpty());

  // Now: a list issued before now reads as valid; nothing known reads as lists too old.
  signer->m_signerCertificate.m_crlThisUpdate = Shifted(CqemTime::GetCurrentLocalTime(), -1);
  ASSERT_EQ(qem::signer::BuildNowValidityText(*signer, &candidates, &anchors), QEM_S_OK);
  // Only the start is compared, because the call takes the current time itself and the test cannot
  // know the exact value. The words still tell the valid line from the invalid one, which says
  // Prüfzeitpunkt.
  EXPECT_EQ(ToStd(signer->m_nowValidityText).find("Das Zertifikat war für den Zeitpunkt "), 0u);
  EXPECT_EQ(ToStd(signer->m_nowValidityText).find("\r\n"), std::string::npos);
  signer->m_signerCertificate.m_crlThisUpdate = CqemTime();
  // Unlike the time stamp text, this one is built anew on each call, so the cleared list time
  // shows at once.
  ASSERT_EQ(qem::signer::BuildNowValidityText(*signer, &candidates, &anchors), QEM_S_OK);
  EXPECT_EQ(ToStd(signer->m_nowValidityText).find("Für den Zeitpunkt "), 0u);  // replaced, one line

  CqemSignerInfo none;
  EXPECT_EQ(qem::signer::BuildTimeStampValidityText(none, &candidates, &anchors), 0u);
  EXPECT_EQ(qem::signer::BuildNowValidityText(none, &candidates, &anchors), 0u);
  EXPECT_TRUE(none.m_nowValidityText.IsEmpty());
}

}  // namespace
