// OCSP response parsing: answers of `openssl ocsp`, hand-cut shapes and damaged images.
#include "core/ocsp/ocsp_response.h"

#include <gtest/gtest.h>

#include <string>

#include "core/ocsp/tests/ocsp_fixtures.h"
#include "core/base/der_cursor.h"
#include "core/ident/oid_to_id.h"
#include "testing/bytes.h"
#include "testing/pki/test_pki.h"

namespace {

using namespace qem::ocsp::test;
using qem::testing::Bytes;
using qem::testing::Hex;
using qem::testing::PkiFile;
using qem::testing::Tlv;
using qem::testing::ToStd;

std::string PkiBytes(std::string_view name) { return ReadWholeFile(PkiFile(name)); }

// EXPECT is used because ASSERT cannot stand in a function that returns a value. After a failed
// SetImage the parse still runs, and the caller judges its result.
DWORD ParseBytes(CqemOcspResponse& response, const std::string& bytes) {
  EXPECT_EQ(response.SetImage(Bytes(bytes)), QEM_S_OK);
  return response.Parse();
}

// The BasicOCSPResponse inside an OCSPResponse (the content of its OCTET STRING).
std::string BasicOf(const std::string& full) {
  CqemOcspResponse response;
  EXPECT_EQ(ParseBytes(response, full), QEM_S_OK);
  // The part is a view into the response's image, so it is copied out before the response goes
  // away.
  return ToStd(response.m_basicResponse);
}

TEST(OcspResponseParse, AnswersOfOpensslKeepTheirParts) {
  CqemOcspResponse good;
  ASSERT_EQ(ParseBytes(good, PkiBytes(qem::testing::kOcspResponseGood)), QEM_S_OK);
  EXPECT_EQ(good.m_lResponseStatusValue, 0);
  EXPECT_EQ(CqemOidToId(good.m_responseType), 4012);
  // 0x80 is the [0] tag of a good status. The revoked answer below shows 0xA1, the constructed [1]
  // that holds time and reason.
  EXPECT_EQ(good.m_lCertStatusTag, 0x80);
  EXPECT_EQ(good.m_bResponderIdByName, 1);
  EXPECT_EQ(good.m_certs.GetCount(), 1u);
  EXPECT_EQ(good.GetProducedAt().GetKind(), 0);
  EXPECT_FALSE(good.m_thisUpdate.IsEmpty());
  EXPECT_FALSE(good.m_nextUpdate.IsEmpty());  // -ndays
  // -1 stands for no reason given; 0 would not do, since it is a reason code of its own.
  EXPECT_EQ(good.m_lRevocationReason, -1);
  EXPECT_EQ(good.VerifySignature(), QEM_S_OK);
  EXPECT_EQ(good.IsGood(), QEM_S_OK);
  EXPECT_EQ(good.Parse(), QEM_S_OK);  // kept

  CqemOcspResponse revoked;
  ASSERT_EQ(ParseBytes(revoked, PkiBytes(qem::testing::kOcspResponseRevoked)), QEM_S_OK);
  EXPECT_EQ(revoked.m_lCertStatusTag, 0xA1);
  EXPECT_EQ(revoked.m_lRevocationReason, 1);  // keyCompromise
  EXPECT_EQ(revoked.m_revocationTime.GetKind(), 0);
  // The revocation time as openssl prints it from the same answer.
  const std::string text = Openssl(
      {"ocsp", "-respin", PkiFile(qem::testing::kOcspResponseRevoked), "-resp_text", "-noverify"});
  CqemString utc;
  ASSERT_EQ(revoked.m_revocationTime.Format(utc, nullptr), QEM_S_OK);
  static const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  // The digits run YYYYMMDDhhmmss. For 20240305140709 the month "03" picks Mar, the day "05"
  // becomes "5" and gets a second space in front, and the result is "Mar  5 14:07:09 2024 GMT",
  // the form openssl prints.
  const std::string digits = utc.GetText();
  const int month = std::stoi(digits.substr(4, 2));
  const std::string day = std::to_string(std::stoi(digits.substr(6, 2)));
  const std::string printed = std::string(months[month - 1]) + (day.size() == 1 ? "  " : " ") +
                              day + " " + digits.substr(8, 2) + ":" + digits.substr(10, 2) + ":" +
                              digits.substr(12, 2) + " " + digits.substr(0, 4) + " GMT";
  EXPECT_NE(text.find("Revocation Time: " + printed), std::string::npos) << text << "\n" << printed;
}

// An answer signed with RSASSA-PSS by a CA whose key is labelled id-RSASSA-PSS (its certificate
// carried): the signature verifies; one flipped signature byte does not.
TEST(OcspResponseParse, AnswerOfPssKeyedResponderVerifies) {
  const std::string answer = PkiBytes(qem::testing::kOcspResponsePss);
  // The copy has the same layout as the parsed answer, so offsets found there hold here. A
  // signature at offset 300 with 256 bytes has its last byte at 300 + 256 - 1 = 555.
  std::string broken = answer;
  CqemOcspResponse response;
  ASSERT_EQ(ParseBytes(response, answer), QEM_S_OK);
  EXPECT_EQ(response.m_lCertStatusTag, 0x80);
  EXPECT_EQ(response.VerifySignature(), QEM_S_OK);
  EXPECT_EQ(response.IsGood(), QEM_S_OK);
  // The last byte of the signature value (the parts are views into the image).
  broken[static_cast<std::size_t>(response.m_signature.GetData() - response.m_image.GetData()) +
         response.m_signature.GetLength() - 1] ^= 0x01;
  CqemOcspResponse damaged;
  // Parsing still succeeds, because the flipped bit lies in the signature's content and not in a
  // tag or length. Only VerifySignature notices it.
  ASSERT_EQ(ParseBytes(damaged, broken), QEM_S_OK);
  EXPECT_EQ(damaged.VerifySignature(), QEM_E_EXCEPTION);
}

TEST(OcspResponseParse, OtherFormsOfTheBasicResponse) {
  const std::string basic = BasicOf(PkiBytes(qem::testing::kOcspResponseGood));
  // Two shorter images without the outer OCSPResponse: the basic response alone, and a SEQUENCE
  // that holds it in an OCTET STRING.
  for (const std::string& form : {basic, Tlv(0x30, Tlv(0x04, basic))}) {
    SCOPED_TRACE(form == basic ? "bare" : "in an OCTET STRING");
    CqemOcspResponse response;
    ASSERT_EQ(ParseBytes(response, form), QEM_S_OK);
    // Neither form has a responseStatus, so the value stays -1, while the type is filled in as if
    // the image had named it.
    EXPECT_EQ(response.m_lResponseStatusValue, -1);
    EXPECT_EQ(ToStd(response.m_responseType), Hex("06092b0601050507300101"));
    EXPECT_EQ(response.m_lCertStatusTag, 0x80);
    EXPECT_EQ(response.IsGood(), QEM_S_OK);
  }
}

TEST(OcspResponseParse, ShapesAndTheirResults) {
  const std::string basic = BasicOf(PkiBytes(qem::testing::kOcspResponseGood));
  const std::string type = Hex("06092b0601050507300101");
  struct Case {
    const char* name;
    std::string image;
    DWORD result;
    LONG status;
  };
  // The last column tells how far parsing came: -1 if the status could not be read, otherwise the
  // status, even when a later part fails. In 30 03 0a 01 03 the ENUMERATED has one byte, 3, so the
  // status is 3; the two-byte form in 30 04 0a 02 00 03 is refused.
  const Case cases[] = {
      {"tryLater without bytes", Hex("30030a0103"), QEM_S_OK, 3},
      {"malformedRequest without bytes", Hex("30030a0101"), QEM_S_OK, 1},
      {"successful without bytes", Hex("30030a0100"), QEM_E_EXCEPTION, 0},
      {"status of two bytes", Hex("30040a020003"), QEM_E_EXCEPTION, -1},
      {"not a SEQUENCE", Hex("31030a0100"), QEM_E_EXCEPTION, -1},
      {"[0] without SEQUENCE", Tlv(0x30, Hex("0a0100") + Tlv(0xA0, type)), QEM_E_EXCEPTION, 0},
      {"type not followed by OCTET STRING",
       Tlv(0x30, Hex("0a0100") + Tlv(0xA0, Tlv(0x30, type + Tlv(0x30, basic)))), QEM_E_EXCEPTION,
       0},
      {"responseBytes cut", Tlv(0x30, Hex("0a0100") + Tlv(0xA0, Tlv(0x30, type))), QEM_E_EXCEPTION,
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CqemOcspResponse response;
    EXPECT_EQ(ParseBytes(response, c.image), c.result);
    EXPECT_EQ(response.m_lResponseStatusValue, c.status);
    // Holds for the cases that parse as well: tryLater is a valid response but says nothing about
    // a certificate.
    EXPECT_EQ(response.IsGood(), QEM_E_EXCEPTION);
  }
  CqemOcspResponse empty;
  // Parse may be called before an image is set and then returns 0.
  EXPECT_EQ(empty.Parse(), 0u);
}

TEST(OcspResponseParse, OnlyTheFirstSingleResponseIsRead) {
  Built built;
  built.signerPem = PkiFile(qem::testing::kOcspCert);
  built.signerKey = PkiFile(qem::testing::kOcspKey);
  // The second certificate is marked as revoked a day ago. If the parser went on to it, the tag
  // would be 0xA1 and the revocation time would be set.
  built.singles = {
      {PkiFile(qem::testing::kSignerCert)},
      {PkiFile(qem::testing::kRevokedSignerCert), Tlv(0xA1, Tlv(0x18, GeneralizedTime(-86400)))}};
  CqemOcspResponse response;
  ASSERT_EQ(ParseBytes(response, WrapResponse(BuildBasic(built))), QEM_S_OK);
  EXPECT_EQ(response.m_lCertStatusTag, 0x80);
  // Kind 2 is a time that was not set, against 0 for the times read above.
  EXPECT_EQ(response.m_revocationTime.GetKind(), 2);
  EXPECT_EQ(response.IsGood(), QEM_S_OK);
}

// Every cut of a real answer and every byte changed in its first part: a clear result, no
// read outside the image (the sanitizer run watches).
TEST(OcspResponseParse, DamagedImagesNeverReadOutside) {
  const std::string image = PkiBytes(qem::testing::kOcspResponseRevoked);
  // Lengths run from one byte to one short of the whole, so each image is a true cut.
  for (std::size_t n = 1; n < image.size(); ++n) {
    CqemOcspResponse response;
    const DWORD result = ParseBytes(response, image.substr(0, n));
    // Either result is accepted for a cut, but IsGood must refuse them all.
    EXPECT_TRUE(result == QEM_E_EXCEPTION || result == QEM_S_OK) << n;
    EXPECT_EQ(response.IsGood(), QEM_E_EXCEPTION) << n;
  }
  for (std::size_t i = 0; i < 200 && i < image.size(); ++i) {
    std::string changed = image;
    // XOR with a mask that is not zero changes the byte for certain, for instance 0x30 to 0x6A.
    // Each round starts from a fresh copy, so one byte differs at a time. No result is checked,
    // since a change inside a value can leave the structure readable.
    changed[i] = static_cast<char>(changed[i] ^ 0x5A);
    CqemOcspResponse response;
    (void)ParseBytes(response, changed);
    (void)response.IsGood();
  }
}

}  // namespace
