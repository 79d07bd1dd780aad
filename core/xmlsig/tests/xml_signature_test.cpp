// The XML signature description, built by hand, read into records and judged by the checks.
#include "core/xmlsig/xml_signature.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/base/byte_string.h"
#include "core/base/result_codes.h"
#include "core/base/string_array.h"
#include "core/base/string_table.h"
#include "core/der/time_value.h"
#include "core/cert/certificate.h"
#include "core/crypto/digest.h"
#include "core/crypto/crypto_provider.h"
#include "core/ident/data_files.h"
#include "core/base/language_texts.h"
#include "core/ident/oid_names.h"
#include "core/ident/oid_text.h"
#include "core/ident/xmldsig_uris.h"
#include "core/xmlsig/xml_signature_list.h"
#include "testing/attribute_certificate.h"
#include "testing/bytes.h"
#include "testing/number_texts.h"
#include "testing/pki/test_pki.h"
#include "testing/files.h"
#include "testing/language_sources.h"

namespace {

using qem::testing::Bytes;
using qem::testing::Hex;
using qem::testing::Tlv;
using qem::testing::ToStd;

const char* kSha256Uri = "http://www.w3.org/2001/04/xmlenc#sha256";
const char* kRsaSha256Uri = "http://www.w3.org/2001/04/xmldsig-more#rsa-sha256";

std::string Pki(std::string_view name) { return qem::testing::ReadPkiText(name); }
std::string Seq(const std::string& content) { return Tlv(0x30, content); }
// The tag is the constructed context form, yet many callers put raw text straight inside it
// instead of a nested element. The sum with 0xA0 holds for the one-byte tags used here, [0] to
// [9].
std::string Ctx(unsigned n, const std::string& content) { return Tlv(0xA0 + n, content); }
std::string Sha256(const std::string& data) {
  CqemString out;
  EXPECT_EQ(CqemDigest(1216, Bytes(data), out, false), 1u);
  return ToStd(out);
}

// The three required elements of a signature: value, method and the key information.
std::string Required(const std::string& keyInfo) {
  return Ctx(0, "\x01\x02\x03\x04") + Ctx(1, kRsaSha256Uri) + Ctx(2, keyInfo);
}
// Digest and data are separate arguments so that a test can pair data with the digest of something
// else. The three trailing numbers 3, 4 and 1 all differ, so fields read in the wrong order show
// up.
std::string Reference(const std::string& data, const std::string& digest,
                      const char* uri = kSha256Uri) {
  return Seq(Ctx(0, digest) + Ctx(1, uri) + Ctx(2, data) + Ctx(3, Hex("020103")) +
             Ctx(4, Hex("0A0104")) + Ctx(5, Hex("020101")));
}

// Reads a description with one signature element; the record or null when it was dropped.
struct Read {
  // The content gets two SEQUENCE wrappers: the inner one is the signature, the outer one the list
  // of signatures that the reader expects.
  explicit Read(const std::string& signatureContent) : blob(Bytes(Seq(Seq(signatureContent)))) {
    result = list.Read(blob);
  }
  // This takes the first record without a look at the count, so a test has to assert the count
  // before it goes through the arrow.
  CqemXmlSignature* operator->() const { return list.GetAt(0); }
  // The records hold views into these bytes, so blob is declared before list: members are
  // destroyed in reverse order, and the list goes first.
  CqemString blob;
  CqemXmlSignatureList list;
  DWORD result = 0;
};

// An empty SEQUENCE is a valid description of no signatures and reads with success. An outermost
// element of another type, here an empty OCTET STRING, gives the result 0 instead.
TEST(XmlSignatureDescription, EmptyDescriptionHasNoSignatures) {
  CqemString blob = Bytes(Hex("3000"));
  CqemXmlSignatureList list;
  EXPECT_EQ(list.Read(blob), QEM_S_OK);
  EXPECT_EQ(list.GetCount(), 0u);
  CqemString notSequence = Bytes(Hex("0400"));
  EXPECT_EQ(list.Read(notSequence), 0u);
}

TEST(XmlSignatureDescription, RequiredElementsOnlyGiveARecordWithoutReferences) {
  Read r(Required(Seq("")));
  ASSERT_EQ(r.result, QEM_S_OK);
  ASSERT_EQ(r.list.GetCount(), 1u);
  EXPECT_EQ(ToStd(r->signatureValue), "\x01\x02\x03\x04");
  EXPECT_TRUE(r->signatureValue.IsView());
  EXPECT_EQ(ToStd(r->signatureMethod), kRsaSha256Uri);
  EXPECT_EQ(r->candidates.GetCount(), 0u);
  EXPECT_EQ(r->signerIndex, -1);
  // With no references the check answers 0, which is neither the 1 of a full match nor the -1 of a
  // mismatch. The status is therefore the same one that a signature without a checked digest gets
  // in the verdict cases further down.
  EXPECT_EQ(r->CheckReferences(), 0);
  EXPECT_EQ(r->digestResult, 0);
  EXPECT_EQ(r->GetStatus(), 0xE1002002u);
  EXPECT_EQ(r->GetSignerCertificate(), nullptr);
  EXPECT_EQ(r->GetSummaryFlags(), 0u);
}

// The key information may be a bare certificate, a pair of items followed by certificates in [2],
// or one item followed by a SEQUENCE. An undecodable certificate costs only itself, while an
// unexpected tag or empty key information costs the whole record.
TEST(XmlSignatureDescription, KeyInformationShapes) {
  const std::string erika = Pki(qem::testing::kSignerCertDer);
  const std::string tsa = Pki(qem::testing::kTsaCertDer);
  struct Case {
    const char* name;
    std::string keyInfo;
    DWORD records;
    DWORD candidates;
    const char* keyInfo0;
    const char* keyInfo1;
  };
  // The second case holds three certificates but expects two candidates, since the repeated one is
  // kept once. In the undecodable case the bytes 02 01 announce an INTEGER of one byte that does
  // not follow, so just the certificate after it remains.
  const Case cases[] = {
      // A certificate SEQUENCE first: it alone is the candidate, whatever follows.
      {"certificate directly", erika + tsa, 1, 1, "", ""},
      {"items then certificates", Tlv(0x80, "k0") + Tlv(0x81, "k1") + Ctx(2, erika + tsa + erika),
       1, 2, "k0", "k1"},
      {"second item only, then SEQUENCE", Tlv(0x81, "k1") + Seq(""), 1, 0, "", "k1"},
      {"undecodable certificate dropped", Ctx(2, Seq(Hex("0201")) + tsa), 1, 1, "", ""},
      {"unexpected tag", Tlv(0x80, "k0") + Tlv(0x04, "x"), 0, 0, "", ""},
      {"nothing inside", "", 0, 0, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Read r(Required(c.keyInfo));
    EXPECT_EQ(r.result, QEM_S_OK);
    ASSERT_EQ(r.list.GetCount(), c.records);
    // A dropped record leaves the list empty, so there is nothing for the arrow to reach.
    if (!c.records) continue;
    EXPECT_EQ(r->candidates.GetCount(), c.candidates);
    EXPECT_EQ(ToStd(r->keyInfo0), c.keyInfo0);
    EXPECT_EQ(ToStd(r->keyInfo1), c.keyInfo1);
  }
  Read direct(Required(erika + tsa));
  ASSERT_EQ(direct.list.GetCount(), 1u);
  // Both fields must end where the first certificate ends. If the reader took everything up to the
  // end of the key information, they would hold the second certificate as well.
  EXPECT_EQ(ToStd(direct->candidates.GetAt(0)->m_der), erika);
  EXPECT_EQ(ToStd(direct->certificatesDer), erika);
}

TEST(XmlSignatureDescription, MissingOrMisplacedRequiredElementsDropTheRecord) {
  const std::string cases[] = {
      Ctx(0, "v") + Ctx(2, Seq("")),                     // no [1]
      Ctx(1, kRsaSha256Uri) + Ctx(2, Seq("")),           // no [0]
      Ctx(0, "v") + Ctx(1, kRsaSha256Uri),               // no [2]
      Ctx(0, "v") + Ctx(1, kRsaSha256Uri) + Ctx(3, ""),  // [3] in place of [2]
  };
  for (const std::string& c : cases) {
    Read r(c);
    EXPECT_EQ(r.result, QEM_S_OK);
    EXPECT_EQ(r.list.GetCount(), 0u);
  }
  // A dropped record does not end the list; an element that is no SEQUENCE does.
  const std::string good = Seq(Required(Seq("")));
  // Of the four elements the first lacks required parts and is dropped, the second is read, and
  // the OCTET STRING ends the walk before the fourth. That leaves a count of 1; going on after it
  // would give 2.
  CqemString blob = Bytes(Seq(Seq(Ctx(0, "v")) + good + Tlv(0x04, "") + good));
  CqemXmlSignatureList list;
  EXPECT_EQ(list.Read(blob), QEM_S_OK);
  EXPECT_EQ(list.GetCount(), 1u);
}

TEST(XmlSignatureDescription, AFailedOptionalElementRejectsOnlyWhenLast) {
  // The tag 0x17 is UTCTime. The signing time accepted in the full signature below has tag 0x18,
  // GeneralizedTime, so this element fails by its type although its text is a proper time.
  const std::string utcTime = Ctx(5, Ctx(0, Tlv(0x17, "240101120000Z")));
  const std::string badReferences = Ctx(4, Tlv(0x04, ""));
  const std::string emptyStamps = Ctx(6, "");
  struct Case {
    const char* name;
    std::string tail;
    DWORD records;
  };
  // The first four cases come in pairs that differ by one further element at the end. That element
  // alone decides whether the failure before it rejects the record or merely leaves its own fields
  // empty. In the last case the bad [4] is never looked at, because [3] is absent, and so it
  // cannot reject anything.
  const Case cases[] = {
      {"UTCTime signing time last", Ctx(3, "si") + Ctx(4, Seq("")) + utcTime, 0},
      {"UTCTime signing time, then [6]", Ctx(3, "si") + Ctx(4, Seq("")) + utcTime + emptyStamps, 1},
      {"references not a SEQUENCE last", Ctx(3, "si") + badReferences, 0},
      {"references not a SEQUENCE, then [5]", Ctx(3, "si") + badReferences + Ctx(5, ""), 1},
      // Optional elements leave off only from the end: [4] without [3] is not read.
      {"gap before references", Ctx(4, Tlv(0x04, "")), 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Read r(Required(Seq("")) + c.tail);
    ASSERT_EQ(r.list.GetCount(), c.records);
    // In a surviving record the failed element must have left nothing behind, neither a partly
    // read time nor a reference.
    if (c.records) {
      EXPECT_TRUE(r->properties.signingTime.IsEmpty());
      EXPECT_EQ(r->references.GetCount(), 0u);
    }
  }
}

TEST(XmlSignatureDescription, OcspWithoutOctetStringsThenLabels) {
  // Every element from [3] to [8] is present, even if empty, because a gap would end the reading
  // of optional elements before the labels in [9]. An [8] without OCTET STRINGS is an empty list
  // and no failure.
  Read r(Required(Seq("")) + Ctx(3, "") + Ctx(4, Seq("")) + Ctx(5, "") + Ctx(6, "") + Ctx(7, "") +
         Ctx(8, "") + Ctx(9, Tlv(0x80, "first") + Tlv(0x81, "second")));
  ASSERT_EQ(r.list.GetCount(), 1u);
  EXPECT_EQ(r->ocspResponses.GetCount(), 0u);
  EXPECT_EQ(ToStd(r->label1), "first");
  EXPECT_EQ(ToStd(r->label2), "second");
}

TEST(XmlSignatureDescription, EveryPartOfAFullSignature) {
  const std::string erika = Pki(qem::testing::kSignerCertDer);
  const std::string token = Pki(qem::testing::kTsToken);
  const std::string ocsp = Pki(qem::testing::kOcspResponseGood);
  const std::string doc = "<doc>signed</doc>";
  // Within the properties a gap is allowed, unlike among the elements of the signature itself: [7]
  // is left out here and the [8] behind it is still read. Several parts carry a deliberate
  // stranger, such as the OCTET STRING between the data object formats.
  const std::string properties =
      Ctx(0, Tlv(0x18, "20240315101500Z")) +
      Ctx(1, Seq(Seq(Ctx(0, "dv") + Ctx(1, kSha256Uri) + Ctx(2, "CN=CA") + Ctx(3, "4660")) +
                 Seq(Ctx(4, "urn:cert")))) +
      Ctx(2, Ctx(0, "policy text") + Ctx(1, "1.2.3")) + Ctx(3, Ctx(0, "Berlin") + Ctx(3, "DE")) +
      Ctx(4, Ctx(0, Seq(Tlv(0x04, "Bauleiter") + Tlv(0x04, "Prüfer"))) +
                 Ctx(1, Seq(Tlv(0x04, "not a certificate")))) +
      Ctx(5, Seq(Ctx(0, "text/xml") + Ctx(0, "application/pdf") + Tlv(0x04, "stop") +
                 Ctx(0, "unread"))) +
      Ctx(6, Tlv(0x04, "no list")) + Ctx(8, Seq(Ctx(0, "individual")));
  // The three stamps are a real token with extra data, a token that does not parse, and an element
  // with nothing inside. All three stay in the list, so an index in the list matches the position
  // in the signature.
  const std::string stamps =
      Seq(Seq(Ctx(0, token) + Ctx(1, "extra")) + Seq(Ctx(0, "garbage")) + Seq(""));
  Read r(Required(Ctx(2, erika)) + Ctx(3, "<SignedInfo/>") +
         Ctx(4, Seq(Reference(doc, Sha256(doc)) + Seq(Ctx(0, "only a digest")))) +
         Ctx(5, properties) + Ctx(6, stamps) + Ctx(7, Seq(Hex("0400"))) +
         Ctx(8, Tlv(0x04, ocsp) + Tlv(0x04, "junk")) + Ctx(9, Tlv(0x81, "second only")));
  ASSERT_EQ(r.result, QEM_S_OK);
  ASSERT_EQ(r.list.GetCount(), 1u);
  EXPECT_EQ(ToStd(r->signedInfo), "<SignedInfo/>");
  EXPECT_EQ(r->candidates.GetCount(), 1u);

  ASSERT_EQ(r->references.GetCount(), 2u);
  const CqemXmlReference& ref = *r->references.GetAt(0);
  EXPECT_EQ(ToStd(ref.data), doc);
  EXPECT_EQ(ToStd(ref.digestMethod), kSha256Uri);
  // The distinct values written by Reference come back one by one, which ties each number to its
  // own field.
  EXPECT_EQ(ref.number3, 3u);
  EXPECT_EQ(ref.number4, 4u);
  EXPECT_EQ(ref.referenceFlags, 1u);
  EXPECT_EQ(ToStd(r->references.GetAt(1)->digestValue), "only a digest");
  EXPECT_TRUE(r->references.GetAt(1)->data.IsEmpty());

  const CqemXadesProperties& p = r->properties;
  // The signing time keeps its tag and length, while the text fields around it hold content only.
  // GetSigningTime parses this whole element.
  EXPECT_EQ(ToStd(p.signingTime), Tlv(0x18, "20240315101500Z"));
  CqemTime signingTime;
  ASSERT_EQ(r->GetSigningTime(signingTime), QEM_S_OK);
  SYSTEMTIME utc{};
  ASSERT_EQ(signingTime.GetUniversalTime(utc), QEM_S_OK);
  EXPECT_EQ(utc.wYear, 2024);
  EXPECT_EQ(utc.wHour, 10);
  ASSERT_EQ(p.signingCertRefs.GetCount(), 2u);
  EXPECT_EQ(ToStd(p.signingCertRefs.GetAt(0)->issuerName), "CN=CA");
  EXPECT_EQ(ToStd(p.signingCertRefs.GetAt(0)->serialNumber), "4660");
  // The two certificate references fill different fields, and a field that was not given stays
  // empty instead of taking over a value from its neighbour.
  EXPECT_TRUE(p.signingCertRefs.GetAt(0)->uri.IsEmpty());
  EXPECT_EQ(ToStd(p.signingCertRefs.GetAt(1)->uri), "urn:cert");
  EXPECT_EQ(ToStd(p.policyText), "policy text");
  EXPECT_EQ(ToStd(p.policyId), "1.2.3");
  EXPECT_EQ(ToStd(p.city), "Berlin");
  EXPECT_TRUE(p.stateOrProvince.IsEmpty());
  EXPECT_EQ(ToStd(p.countryName), "DE");
  ASSERT_EQ(p.claimedRoles.GetCount(), 2u);
  EXPECT_EQ(ToStd(*p.claimedRoles.GetAt(1)), "Prüfer");
  EXPECT_EQ(p.certifiedRoleDers.GetCount(), 1u);
  EXPECT_EQ(r->GetCertifiedRoles().GetCount(), 0u);  // the DER stays, the certificate is discarded
  // Reading stops at the first element with another tag, so the format behind the OCTET STRING is
  // not reached and two of the three remain. An entry keeps its content as text and the whole
  // element as DER.
  ASSERT_EQ(p.dataObjectFormats.GetCount(), 2u);
  EXPECT_EQ(ToStd(p.dataObjectFormats.GetAt(1)->text), "application/pdf");
  EXPECT_EQ(ToStd(p.dataObjectFormats.GetAt(1)->der), Ctx(0, "application/pdf"));
  EXPECT_EQ(p.commitmentTypes.GetCount(), 0u);
  ASSERT_EQ(p.individualTimeStamps.GetCount(), 1u);

  ASSERT_EQ(r->timeStampsA.GetCount(), 3u);
  EXPECT_EQ(ToStd(r->timeStampsA.GetAt(0)->tokenDer), token);
  EXPECT_EQ(ToStd(r->timeStampsA.GetAt(0)->GetExtra()), "extra");
  EXPECT_EQ(ToStd(r->timeStampsA.GetAt(0)->token.m_image), token);
  // A token that does not decode is kept with a decode result of 0, and its raw bytes remain
  // available to the property table.
  EXPECT_EQ(r->timeStampsA.GetAt(1)->token.m_dwDecodeResult, 0u);
  EXPECT_TRUE(r->timeStampsA.GetAt(2)->tokenDer.IsEmpty());
  EXPECT_EQ(r->timeStampsB.GetCount(), 0u);  // the SEQUENCE does not start with a SEQUENCE

  ASSERT_EQ(r->GetOcspResponses().GetCount(), 2u);
  EXPECT_EQ(ToStd(r->ocspResponses.GetAt(0)->m_image), ocsp);
  EXPECT_EQ(r->ocspResponses.GetAt(0)->m_dwParseResult, QEM_S_OK);
  // The second response is the text "junk". It keeps its place in the list with a failed parse
  // result, so a reader of the list has to look at m_dwParseResult before using an entry.
  EXPECT_NE(r->ocspResponses.GetAt(1)->m_dwParseResult, QEM_S_OK);
  // With just the second item in [9], the first label stays empty and the text does not move up.
  EXPECT_TRUE(r->label1.IsEmpty());
  EXPECT_EQ(ToStd(r->label2), "second only");
}

TEST(XmlSignatureChecks, ReferenceDigestsFailWhenAnyReferenceIsBad) {
  const std::string a = "first referenced octets", b = "second";
  const std::string good = Reference(a, Sha256(a));
  const std::string good2 = Reference(b, Sha256(b));
  const std::string bad = Reference(b, Sha256(a));
  // The address differs from the SHA-256 one only in the case of its last part. The digest itself
  // is right, so the expected -1 shows that method names are compared with regard to case.
  const std::string unknownUri = Reference(b, Sha256(b), "http://www.w3.org/2001/04/xmlenc#SHA256");
  struct Case {
    const char* name;
    std::string refs;
    LONG expected;
    std::vector<LONG> each;
  };
  // The third case expects {-1, 1}: a mismatch does not stop the loop, and the references behind
  // it still get a result of their own. The last case shows that empty data is hashed like any
  // other and can match.
  const Case cases[] = {
      {"good", good + good2, 1, {1, 1}},
      {"good then bad", good + bad, -1, {1, -1}},
      {"bad then good", bad + good, -1, {-1, 1}},
      {"unknown URI", good + unknownUri, -1, {1, -1}},
      {"empty data", Reference("", Sha256("")), 1, {1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Read r(Required(Seq("")) + Ctx(3, "") + Ctx(4, Seq(c.refs)));
    ASSERT_EQ(r.list.GetCount(), 1u);
    EXPECT_EQ(r->CheckReferences(), c.expected);
    ASSERT_EQ(r->references.GetCount(), c.each.size());
    for (DWORD i = 0; i < c.each.size(); ++i)
      EXPECT_EQ(r->references.GetAt(i)->digestResult, c.each[i]);
    // A failed reference must also show in the status, which stays at the value a signature has
    // before a successful check.
    if (c.expected < 0) {
      EXPECT_EQ(r->GetStatus(), 0xE1002002u);
    }
  }
}

// The verdict's table is core/cms/tests/signature_verdict_test.cpp; these cases tell every field
// apart, so a signature that hands the verdict a wrong or swapped field fails one of them.
TEST(XmlSignatureChecks, TheSignaturesFieldsReachTheVerdict) {
  const std::string erika = Pki(qem::testing::kSignerCertDer);
  struct Case {
    const char* name;
    LONG digest, signature, hashOk, signatureOk;
    DWORD resultWord, detail;
    BYTE trust;
    DWORD status, summary;
  };
  // The first two cases share the status 0xA1002006 and differ in the summary, so a swap of the
  // two suitability fields is caught there. In the last case the trust level 2 appears in the low
  // byte of the summary, as the 6 does in the others.
  const Case cases[] = {
      {"unsuitable hash", 1, 1, -1, 1, 0, 0x1, 6, 0xA1002006, 0x65000006},
      {"unsuitable signature algorithm", 1, 1, 1, -1, 0, 0x1, 6, 0xA1002006, 0x59000006},
      {"no reference digest", 0, 1, 1, 1, 0, 0x1, 6, 0xE1002002, 0xC5000006},
      {"signature failed", 1, -1, 1, 1, 0, 0x1, 6, 0xE1002003, 0xDD000006},
      {"reservation, findings 0x80000, trust level 2", 1, 1, 1, 1, 0x10000000, 0x80001, 2,
       0x61002FF0, 0x56400002},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Read r(Required(erika));
    ASSERT_EQ(r.list.GetCount(), 1u);
    // The fields are set by hand and no check is run, so the outcome depends on these values
    // alone. The signer index must be set as well, since the result word and detail flags are
    // taken from the certificate it selects.
    r->signerIndex = 0;
    r->digestResult = c.digest;
    r->signatureResult = c.signature;
    r->hashAlgSuitable = c.hashOk;
    r->signatureAlgSuitable = c.signatureOk;
    r->trustLevel = c.trust;
    r->candidates.GetAt(0)->m_dwResultWord = c.resultWord;
    r->candidates.GetAt(0)->m_dwDetailFlags = c.detail;
    EXPECT_EQ(r->GetStatus(), c.status);
    EXPECT_EQ(r->GetSummaryFlags(), c.summary);
  }
}

TEST(XmlSignatureChecks, CarriedOcspResponseLandsInTheSignerCertificate) {
  const std::string erika = Pki(qem::testing::kSignerCertDer);
  const std::string ca1 = Pki(qem::testing::kIntermediateCertDer);
  const std::string tail = Ctx(3, "") + Ctx(4, Seq("")) + Ctx(5, "") + Ctx(6, "") + Ctx(7, "") +
                           Ctx(8, Tlv(0x04, Pki(qem::testing::kOcspResponseGood)));
  CqemCertList anchors;
  auto root = std::make_unique<CqemCertificate>();
  // Decode works on the bytes in m_der, so they are assigned first. The list takes over the
  // certificate, and root is empty after the move.
  root->m_der = Bytes(Pki(qem::testing::kRootRsaCertDer));
  ASSERT_EQ(root->Decode(), 1u);
  root->m_bTrustLevel = 2;
  anchors.Add(std::move(root));

  Read alone(Required(erika) + tail);  // no issuer among the candidates
  ASSERT_EQ(alone.list.GetCount(), 1u);
  EXPECT_EQ(alone->CheckOcspResponses(&alone->candidates, &anchors, nullptr), 0u);
  // The same call is tried again once the signer is known. It still gives 0, so the issuer is
  // needed too and not just the index.
  alone->signerIndex = 0;
  EXPECT_EQ(alone->CheckOcspResponses(&alone->candidates, &anchors, nullptr), 0u);

  // The one difference from the record above is the intermediate certificate among the candidates,
  // so the success below comes from it.
  Read r(Required(Ctx(2, erika + ca1)) + tail);
  ASSERT_EQ(r.list.GetCount(), 1u);
  ASSERT_EQ(r->candidates.GetCount(), 2u);
  r->signerIndex = 0;
  ASSERT_EQ(r->CheckOcspResponses(&r->candidates, &anchors, nullptr), QEM_S_OK);
  // The results land in the certificate object inside the candidate list: it is linked to its
  // issuer and holds the response. That is why the test reads them through GetSignerCertificate
  // and not from a return value.
  const CqemCertificate& signer = *r->GetSignerCertificate();
  EXPECT_EQ(signer.m_issuers.GetCount(), 1u);
  EXPECT_FALSE(signer.m_ocspResponse.IsEmpty());
}

// A catalogue in a library folder of its own: in profile 1.2.3 SHA-1 is no longer suitable
// for signatures since 2001, SHA-256 and RSA with SHA-256 are.
class XmlSignatureAlgorithms : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = qem::testing::TestTempDir() / "xmlsig_catalogue";
    std::filesystem::create_directories(folder_ / "Data");
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the data files object is created over the folder. Of the three algorithms listed
    // under the date, SHA-1 alone has a value other than 0.
    std::ofstream(folder_ / "Data/qemAlgCat.ini")
        << "[General]\nDescription=Test catalogue\nVersion=3\n[1.2.3]\n0=1\n1=P2001\n"
           "[P2001]\nDate=2001-01-01\n2.16.840.1.101.3.4.2.1=0\n1.3.14.3.2.26=0x80800000\n"
           "1.2.840.113549.1.1.11=0\n";
    files_ = std::make_unique<CqemFixedDataFiles>(true, (folder_.string() + "/").c_str());
    CqemSetDataFiles(files_.get());
  }
  void TearDown() override {
    // The global holds a plain pointer to the object owned by files_, so it is cleared before the
    // fixture is destroyed. The folder is removed after that, when nothing refers to it any
    // longer.
    CqemSetDataFiles(nullptr);
    std::filesystem::remove_all(folder_);
  }
  std::filesystem::path folder_;
  std::unique_ptr<CqemFixedDataFiles> files_;
};

TEST_F(XmlSignatureAlgorithms, ReferencesAndSignatureAgainstTheCatalogue) {
  const std::string a = "first", b = "second";
  CqemString sha1;
  ASSERT_EQ(CqemDigest(1212, Bytes(b), sha1, false), 1u);
  const std::string refs =
      Reference(a, Sha256(a)) + Reference(b, ToStd(sha1), "http://www.w3.org/2000/09/xmldsig#sha1");
  Read r(Required(Pki(qem::testing::kSignerCertDer)) + Ctx(3, "") + Ctx(4, Seq(refs)));
  ASSERT_EQ(r.list.GetCount(), 1u);
  // Without a signer certificate the check answers 0 and does not touch the suitability fields,
  // which stay at 0 for undecided.
  EXPECT_EQ(r->CheckAlgorithms(), 0u);  // no signer certificate yet
  EXPECT_EQ(r->hashAlgSuitable, 0);

  r->signerIndex = 0;
  CqemCertificate& signer = *r->GetSignerCertificate();
  EXPECT_EQ(r->CheckAlgorithms(), 0xE100FFFFu);  // the certificate checks left no findings
  EXPECT_EQ(r->hashAlgSuitable, -1);
  EXPECT_EQ(r->signatureAlgSuitable, -1);

  // The low detail bit marks that the certificate checks have been run. With it set, the same call
  // that failed above goes through.
  signer.m_dwDetailFlags = 1;
  ASSERT_EQ(r->CheckReferences(), 1);
  r->signatureResult = 1;
  ASSERT_EQ(r->CheckAlgorithms(), QEM_S_OK);  // no trust attributes: all suitable
  EXPECT_EQ(r->hashAlgSuitable, 1);
  EXPECT_EQ(r->signatureAlgSuitable, 1);
  EXPECT_EQ(ToStd(r->catalogueDescription), "Test catalogue");
  EXPECT_EQ(ToStd(r->catalogueVersion), "3");

  // The bytes are an OBJECT IDENTIFIER of two content bytes: 0x2A is 1 * 40 + 2 and 0x03 follows,
  // which makes 1.2.3. This names the catalogue section written in SetUp and brings its dates into
  // play.
  ASSERT_EQ(signer.m_trustAttributes.AddUnique(Bytes(Hex("06022A03"))), QEM_S_OK);  // 1.2.3
  ASSERT_EQ(r->CheckAlgorithms(), QEM_S_OK);
  EXPECT_EQ(r->references.GetAt(0)->hashSuitable, 1);
  // One unsuitable reference is enough to turn the overall hash result to -1, although the first
  // reference stays at 1. The signature algorithm is judged apart from that and keeps its 1.
  EXPECT_EQ(r->references.GetAt(1)->hashSuitable, -1);
  EXPECT_EQ(r->hashAlgSuitable, -1);
  EXPECT_EQ(r->signatureAlgSuitable, 1);
  EXPECT_EQ(ToStd(r->unsuitableSince), "2001-01-01");
  // With trust level 6 and the digest and signature results set earlier, the status equals that of
  // the "unsuitable hash" case in the verdict table, this time reached through a real catalogue.
  r->trustLevel = 6;
  EXPECT_EQ(r->GetStatus(), 0xA1002006u);

  // A method that cannot be mapped to an algorithm gives the same error code as absent certificate
  // findings.
  r->signatureMethod = Bytes("urn:no-such-method");
  EXPECT_EQ(r->CheckAlgorithms(), 0xE100FFFFu);
}

TEST(XmlSignatureChecks, SignedInfoSignedByOpensslVerifiesWithTheCandidate) {
  const std::string signedInfo = "<ds:SignedInfo>canonical octets</ds:SignedInfo>";
  const std::string input = qem::testing::TempPath("signed_info.xml"),
                    signature = qem::testing::TempPath("signed_info.sig");
  qem::testing::WriteWholeFile(input, signedInfo);
  // The command goes through a shell, hence the quotes around the paths. The openssl program has
  // to be on the search path; otherwise the exit status is not 0 and the test ends at the
  // assertion.
  const std::string command = "openssl dgst -sha256 -sign '" +
                              qem::testing::PkiFile(qem::testing::kSignerKey) + "' -out '" +
                              signature + "' '" + input + "'";
  ASSERT_EQ(std::system(command.c_str()), 0);
  const std::string value = qem::testing::ReadWholeFile(signature);

  // The certificate that does not belong to the key comes first. A check that looked at the first
  // candidate only would therefore fail, and the two verdicts below must differ.
  const std::string required =
      Ctx(0, value) + Ctx(1, kRsaSha256Uri) +
      Ctx(2, Ctx(2, Pki(qem::testing::kTsaCertDer) + Pki(qem::testing::kSignerCertDer)));
  Read r(required + Ctx(3, signedInfo));
  ASSERT_EQ(r.list.GetCount(), 1u);
  ASSERT_EQ(r->candidates.GetCount(), 2u);

  // The verification job's step: the signature value over the SignedInfo octets with each
  // candidate's key, the algorithm named by the SignatureMethod URI.
  CqemString oidText, oid;
  // The algorithm takes two steps: the address becomes a dotted identifier, and that text becomes
  // an encoded OID element, the form handed to the provider.
  ASSERT_EQ(CqemXmlDsigUriToOid(r->signatureMethod, oidText), QEM_S_OK);
  ASSERT_EQ(CqemOidFromText(oidText, oid, kQemOidElement), QEM_S_OK);
  CqemString data, value2;
  ASSERT_EQ(data.SetBytes(r->signedInfo.GetData(), r->signedInfo.GetLength()), 1u);
  ASSERT_EQ(value2.SetBytes(r->signatureValue.GetData(), r->signatureValue.GetLength()), 1u);
  std::vector<DWORD> verdicts;
  for (DWORD i = 0; i < r->candidates.GetCount(); ++i) {
    LONG scheme = 0;
    CqemString detail;
    verdicts.push_back(CqemCryptoProvider::Instance().VerifyWithCertificate(
        data, oid, value2, r->candidates.GetAt(i)->m_subjectPublicKeyInfo, &scheme, detail));
  }
  EXPECT_NE(verdicts[0], QEM_S_OK);  // the TSA's key
  EXPECT_EQ(verdicts[1], QEM_S_OK);  // Erika's key
}

// ---- the property table

struct RowView {
  std::string title, value, detail;
  DWORD flags = 0;
  std::string reference;
  bool operator==(const RowView&) const = default;
};

// The fourth column holds four bytes, lowest first: 00 01 00 80 reads as 0x80000100. An absent or
// differently sized cell gives 0xFFFFFFFF, which no expected row uses, so it shows as a mismatch.
// The cast keeps the top byte from being shifted into the sign of an int.
DWORD FlagWord(const CqemString* s) {
  if (!s || s->GetLength() != 4) return 0xFFFFFFFF;
  const BYTE* b = s->GetData();
  return b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<DWORD>(b[3]) << 24);
}

// The cells are copied into strings, so the result stays usable after the same table has been
// built again.
std::vector<RowView> Rows(const CqemStringTable& table) {
  std::vector<RowView> rows;
  for (DWORD i = 0; i < table.GetCount(); ++i) {
    const CqemStringArray* row = table.GetAt(i);
    EXPECT_EQ(row->GetCount(), 5u);
    rows.push_back({ToStd(*row->GetAt(0)), ToStd(*row->GetAt(1)), ToStd(*row->GetAt(2)),
                    FlagWord(row->GetAt(3)), ToStd(*row->GetAt(4))});
  }
  return rows;
}

// Index(2) is the bytes 02 00 00 00, which is right for values below 128. Index(0) is four zero
// bytes and thus differs from the empty reference of rows that point to nothing.
std::string Index(DWORD i) { return std::string{static_cast<char>(i), 0, 0, 0}; }
// The row's reference is the raw bytes of a pointer to a field inside the record. The comparison
// works only while the record that was asked for its table still exists.
std::string Address(const void* p) {
  const auto value = reinterpret_cast<std::uintptr_t>(p);
  return std::string(reinterpret_cast<const char*>(&value), sizeof value);
}
std::string StatusText(CqemCertificate& c, DWORD kind) {
  CqemString out;
  (void)c.BuildStatusText(kind, out);
  return ToStd(out);
}
std::string Shown(const CqemTime& time) {
  CqemString out;
  EXPECT_EQ(time.Format(out, ""), QEM_S_OK);
  return ToStd(out);
}
// Unlike Reference, this sets the numbers in [3] and [4] to 0 and takes the one in [5] as hex of a
// whole INTEGER, "020101" for 1 or "020100" for 0.
std::string FlaggedReference(const std::string& data, const std::string& digest,
                             const char* flags) {
  return Seq(Ctx(0, digest) + Ctx(1, kSha256Uri) + Ctx(2, data) + Ctx(3, Hex("020100")) +
             Ctx(4, Hex("020100")) + Ctx(5, Hex(flags)));
}

// A language module's texts read from its source; a number it lacks gives no text.
class SourceTexts final : public CqemLanguageTexts {
 public:
  explicit SourceTexts(const std::string& path) : m_texts(qem::testing::LanguageSourceTexts(path)) {}
  // An unknown number returns 0 and leaves out as it was, which is how a gap in a language source
  // becomes visible as an empty title below.
  DWORD FindText(DWORD number, CqemString& out) const noexcept override {
    const auto it = m_texts.find(number);
    if (it == m_texts.end()) return 0;
    out.SetText(it->second.c_str());
    return QEM_S_OK;
  }
  DWORD GetLanguageCode(CqemString&) const noexcept override { return 0; }

 private:
  std::map<DWORD, std::string> m_texts;
};

class XmlSignaturePropertyTable : public ::testing::Test {
 protected:
  // The texts are installed for the whole suite through a plain pointer, so the object is static.
  // Taking it out again matters for the validity tests that follow: they expect the German texts
  // used when no module is set.
  static void SetUpTestSuite() { CqemSetLanguageTexts(&s_texts); }
  static void TearDownTestSuite() { CqemSetLanguageTexts(nullptr); }
  static qem::testing::NumberTexts s_texts;
};
qem::testing::NumberTexts XmlSignaturePropertyTable::s_texts;

TEST_F(XmlSignaturePropertyTable, EveryRowKindOfAFullSignature) {
  const std::string erika = Pki(qem::testing::kSignerCertDer);
  // This certificate is decoded only to obtain the issuer and serial number with which the
  // attribute certificates name their holder.
  CqemCertificate holder;
  holder.m_der = Bytes(erika);
  ASSERT_EQ(holder.Decode(), 1u);
  const std::string issuer = ToStd(holder.m_issuerName), serial = ToStd(holder.m_serialNumber);
  using qem::testing::AttributeCertificate;
  const std::string roles =
      Tlv(0x04, AttributeCertificate(issuer, serial, "\x01")) +
      Tlv(0x04, AttributeCertificate(issuer, Tlv(0x02, "\x7F"), "\x02")) +  // another holder
      Tlv(0x04, AttributeCertificate(issuer, serial, "\x03"));
  std::string policy;
  // With 5000 letters the text is longer than the 4096 that the detail column shows, and the
  // repeated alphabet makes a lost or doubled piece visible.
  for (int i = 0; i < 5000; ++i) policy += static_cast<char>('a' + i % 26);
  const std::string properties =
      Ctx(0, Tlv(0x18, "20240315101500Z")) +
      Ctx(1, Seq(Seq(Ctx(0, "\x01\x02") + Ctx(1, kSha256Uri) + Ctx(2, "CN=CA") + Ctx(3, "4660")) +
                 Seq(Ctx(0, "\xAB\xCD")))) +
      Ctx(2, Ctx(0, policy)) + Ctx(3, Ctx(0, "Berlin") + Ctx(3, "DE")) +
      Ctx(4, Ctx(0, Seq(Tlv(0x04, "Prüfer"))) + Ctx(1, Seq(roles))) +
      Ctx(5, Seq(Ctx(0, "text/xml")));
  const std::string pdf = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n1 0 obj << >> endobj\n";
  const std::string binary(40, '\x01');
  const std::string inner = "<a>x</a>";
  // The three references lead to three kinds of row: a matching document recognised as PDF, a
  // flagged one whose digest is that of other data, and an unflagged one shown as text.
  const std::string refs = FlaggedReference(pdf, Sha256(pdf), "020101") +
                           FlaggedReference(binary, Sha256("other"), "020101") +  // digest fails
                           FlaggedReference(inner, Sha256(inner), "020100");
  const std::string token = Pki(qem::testing::kTsToken);
  Read r(Required(erika) + Ctx(3, "<SignedInfo/>") + Ctx(4, Seq(refs)) + Ctx(5, properties) +
         Ctx(6, Seq(Seq(Ctx(0, token)))) + Ctx(7, Seq(Seq(Ctx(0, "garbage")))) +
         Ctx(8, Tlv(0x04, Pki(qem::testing::kOcspResponseGood)) + Tlv(0x04, "junk")) +
         Ctx(9, Tlv(0x80, "L1") + Tlv(0x81, "L2")));
  ASSERT_EQ(r.list.GetCount(), 1u);
  ASSERT_EQ(r->GetCertifiedRoles().GetCount(), 3u);
  r->signerIndex = 0;
  // RSA with SHA-1 has a name of its own, RSA with SHA-256 only one from the OID file.
  r->signatureMethod = Bytes("http://www.w3.org/2000/09/xmldsig#rsa-sha1");
  ASSERT_EQ(r->CheckReferences(), -1);
  // These words are set by hand. They add the text T5458 to the rows of the second and third role,
  // while the first role keeps its own word and has no such addition.
  r->GetCertifiedRoles().GetAt(1)->m_dwStatusWord = 0xC0000000;
  r->GetCertifiedRoles().GetAt(2)->m_dwStatusWord = 0xC0000001;

  CqemStringTable table;
  ASSERT_EQ(r->BuildPropertyTable(table), QEM_S_OK);
  EXPECT_EQ(table.GetColumnCount(), 5u);
  const std::vector<RowView> rows = Rows(table);

  CqemCertificate& signer = *r->GetSignerCertificate();
  CqemCertificate& role = *r->GetCertifiedRoles().GetAt(0);
  EXPECT_EQ(ToStd(role.m_holderSubject), ToStd(signer.m_subjectName));  // linked first
  EXPECT_TRUE(r->GetCertifiedRoles().GetAt(1)->m_holderSubject.IsEmpty());
  // The status texts are fetched after the table was built, because building it links the role
  // certificates to their holder. Texts taken earlier would describe certificates without that
  // link.
  const std::string roleText = StatusText(role, 113);
  ASSERT_FALSE(roleText.empty());
  auto roleDetail = [&](DWORD i) {
    CqemCertificate& c = *r->GetCertifiedRoles().GetAt(i);
    return StatusText(c, 114) + "\r\n" + StatusText(c, 101);
  };
  CqemTime signedAt;
  ASSERT_EQ(r->GetSigningTime(signedAt), QEM_S_OK);
  CqemString oid, method;
  // The expected name is looked up by the identifier and not written out. The row adds " (32bit)"
  // to it, as the signature value has four bytes, 4 * 8 = 32.
  ASSERT_EQ(CqemOidFromText(Bytes("1.2.840.113549.1.1.5"), oid, kQemOidElement), QEM_S_OK);
  ASSERT_EQ(CqemOidName(oid, 5, method), QEM_S_OK);
  const CqemTimeStampToken& parsed = r->timeStampsA.GetAt(0)->token;
  CqemString summary;
  (void)parsed.GetSummaryText(summary);
  const std::string producedAt = Shown(r->ocspResponses.GetAt(0)->GetProducedAt());

  // The order is part of the check, and later steps count on it: row 0 is the signer, rows 1 to 17
  // are the signed part, 18 to 21 the unsigned part and 22 the closing row. Stamps and responses
  // that do not parse show their bytes in hex, as 6A756E6B for "junk". The detail of row 9 is
  // compared with itself here and checked in full further down.
  const std::vector<RowView> expected = {
      {"T303", StatusText(signer, 102), StatusText(signer, 101), 4, ""},
      {"T5162", Shown(signedAt), Shown(signedAt), 0x80000100, ""},
      {"T5460", "Prüfer", "", 0x80000000, ""},
      {"T406", roleText, roleDetail(0), 0x80000003, Index(0)},
      {"T406", "T5456; T5458", roleDetail(1), 0xC0030003, Index(1)},  // no holder, invalid
      {"T406", roleText + "; T5458", roleDetail(2), 0xC0010003, Index(2)},
      {"T5461", "Berlin", "T5462: Berlin\r\nT5464: DE\r\n", 0x80000000, ""},
      {"T5480", "CN=CA, 4660",
       "T410:\r\n   CN=CA\r\nT411:\r\n   4660\r\nT846:\r\n   " + std::string(kSha256Uri) +
           "\r\nT5127:\r\n   01 02 \r\n",
       0x80000000, ""},
      {"T5480", "AB CD ", "T5127:\r\n   AB CD \r\n", 0x80000000, ""},
      {"T5466", policy.substr(0, 64) + "...", rows.size() > 9 ? rows[9].detail : "", 0x80000200,
       Address(&r->properties.policyText)},
      {"T5467", "T5468", "text/xml", 0x80000200, Index(0)},
      {"T4105", ToStd(method) + " (32bit)", "01 02 03 04 ", 0x80000000, ""},
      {"T5445", "T5446", "T5446", 0x80000000, ""},
      {"T5488", "L1", "T5489=L1\r\nT5490=L2", 0x80000000, ""},
      {"T5472", "T5468", "<SignedInfo/>", 0x80000200, Address(&r->signedInfo)},
      {"T5473", "T5482", "", 0x80000400, Index(0)},  // a verified PDF document
      {"T5473", "T5483", "", 0x80000300, Index(1)},  // not verified, not a kind shown
      {"T5473", "T5468", inner, 0x80000200, Index(2)},
      {"T5474", "T4985", "67617262616765", 0, ""},  // [7] first; "garbage" does not parse
      {"T5157", Shown(parsed.m_tokenInfo.genTime), ToStd(summary), 16, Index(0)},
      {"T5176", producedAt, "T5199 " + producedAt, 48, Index(0)},
      {"T5176", "T4985", "6A756E6B", 0, ""},
      {"T5477", "T5479", "T5479", 0x80000000, ""},
  };
  ASSERT_EQ(rows.size(), expected.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(rows[i].title, expected[i].title);
    EXPECT_EQ(rows[i].value, expected[i].value);
    EXPECT_EQ(rows[i].detail, expected[i].detail);
    EXPECT_EQ(rows[i].flags, expected[i].flags);
    EXPECT_EQ(rows[i].reference, expected[i].reference);
  }

  // The policy text of 5000 bytes: its first 4096, the marker, a line end after each 59.
  const std::string& detail = rows[9].detail;
  // The marker "\r\n...\r\n" has 2 + 3 + 2 = 7 characters. The assertion keeps size() - 7 from
  // wrapping for a short text.
  ASSERT_GT(detail.size(), 7u);
  EXPECT_EQ(detail.substr(0, 61), policy.substr(0, 59) + "\r\n");
  EXPECT_EQ(detail.substr(detail.size() - 7), "\r\n...\r\n");
  std::string joined = detail.substr(0, detail.size() - 7);
  // The search goes on from the place of the erased line end, since the text behind it has moved
  // up. Of the 4096 letters 69 full lines of 59 take 4071, and the last line holds 25.
  for (size_t at = joined.find("\r\n"); at != std::string::npos; at = joined.find("\r\n", at))
    joined.erase(at, 2);
  EXPECT_EQ(joined, policy.substr(0, 4096));

  // A second build gives the same rows, the parts alone the rows between.
  ASSERT_EQ(r->BuildPropertyTable(table), QEM_S_OK);
  // The same table object is used again, so equal rows also prove that a build replaces the old
  // content and does not add to it.
  EXPECT_EQ(Rows(table), rows);
  // The part tables are created with five columns by the caller, whereas BuildPropertyTable gave
  // its default table that number itself.
  CqemStringTable part(5);
  ASSERT_EQ(r->AddPropertyRows(FALSE, part), QEM_S_OK);
  EXPECT_EQ(Rows(part), std::vector<RowView>(rows.begin() + 18, rows.end() - 1));
  CqemStringTable signedPart(5);
  ASSERT_EQ(r->AddPropertyRows(TRUE, signedPart), QEM_S_OK);
  EXPECT_EQ(Rows(signedPart), std::vector<RowView>(rows.begin() + 1, rows.begin() + 18));

  // With the German and the English module's texts every row has its title, and no value or
  // detail that a text fills is left empty.
  const struct {
    const char* file;
    const char* role;
    const char* labels;
  } kLanguages[] = {{"deuSEMk.txt", "Rolle", "Erste Bezeichnung=L1\r\nZweite Bezeichnung=L2"},
                    {"engSEMk.txt", "Claimed role", "First label=L1\r\nSecond label=L2"}};
  for (const auto& language : kLanguages) {
    SCOPED_TRACE(language.file);
    SourceTexts texts(std::string(QEM_LANGUAGE_TEXTS) + "/" + language.file);
    CqemSetLanguageTexts(&texts);
    CqemStringTable shown;
    const DWORD built = r->BuildPropertyTable(shown);
    // The test's own texts go back in before the assertion. A failed assertion leaves the
    // function, and the global would then point to the texts object of this loop pass after its
    // end.
    CqemSetLanguageTexts(&s_texts);
    ASSERT_EQ(built, QEM_S_OK);
    const std::vector<RowView> words = Rows(shown);
    ASSERT_EQ(words.size(), rows.size());
    for (size_t i = 0; i < words.size(); ++i) {
      SCOPED_TRACE(rows[i].title);
      EXPECT_FALSE(words[i].title.empty());
      // The number texts serve as the model of which cells have content. A number that the
      // language source lacks leaves its cell empty where the model has a text, and the comparison
      // fails.
      EXPECT_EQ(words[i].value.empty(), rows[i].value.empty());
      EXPECT_EQ(words[i].detail.empty(), rows[i].detail.empty());
    }
    EXPECT_EQ(words[2].title, language.role);
    EXPECT_EQ(words[13].detail, language.labels);
  }
}

TEST_F(XmlSignaturePropertyTable, ShortFormsWithoutSignerCertificate) {
  // A policy identifier as value; a place of only a postal code; an unknown method; scheme
  // kind 2 and no labels; no SignedInfo leaves its row empty.
  Read r(Required(Seq("")) + Ctx(3, "") + Ctx(4, Seq("")) +
         Ctx(5, Ctx(2, Ctx(0, "short") + Ctx(1, "1.2.3")) + Ctx(3, Ctx(2, "10115"))));
  ASSERT_EQ(r.list.GetCount(), 1u);
  r->signatureMethod = Bytes("urn:no-such-method");
  r->schemeKind = 2;
  CqemStringTable table;
  ASSERT_EQ(r->BuildPropertyTable(table), QEM_S_OK);
  const std::vector<RowView> rows = Rows(table);
  // Without a signer certificate the first row of the full table is absent. What remains is the
  // place, the policy, the method, the scheme, the SignedInfo and the closing row.
  ASSERT_EQ(rows.size(), 6u);
  EXPECT_EQ(rows[0], (RowView{"T5461", "10115", "T5465: 10115\r\n", 0x80000000, ""}));
  // If an identifier is given, it is the value and the policy text moves to the detail. The full
  // signature above has no identifier and shows the shortened text as its value.
  EXPECT_EQ(rows[1].value, "1.2.3");
  EXPECT_EQ(rows[1].detail, "short");
  EXPECT_EQ(rows[2], (RowView{"T4105", "T4985", "01 02 03 04 ", 0x80000000, ""}));
  EXPECT_EQ(rows[3].value, "T5448");
  EXPECT_EQ(rows[4].title, "T5472");
  EXPECT_EQ(rows[4].detail, "");
  EXPECT_EQ(rows[5].title, "T5477");
}

// ---- validity texts (the German texts: no language module)

const char kValidLine[] = "Das Zertifikat war für den Zeitpunkt %1 gültig.";
const char kIssuedBeforeLine[] = "Die Sperrlisten wurden vor dem Zeitpunkt %1 herausgegeben.";

// The text must contain "%1": without it find gives npos, and replace throws std::out_of_range.
std::string With(std::string text, const CqemTime& time) {
  return text.replace(text.find("%1"), 2, Shown(time));
}
// The time is passed by value, so the caller's object keeps its date; negative days go back.
CqemTime Shifted(CqemTime time, LONG days) {
  EXPECT_EQ(time.AddDays(days), QEM_S_OK);
  return time;
}

TEST(XmlSignatureValidityText, OneLinePerStampOfTheSecondListFirst) {
  const std::string token = Pki(qem::testing::kTsToken);
  const std::string head =
      Required(Pki(qem::testing::kSignerCertDer)) + Ctx(3, "") + Ctx(4, Seq("")) + Ctx(5, "");
  // [6]: a stamp and an element without token (no line); [7]: one stamp.
  Read r(head + Ctx(6, Seq(Seq(Ctx(0, token)) + Seq(""))) + Ctx(7, Seq(Seq(Ctx(0, token)))));
  ASSERT_EQ(r.list.GetCount(), 1u);
  CqemCertList candidates, anchors;
  // Both builders answer 0 without a signer certificate and leave their texts empty. The first one
  // does not count this as its one build, for the same call succeeds later.
  EXPECT_EQ(r->BuildTimeStampValidityText(&candidates, &anchors), 0u);  // no signer certificate
  EXPECT_EQ(r->BuildNowValidityText(&candidates, &anchors), 0u);
  EXPECT_TRUE(r->timeStampValidityText.IsEmpty());
  EXPECT_TRUE(r->nowValidityText.IsEmpty());

  r->signerIndex = 0;
  // The [6] stamp two days earlier; the revocation list issued a day before the [7] stamp.
  const CqemTime at = r->timeStampsB.GetAt(0)->token.m_tokenInfo.genTime;
  // The three times are now in the order [6] stamp, revocation list, [7] stamp, with a day between
  // them. Seen from the [7] stamp the list is older, seen from the [6] stamp it is newer, so the
  // two lines must differ.
  r->timeStampsA.GetAt(0)->token.m_tokenInfo.genTime = Shifted(at, -2);
  CqemCertificate& signer = *r->GetSignerCertificate();
  signer.m_crlThisUpdate = Shifted(at, -1);
  // Both stamps taken as verified with every check passed.
  for (CqemXmlTimeStampList* list : {&r->timeStampsA, &r->timeStampsB})
    list->GetAt(0)->token.m_dwStatusBits = CqemTimeStampToken::kVerified;
  ASSERT_EQ(r->BuildTimeStampValidityText(&candidates, &anchors), QEM_S_OK);
  // The line for the [7] stamp comes first although [6] precedes it in the signature. The [6]
  // element without a token adds neither a line nor an empty one.
  const std::string lines =
      With(kIssuedBeforeLine, at) + "\r\n" + With(kValidLine, Shifted(at, -2));
  EXPECT_EQ(ToStd(r->timeStampValidityText), lines);
  // Without the list's date a fresh build would have to judge both stamps anew. The unchanged text
  // shows that the first result was kept.
  signer.m_crlThisUpdate = CqemTime();
  ASSERT_EQ(r->BuildTimeStampValidityText(&candidates, &anchors), QEM_S_OK);
  EXPECT_EQ(ToStd(r->timeStampValidityText), lines);  // built once

  // Now: one line, replaced on each call.
  signer.m_crlThisUpdate = Shifted(CqemTime::GetCurrentLocalTime(), -1);
  ASSERT_EQ(r->BuildNowValidityText(&candidates, &anchors), QEM_S_OK);
  // Only the start of the sentence is compared, since the time in it is the moment of the call.
  EXPECT_EQ(ToStd(r->nowValidityText).find("Das Zertifikat war für den Zeitpunkt "), 0u);
  signer.m_crlThisUpdate = CqemTime();
  ASSERT_EQ(r->BuildNowValidityText(&candidates, &anchors), QEM_S_OK);
  EXPECT_EQ(ToStd(r->nowValidityText).find("Für den Zeitpunkt "), 0u);
  // Two calls have been made by now; a line break would mean that the second text was added to the
  // first.
  EXPECT_EQ(ToStd(r->nowValidityText).find("\r\n"), std::string::npos);

  // Verified here against what its [1] says it stamps (other octets than the token's): the
  // stamp proves nothing, and its line says so without its time.
  Read other(head + Ctx(6, Seq(Seq(Ctx(0, token) + Ctx(1, "<SignatureValue>AAAA</SignatureValue>")))));
  ASSERT_EQ(other.list.GetCount(), 1u);
  other->signerIndex = 0;
  // The list is dated a day after the stamp, the order that gave the plain valid line for the [6]
  // stamp above. The other sentence below is therefore due to the mismatch and not to the dates.
  other->GetSignerCertificate()->m_crlThisUpdate = Shifted(at, 1);
  ASSERT_EQ(other->BuildTimeStampValidityText(&candidates, &anchors), QEM_S_OK);
  const CqemTimeStampToken* stamp = other->FirstTimeStamp();
  ASSERT_NE(stamp, nullptr);
  EXPECT_TRUE(stamp->m_dwStatusBits & CqemTimeStampToken::kImprintMismatch) << stamp->m_dwStatusBits;
  EXPECT_EQ(ToStd(other->timeStampValidityText),
            "Der Zeitstempel gehört nicht zu dieser Signatur; seine Zeit ist nicht belegt.");

  Read none(head + Ctx(6, "") + Ctx(7, ""));
  ASSERT_EQ(none.list.GetCount(), 1u);
  none->signerIndex = 0;
  // Stamp lists that are there but empty are a success with an empty text, in contrast to the 0
  // returned when the signer is unknown.
  EXPECT_EQ(none->BuildTimeStampValidityText(&candidates, &anchors), QEM_S_OK);
  EXPECT_TRUE(none->timeStampValidityText.IsEmpty());
}

}  // namespace
