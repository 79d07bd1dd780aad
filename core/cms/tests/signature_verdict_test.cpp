// The one verdict of CMS signers and XML signatures: status code and summary flag word from the
// check results and the signer certificate's result word, detail flags and trust level.
#include "core/cms/signature_verdict.h"

#include <gtest/gtest.h>

#include "core/cert/certificate.h"

namespace {

using qem::cms::SignatureChecks;
using qem::cms::SignatureStatus;
using qem::cms::SignatureSummaryFlags;

TEST(SignatureVerdict, StatusAndSummaryFlagsFollowTheResultTables) {
  struct Case {
    const char* name;
    LONG digest, signature, digestSuitable, signatureSuitable;
    DWORD resultWord, detailFlags;
    BYTE trustLevel;
    DWORD status, summary;
  } cases[] = {
      {"good", 1, 1, 1, 1, 0, 0x1, 6, 0x21002FFF, 0x15000006},
      {"unsuitable digest algorithm under a valid chain", 1, 1, -1, 1, 0, 0x1, 6, 0xA1002006,
       0x65000006},
      {"unsuitable signature algorithm", 1, 1, 1, -1, 0, 0x1, 6, 0xA1002006, 0x59000006},
      {"digest failed", -1, 1, 1, 1, 0, 0x1, 6, 0xE1002002, 0xF5000006},
      {"digest not judged (no signed attributes)", 0, 1, 1, 1, 0, 0x1, 6, 0xE1002002, 0xC5000006},
      // A result outside the tri-state is no verified digest: bad in the word as in the status.
      {"digest result -2", -2, 1, 1, 1, 0, 0x1, 6, 0xE1002002, 0xF5000006},
      {"signature failed", 1, -1, 1, 1, 0, 0x1, 6, 0xE1002003, 0xDD000006},
      {"signature not judged", 1, 0, 1, 1, 0, 0x1, 6, 0xE1002003, 0xD1000006},
      {"revocation not established", 1, 1, 1, 1, 0x80000000, 0x1, 6, 0xE1002004, 0xD7000006},
      {"revoked, findings 0x10000", 1, 1, 1, 1, 0x80000000, 0x10001, 6, 0xE1002004, 0xD7800006},
      {"no trust anchor", 1, 1, 1, 1, 0x08000000, 0x1, 6, 0xE1002000, 0xD7000006},
      {"0x20000000", 1, 1, 1, 1, 0x20000000, 0x1, 6, 0xA1002005, 0x96000006},
      {"0x20000000, findings 0x40000", 1, 1, 1, 1, 0x20000000, 0x40001, 2, 0xA1002005, 0x96C00002},
      {"reservation", 1, 1, 1, 1, 0x10000000, 0x1, 6, 0x61002FF0, 0x56000006},
      {"reservation, findings 0x80000", 1, 1, 1, 1, 0x10000000, 0x80001, 2, 0x61002FF0, 0x56400002},
      // Marked failed by the summary, so the status must not read as valid either.
      {"trust level 0", 1, 1, 1, 1, 0, 0x1, 0, 0xE1002000, 0xD5000000},
      {"trust level 0, reservation", 1, 1, 1, 1, 0x10000000, 0x80001, 0, 0xE1002000, 0xD6400000},
      {"trust level 0, revoked", 1, 1, 1, 1, 0x80000000, 0x10001, 0, 0xE1002004, 0xD7800000},
      {"findings 0x40000", 1, 1, 1, 1, 0, 0x40001, 6, 0x21002FFF, 0x15C00006},
      {"findings 0x10000", 1, 1, 1, 1, 0, 0x10001, 6, 0x21002FFF, 0x15800006},
      {"findings 0x80", 1, 1, 1, 1, 0, 0x81, 6, 0x21002FFF, 0x15800006},
      {"findings 0x80000", 1, 1, 1, 1, 0, 0x80001, 6, 0x21002FFF, 0x15400006},
      // Without the certificate findings only the verdict, the certificate and T remain.
      {"unchecked certificate, digest failed", -1, 1, 1, 1, 0, 0, 6, 0xE1002002, 0xC1000006},
      {"unchecked certificate, good", 1, 1, 1, 1, 0, 0, 6, 0x21002FFF, 0x01000006},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CqemCertificate signer;
    signer.m_dwResultWord = c.resultWord;
    signer.m_dwDetailFlags = c.detailFlags;
    const SignatureChecks checks{c.digest, c.signature, c.digestSuitable, c.signatureSuitable,
                                 c.trustLevel};
    EXPECT_EQ(SignatureStatus(checks, &signer), c.status);
    EXPECT_EQ(SignatureSummaryFlags(checks, &signer), c.summary);
    // A verdict the tables call failed never passes a "greater than 0" test.
    if ((c.summary >> 30) == 3) {
      EXPECT_LE(static_cast<LONG>(SignatureStatus(checks, &signer)), 0);
      EXPECT_LT(static_cast<LONG>(SignatureSummaryFlags(checks, &signer)), 0);
    }
  }
}

TEST(SignatureVerdict, WithoutSignerCertificateNothingIsValid) {
  const SignatureChecks good{1, 1, 1, 1, 6};
  EXPECT_EQ(SignatureStatus(good, nullptr), 0u);
  EXPECT_EQ(SignatureSummaryFlags(good, nullptr), 0u);
  // The signature's own failures still come first.
  EXPECT_EQ(SignatureStatus({-1, 1, 1, 1, 6}, nullptr), 0xE1002002u);
  EXPECT_EQ(SignatureStatus({1, -1, 1, 1, 6}, nullptr), 0xE1002003u);
}

}  // namespace
