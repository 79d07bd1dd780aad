// The OCSP judgement against answers of `openssl ocsp` (on loopback and as files) and hand-built
// responses signed with the test PKI's keys.
#include "core/ocsp/ocsp_finding.h"
#include "core/ocsp/ocsp_response.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "core/base/string_array.h"
#include "core/base/string_table.h"
#include "core/cert/certificate.h"
#include "core/der/time_value.h"
#include "core/ocsp/tests/ocsp_fixtures.h"
#include "core/ident/data_files.h"
#include "core/validation/ocsp_response_check.h"
#include "core/validation/chain_validation.h"
#include "testing/bytes.h"
#include "testing/loopback_server.h"
#include "testing/pki/test_pki.h"
#include "testing/command.h"

namespace {

using namespace qem::ocsp::test;
using qem::testing::Bytes;
using qem::testing::Hex;
using qem::testing::PkiFile;
using qem::testing::Tlv;
using qem::testing::ToStd;

constexpr DWORD kGood = 0u << 24;
constexpr DWORD kRevoked = 1u << 24;
constexpr DWORD kUnknown = 2u << 24;
// Finding bits (not the evaluation mark, the expiry note or the status).
constexpr DWORD kFindings = 0x00FF7FFEu;

std::string Pem(std::string_view name) { return PkiFile(name); }

// The outcome of one check: the certificate's OCSP word and the report.
struct Outcome {
  DWORD flags = 0;
  std::string report;
  std::unique_ptr<CqemCertificate> certificate;
  DWORD responderFlags = 0;
  BYTE trustBase = 0;
  DWORD parsed = 0;
};

// The answer checked for the certificate under the PKI's issuer, or under issuerPem taken as a
// trusted root (trust level 2) when one is given.
Outcome CheckAnswer(const std::string& answer, const std::string& certificatePem, Pki& pki,
                    CqemOcspResponse* kept = nullptr, const std::string& issuerPem = {}) {
  CqemOcspResponse local;
  CqemOcspResponse& response = kept ? *kept : local;
  EXPECT_EQ(response.SetImage(Bytes(answer)), QEM_S_OK);
  Outcome outcome;
  outcome.parsed = response.Parse();
  outcome.certificate = LoadCertificate(certificatePem);
  std::unique_ptr<CqemCertificate> root;
  if (!issuerPem.empty()) {
    root = LoadCertificate(issuerPem);
    root->m_bTrustLevel = 2;
  }
  CqemString report;
  qem::validation::CheckOcspResponse(response, report, outcome.certificate.get(),
                                     root ? root.get() : pki.issuer.get(), &pki.candidates,
                                     &pki.anchors, nullptr, 0);
  outcome.flags = outcome.certificate->m_dwOcspFlags;
  outcome.report = ToStd(report);
  outcome.responderFlags = outcome.certificate->m_dwOcspResponderFlags;
  outcome.trustBase = outcome.certificate->m_bOcspTrustBase;
  return outcome;
}

std::string Fetch(const qem::testing::LoopbackServer& server, const std::string& request,
                  const std::string& name) {
  const std::string out = TmpPath(name + "_resp.der");
  const auto result =
      qem::testing::RunCommand({"openssl", "ocsp", "-url", server.url(), "-timeout", "10", "-reqin",
                                request, "-respout", out, "-noverify"});
  EXPECT_EQ(result.exitCode, 0) << result.output << server.error_output();
  return ReadWholeFile(out);
}

// Good, revoked and unknown from a responder on loopback, once delegated (ocsp.pem with
// id-kp-OCSPSigning) and once signed by the CA itself.
TEST(OcspCheck, LoopbackResponderAnswersMapToTheStatusBits) {
  const std::string unlisted = UnlistedCertificate();
  struct Subject {
    std::string pem;
    DWORD status;
  };
  const Subject subjects[] = {{Pem(qem::testing::kSignerCert), kGood},
                              {Pem(qem::testing::kRevokedSignerCert), kRevoked},
                              {unlisted, kUnknown}};
  struct Responder {
    const char* name;
    std::vector<std::string> signerArgs;
  };
  const Responder responders[] = {
      {"delegated", {}},
      {"by the CA",
       {"-rsigner", Pem(qem::testing::kIntermediateCert), "-rkey",
        Pem(qem::testing::kIntermediateKey)}},
  };
  Pki pki;
  for (const Responder& r : responders) {
    SCOPED_TRACE(r.name);
    std::vector<std::string> args = {"openssl", "ocsp",
                                     "-port",   "{port}",
                                     "-index",  Pem(qem::testing::kIntermediateIndex),
                                     "-CA",     Pem(qem::testing::kIntermediateCert),
                                     "-nmin",   "10"};
    if (r.signerArgs.empty()) {
      args.insert(args.end(),
                  {"-rsigner", Pem(qem::testing::kOcspCert), "-rkey", Pem(qem::testing::kOcspKey)});
    } else {
      args.insert(args.end(), r.signerArgs.begin(), r.signerArgs.end());
    }
    qem::testing::LoopbackServer server(args);
    int n = 0;
    for (const Subject& s : subjects) {
      SCOPED_TRACE(s.pem);
      const std::string name = std::string(r.name[0] == 'd' ? "d" : "c") + std::to_string(++n);
      const std::string answer = Fetch(server, MakeRequest(s.pem, name), name);
      const Outcome outcome = CheckAnswer(answer, s.pem, pki);
      EXPECT_EQ(outcome.flags & 0x0F000000u, s.status);
      EXPECT_EQ(outcome.flags & 0x1u, 1u);
      EXPECT_EQ(outcome.flags & kFindings, 0u) << std::hex << outcome.flags << "\n"
                                               << outcome.report;
      EXPECT_EQ(outcome.trustBase, 2);
      EXPECT_NE(outcome.report.find("Vertrauensbasis: "), std::string::npos) << outcome.report;
      EXPECT_EQ(outcome.report.find("nicht oder nur bedingt"), std::string::npos) << outcome.report;
      if (s.status == kRevoked) {
        EXPECT_EQ(outcome.certificate->m_revocationTime.GetKind(), 0);
      }
      EXPECT_EQ(outcome.certificate->m_ocspTime.GetKind(), 0);
      EXPECT_EQ(ToStd(outcome.certificate->m_ocspResponse), answer);
    }
  }
}

// Where the responder is found: carried and named by key hash, the issuer when nothing is
// carried, a candidate when the carried certificate is missing.
TEST(OcspCheck, ResponderFoundByKeyIssuerAndCandidates) {
  Pki pki;
  const std::string request = Pem(qem::testing::kOcspRequestGood);
  struct Case {
    const char* name;
    std::string answer;
    bool withResponderCandidate;
  };
  const Case cases[] = {
      {"by key hash",
       OpensslAnswer(request, Pem(qem::testing::kOcspCert), Pem(qem::testing::kOcspKey),
                     {"-resp_key_id"}),
       false},
      {"CA, nothing carried",
       OpensslAnswer(request, Pem(qem::testing::kIntermediateCert),
                     Pem(qem::testing::kIntermediateKey), {"-resp_no_certs"}),
       false},
      {"delegated, nothing carried",
       OpensslAnswer(request, Pem(qem::testing::kOcspCert), Pem(qem::testing::kOcspKey),
                     {"-resp_no_certs"}),
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Pki local;
    if (c.withResponderCandidate)
      (void)local.candidates.AddUnique(LoadCertificate(Pem(qem::testing::kOcspCert)));
    const Outcome outcome = CheckAnswer(c.answer, Pem(qem::testing::kSignerCert), local);
    EXPECT_EQ(outcome.flags & kFindings, 0u) << std::hex << outcome.flags << "\n" << outcome.report;
    EXPECT_EQ(outcome.flags & 0x0F000000u, kGood);
  }
  // Without the candidate the delegated responder cannot be found.
  const Outcome missing = CheckAnswer(cases[2].answer, Pem(qem::testing::kSignerCert), pki);
  EXPECT_EQ(missing.flags & 0x1000u, 0x1000u);
  EXPECT_EQ(missing.flags & 0x40000u, 0x40000u);
  EXPECT_NE(missing.report.find("Die Zertifikat des Antwortenden konnte nicht gefunden werden."),
            std::string::npos);
}

TEST(OcspCheck, AnswerForAnotherCertificateSaysNothingAboutThisOne) {
  Pki pki;
  const Outcome outcome = CheckAnswer(ReadWholeFile(Pem(qem::testing::kOcspResponseGood)),
                                      Pem(qem::testing::kRevokedSignerCert), pki);
  EXPECT_EQ(outcome.flags & 0x800u, 0x800u);
  EXPECT_EQ(outcome.flags & 0x0F000000u, kUnknown);
  EXPECT_EQ(outcome.flags & 0x40000u, 0x40000u);
  EXPECT_NE(outcome.report.find("Die Antwort gilt nicht für das angefragte Zertifikat !!\r\n"),
            std::string::npos);
}

// A response listing two certificates is judged by the SingleResponse of the one checked.
TEST(OcspCheck, TheMatchingSingleResponseIsJudged) {
  Pki pki;
  Built built;
  built.signerPem = Pem(qem::testing::kOcspCert);
  built.signerKey = Pem(qem::testing::kOcspKey);
  built.singles = {
      {Pem(qem::testing::kSignerCert)},
      {Pem(qem::testing::kRevokedSignerCert), Tlv(0xA1, Tlv(0x18, GeneralizedTime(-86400)))}};
  const std::string answer = WrapResponse(BuildBasic(built));
  const Outcome erika = CheckAnswer(answer, Pem(qem::testing::kSignerCert), pki);
  EXPECT_EQ(erika.flags & (kFindings | 0x0F000000u), kGood)
      << std::hex << erika.flags << erika.report;
  // One response object, checked for the second certificate and then the first again.
  CqemOcspResponse response;
  const Outcome max = CheckAnswer(answer, Pem(qem::testing::kRevokedSignerCert), pki, &response);
  EXPECT_EQ(max.flags & (kFindings | 0x0F000000u), kRevoked) << std::hex << max.flags << max.report;
  EXPECT_EQ(max.certificate->m_revocationTime.GetKind(), 0);
  auto again = LoadCertificate(Pem(qem::testing::kSignerCert));
  CqemString report;
  qem::validation::CheckOcspResponse(response, report, again.get(), pki.issuer.get(),
                                     &pki.candidates, &pki.anchors, nullptr, 0);
  EXPECT_EQ(again->m_dwOcspFlags & (kFindings | 0x0F000000u), kGood)
      << std::hex << again->m_dwOcspFlags;
}

// Hand-built answers, each with one fault, signed by the key of the responder they name.
TEST(OcspCheck, FaultsOfHandBuiltAnswers) {
  const auto [strangerPem, strangerKey] = StrangerResponder();
  struct Case {
    const char* name;
    Single single;
    std::string signerPem;
    std::string signerKey;
    DWORD expected;  // bits that must be set
    const char* line;
  };
  const std::string erika = Pem(qem::testing::kSignerCert);
  const std::string ocspPem = Pem(qem::testing::kOcspCert);
  const std::string ocspKey = Pem(qem::testing::kOcspKey);
  const Case cases[] = {
      {"thisUpdate an hour ahead",
       {erika, std::string("\x80\x00", 2), 3600},
       ocspPem,
       ocspKey,
       0x100,
       "Die Antwort hat eine unglaubwürdige Zeitangabe der letzten Überprüfung (in der "
       "Zukunft):\r\n\t"},
      {"past nextUpdate",
       {erika, std::string("\x80\x00", 2), -7200, true, -3600},
       ocspPem,
       ocspKey,
       0x400,
       "die Zeitangabe der nächsten Überprüfung ist überschritten"},
      {"self-signed stranger",
       {erika},
       strangerPem,
       strangerKey,
       0x2000 | 0x4000,
       "Das Zertifikat des Antwortenden berechtigt nicht zur OCSP-Signatur."},
      // Issued by the CA, but without id-kp-OCSPSigning: not a responder (RFC 6960 4.2.2.2),
      // even for a certificate that is not qualified.
      {"CA's subscriber as responder",
       {Pem(qem::testing::kRevokedSignerCert)},
       erika,
       Pem(qem::testing::kSignerKey),
       0x4000,
       "Das Zertifikat des Antwortenden berechtigt nicht zur OCSP-Signatur."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Pki pki;
    Built built;
    built.signerPem = c.signerPem;
    built.signerKey = c.signerKey;
    built.singles = {c.single};
    const Outcome outcome =
        CheckAnswer(WrapResponse(BuildBasic(built)), c.single.certificatePem, pki);
    EXPECT_EQ(outcome.flags & c.expected, c.expected) << std::hex << outcome.flags << "\n"
                                                      << outcome.report;
    EXPECT_EQ(outcome.flags & 0x40000u, 0x40000u);
    EXPECT_NE(outcome.report.find(c.line), std::string::npos) << outcome.report;
    EXPECT_NE(
        outcome.report.find("Die Antwort ist wegen der aufgeführten Gründe nicht oder nur bedingt "
                            "vertrauenswürdig.\r\n"),
        std::string::npos);
  }
}

// A critical extension the check does not know (a critical nonce) is a finding.
TEST(OcspCheck, UnknownCriticalExtension) {
  Pki pki;
  Built built;
  built.signerPem = Pem(qem::testing::kOcspCert);
  built.signerKey = Pem(qem::testing::kOcspKey);
  built.singles = {{Pem(qem::testing::kSignerCert)}};
  built.responseExtensions = Tlv(0x30, Tlv(0x30, Hex("06092b0601050507300102") + Hex("0101ff") +
                                                     Tlv(0x04, Tlv(0x04, "nonce-1234"))));
  const Outcome outcome =
      CheckAnswer(WrapResponse(BuildBasic(built)), Pem(qem::testing::kSignerCert), pki);
  EXPECT_EQ(outcome.flags & (kFindings | 0x0F000000u), 0x8u | 0x40000u)
      << std::hex << outcome.flags;
  EXPECT_NE(outcome.report.find("Unbekannte kritische Extension Fehler\r\n"), std::string::npos);
}

// An expired certificate issued by ca1 (openssl ca takes explicit dates), answered "good".
std::string ExpiredCertificate() {
  const std::string pem = TmpPath("expired.pem");
  if (std::ifstream(pem)) return pem;
  const std::string key = TmpPath("expired.key"), csr = TmpPath("expired.csr"),
                    config = TmpPath("expired.cnf");
  WriteWholeFile(TmpPath("expired_index.txt"), "");
  WriteWholeFile(TmpPath("expired_serial"), "5001\n");
  WriteWholeFile(config, "[ca]\ndefault_ca = x\n[x]\ndatabase = " + TmpPath("expired_index.txt") +
                             "\nnew_certs_dir = " + TmpPath("") +
                             "\nserial = " + TmpPath("expired_serial") +
                             "\ndefault_md = sha256\npolicy = any\nunique_subject = "
                             "no\n[any]\ncommonName = supplied\n");
  Openssl({"req", "-new", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-subj",
           "/CN=Expired Subscriber", "-out", csr});
  Openssl({"ca", "-batch", "-notext", "-config", config, "-cert",
           PkiFile(qem::testing::kIntermediateCert), "-keyfile",
           PkiFile(qem::testing::kIntermediateKey), "-startdate", "20200101000000Z", "-enddate",
           "20210101000000Z", "-in", csr, "-out", pem});
  return pem;
}

// The expiry note, and what an archive cutoff says about an answer for an expired certificate.
TEST(OcspCheck, AnswerForAnExpiredCertificate) {
  const std::string expired = ExpiredCertificate();
  const auto cutoff = [](const char* time) {
    return Tlv(0x30, Tlv(0x30, Hex("06092b0601050507300106") + Tlv(0x04, Tlv(0x18, time))));
  };
  const struct Case {
    const char* name;
    std::string extensions;
    DWORD expected;    // the bits of step 15 that must be set
    DWORD absent;      // and those that must not
    const char* line;  // a line that must be in the report
  } cases[] = {
      {"no cutoff", "", 0x8000u | 0x20000u, 0x10000u,
       "Es fehlt ein expliziter Hinweis auf die Gültigkeit der Antwort trotz abgelaufenen "
       "Zertifikat."},
      {"cutoff after notAfter", cutoff("20220101000000Z"), 0x8000u | 0x10000u, 0x20000u,
       "Die Gültigkeit der Antwort wird nicht mehr garantiert."},
      // The expiry alone is a note: no summary finding (0x40000).
      {"cutoff before notAfter", cutoff("20200601000000Z"), 0x8000u, 0x10000u | 0x20000u | 0x40000u,
       "Das geprüfte Zertifikat ist abgelaufen seit:\r\n\t"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Pki pki;
    Built built;
    built.signerPem = Pem(qem::testing::kOcspCert);
    built.signerKey = Pem(qem::testing::kOcspKey);
    built.singles = {{expired}};
    built.responseExtensions = c.extensions;
    const Outcome outcome = CheckAnswer(WrapResponse(BuildBasic(built)), expired, pki);
    EXPECT_EQ(outcome.flags & c.expected, c.expected) << std::hex << outcome.flags << "\n"
                                                      << outcome.report;
    EXPECT_EQ(outcome.flags & c.absent, 0u) << std::hex << outcome.flags << "\n" << outcome.report;
    EXPECT_NE(outcome.report.find(c.line), std::string::npos) << outcome.report;
  }
}

// A carried certificate that does not decode is reported; the responder is still found.
TEST(OcspCheck, UnreadableCarriedCertificate) {
  Pki pki;
  Built built;
  built.signerPem = Pem(qem::testing::kOcspCert);
  built.signerKey = Pem(qem::testing::kOcspKey);
  built.singles = {{Pem(qem::testing::kSignerCert)}};
  built.extraCertificate = Hex("3003020105");
  CqemOcspResponse response;
  const Outcome outcome =
      CheckAnswer(WrapResponse(BuildBasic(built)), Pem(qem::testing::kSignerCert), pki, &response);
  EXPECT_EQ(response.m_certs.GetCount(), 2u);
  EXPECT_EQ(outcome.flags & (kFindings | 0x0F000000u), 0x10u | 0x40000u)
      << std::hex << outcome.flags;
  EXPECT_NE(outcome.report.find("Interner Fehler beim Lesen eines Zertifikates.\r\n"),
            std::string::npos);
  EXPECT_NE(outcome.report.find("Vertrauensbasis"), std::string::npos);
}

// The ISIS-MTT positive statement: the hash of the certificate itself, right or wrong.
TEST(OcspCheck, PositiveStatementByCertificateHash) {
  const std::string erika = Pem(qem::testing::kSignerCert);
  const std::string digestFile = TmpPath("erika.sha256");
  Openssl({"dgst", "-sha256", "-binary", "-out", digestFile, Pem(qem::testing::kSignerCertDer)});
  const std::string digest = ReadWholeFile(digestFile);
  std::string wrong = digest;
  wrong[0] = static_cast<char>(wrong[0] ^ 1);
  const std::string sha256 = Tlv(0x30, Hex("0609608648016503040201 0500"));
  const auto certHash = [&](const std::string& hash) {
    return Tlv(0x30,
               Tlv(0x30, Hex("06052b2408030d") + Tlv(0x04, Tlv(0x30, sha256 + Tlv(0x04, hash)))));
  };
  struct Case {
    const char* name;
    std::string hash;
    DWORD findings;
  };
  const Case cases[] = {{"right", digest, 0}, {"wrong", wrong, 0x20u | 0x40000u}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Pki pki;
    Built built;
    built.signerPem = Pem(qem::testing::kOcspCert);
    built.signerKey = Pem(qem::testing::kOcspKey);
    Single single{erika};
    single.singleExtensions = certHash(c.hash);
    built.singles = {single};
    CqemOcspResponse response;
    const Outcome outcome = CheckAnswer(WrapResponse(BuildBasic(built)), erika, pki, &response);
    EXPECT_EQ(outcome.flags & kFindings, c.findings) << std::hex << outcome.flags << "\n"
                                                     << outcome.report;
    EXPECT_EQ(response.m_lCertHashAlg, c.findings ? 0 : 1216);
    if (c.findings) {
      EXPECT_NE(outcome.report.find("Die positive Kenntnisaussage ist fehlerhaft.\r\n"),
                std::string::npos);
    }
  }
}

// A responder issued by the trusted root that issued the certificate needs no chain walk, but
// it must have been valid when it answered.
TEST(OcspCheck, RootIssuedResponderIsValidAtProducedAt) {
  const auto [responderPem, responderKey] = RootIssuedResponder();
  const std::string root = Pem(qem::testing::kRootRsaCert);
  const std::string checked = Pem(qem::testing::kIntermediateCert);
  struct Case {
    const char* name;
    long long producedAt;
    DWORD findings;
  };
  const Case cases[] = {{"while valid", 0, 0},
                        {"before it was issued", -2 * 86400, 0x2000u | 0x40000u}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Pki pki;
    Built built;
    built.signerPem = responderPem;
    built.signerKey = responderKey;
    built.producedAt = c.producedAt;
    Single single{checked};
    single.issuerPem = root;
    built.singles = {single};
    const Outcome outcome =
        CheckAnswer(WrapResponse(BuildBasic(built)), checked, pki, nullptr, root);
    ASSERT_EQ(outcome.parsed, QEM_S_OK);
    EXPECT_EQ(outcome.flags & kFindings, c.findings) << std::hex << outcome.flags << "\n"
                                                     << outcome.report;
    if (!c.findings) {
      EXPECT_EQ(outcome.responderFlags, 1u);
    }
  }
}

// A CRL-signing certificate of the root without id-kp-OCSPSigning answers for the root's CA
// only when the CA list marks the root "XOCSP" with bit 0.
TEST(OcspCheck, CrlSignerAcceptedOnlyUnderAnXOcspMark) {
  const auto [signerPem, signerKey] = RootCrlSigner();
  const std::string root = Pem(qem::testing::kRootRsaCert);
  const std::string checked = Pem(qem::testing::kIntermediateCert);
  std::string digest =
      Openssl({"dgst", "-sha512", "-r", Pem(qem::testing::kRootRsaCertDer)}).substr(0, 128);
  for (char& ch : digest) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  Pki pki;
  const std::string folder = DataFolder();
  Built built;
  built.signerPem = signerPem;
  built.signerKey = signerKey;
  built.producedAt = 0;
  Single single{checked};
  single.issuerPem = root;
  built.singles = {single};
  const std::string answer = WrapResponse(BuildBasic(built));
  struct Case {
    const char* mark;
    DWORD findings;
  };
  const Case cases[] = {{"1", 0}, {"3", 0}, {"2", 0x4000u | 0x40000u}, {"", 0x4000u | 0x40000u}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("XOCSP=") + c.mark);
    std::string ini;
    for (const char* section : {"C = DE,O = Quillbox Test,CN = Quillbox Test Root RSA",
                                "C=DE,O=Quillbox Test,CN=Quillbox Test Root RSA"})
      ini += std::string("[") + section + "]\r\nDigestSHA512=" + digest + "\r\nXOCSP=" + c.mark +
             "\r\n";
    WriteWholeFile(folder + "Data/qemCertCRL.ini", ini);
    const Outcome outcome = CheckAnswer(answer, checked, pki, nullptr, root);
    ASSERT_EQ(outcome.parsed, QEM_S_OK);
    EXPECT_EQ(outcome.flags & kFindings, c.findings) << std::hex << outcome.flags << "\n"
                                                     << outcome.report;
  }
  std::filesystem::remove(folder + "Data/qemCertCRL.ini");
}

#ifndef QEM_CONNECTOR_BUILD
// The responder takes the trust attributes of the root above it; the catalogue's profile for
// that attribute no longer accepts SHA-1 for OCSP, which the CertID uses.
TEST(OcspCheck, CatalogueJudgesTheAlgorithmsPerTrustAttribute) {
  const auto [responderPem, responderKey] = RootIssuedResponder();
  const std::string root = Pem(qem::testing::kRootRsaCert);
  const std::string checked = Pem(qem::testing::kIntermediateCert);
  Pki pki;
  const std::string catalogue = DataFolder() + "Data/qemAlgCat.ini";
  WriteWholeFile(
      catalogue,
      std::string(kBaseCatalogue) +
          "[1.2.3]\n0=1\n1=P2020\n"
          "[P2020]\nDate=2020-01-01\n1.3.14.3.2.26=0x80200000\n1.2.840.113549.1.1.11=0\n");
  Built built;
  built.signerPem = responderPem;
  built.signerKey = responderKey;
  built.producedAt = 0;
  Single single{checked};
  single.issuerPem = root;
  built.singles = {single};
  pki.anchors.GetAt(0)->m_trustAttributes.AddUnique(Bytes(Hex("06022a03")));
  CqemOcspResponse response;
  const Outcome outcome =
      CheckAnswer(WrapResponse(BuildBasic(built)), checked, pki, &response, root);
  WriteWholeFile(catalogue, kBaseCatalogue);
  ASSERT_EQ(outcome.parsed, QEM_S_OK);
  EXPECT_EQ(outcome.flags & kFindings, 0x80000u | 0x40000u) << std::hex << outcome.flags << "\n"
                                                            << outcome.report;
  EXPECT_EQ(ToStd(response.m_catalogueVersion), "3");
  EXPECT_EQ(ToStd(response.m_unsafeSince), "2020-01-01");
  EXPECT_NE(
      outcome.report.find("Der eingesetzte Hashalgorithmus wird nicht als sicher eingestuft.\r\n"),
      std::string::npos);
  EXPECT_EQ(outcome.report.find("Signaturalgorithmus"), std::string::npos);
  EXPECT_NE(outcome.report.find("2020-01-01"), std::string::npos);
}
#endif

// Responder validations nest through the answers about responders; past two levels the
// responder counts as not validated.
TEST(OcspCheck, NestedResponderValidationsEnd) {
  Pki pki;
  const std::string answer = ReadWholeFile(Pem(qem::testing::kOcspResponseGood));
  for (const auto& [rolePath, findings] : {std::pair<ULONGLONG, DWORD>{0, 0},
                                           {0x0240, 0},
                                           {0x4002, 0},
                                           {0x400240, 0x2000u | 0x40000u},
                                           {0x4040, 0x2000u | 0x40000u}}) {
    SCOPED_TRACE(rolePath);
    CqemOcspResponse response;
    ASSERT_EQ(response.SetImage(Bytes(answer)), QEM_S_OK);
    ASSERT_EQ(response.Parse(), QEM_S_OK);
    auto certificate = LoadCertificate(Pem(qem::testing::kSignerCert));
    CqemString report;
    qem::validation::CheckOcspResponse(response, report, certificate.get(), pki.issuer.get(),
                                       &pki.candidates, &pki.anchors, nullptr, rolePath);
    EXPECT_EQ(certificate->m_dwOcspFlags & kFindings, findings)
        << std::hex << certificate->m_dwOcspFlags;
  }
}

// An error response carries no answer: only the internal-error line, the certificate untouched.
TEST(OcspCheck, ErrorResponsesAreNoAnswer) {
  Pki pki;
  for (const std::string& image : {Hex("30030a0103"), Hex("30030a0102"), Hex("30030a0100")}) {
    CqemOcspResponse response;
    ASSERT_EQ(response.SetImage(Bytes(image)), QEM_S_OK);
    (void)response.Parse();
    auto certificate = LoadCertificate(Pem(qem::testing::kSignerCert));
    CqemString report;
    qem::validation::CheckOcspResponse(response, report, certificate.get(), pki.issuer.get(),
                                       &pki.candidates, &pki.anchors, nullptr, 0);
    EXPECT_EQ(ToStd(report), "\r\nOCSPResponse Interner Fehler\r\n");
    EXPECT_EQ(certificate->m_dwOcspFlags, 0u);
    EXPECT_TRUE(certificate->m_ocspResponse.IsEmpty());
  }
}

// The second check of the same pair repeats the report; the finding paragraph and status
// sentence read what the check stored.
TEST(OcspCheck, CacheFindingAndStatusTexts) {
  Pki pki;
  CqemOcspResponse response;
  const Outcome first = CheckAnswer(ReadWholeFile(Pem(qem::testing::kOcspResponseRevoked)),
                                    Pem(qem::testing::kRevokedSignerCert), pki, &response);
  CqemString again;
  // Another certificate object: judged anew.
  auto other = LoadCertificate(Pem(qem::testing::kRevokedSignerCert));
  qem::validation::CheckOcspResponse(response, again, other.get(), pki.issuer.get(),
                                     &pki.candidates, &pki.anchors, nullptr, 0);
  EXPECT_EQ(ToStd(again), first.report);
  EXPECT_EQ(other->m_dwOcspFlags, first.flags);
  CqemString cached;
  const DWORD before = other->m_dwOcspFlags;
  other->m_dwOcspFlags = 0;
  qem::validation::CheckOcspResponse(response, cached, other.get(), pki.issuer.get(),
                                     &pki.candidates, &pki.anchors, nullptr, 0);
  EXPECT_EQ(ToStd(cached), first.report);
  EXPECT_EQ(other->m_dwOcspFlags, 0u);  // the cache touches nothing
  other->m_dwOcspFlags = before;

  CqemString status;
  ASSERT_EQ(response.FormatStatus(status, 0), QEM_S_OK);
  EXPECT_EQ(ToStd(status).rfind("Das Zertifikat ist gesperrt seit ", 0), 0u) << ToStd(status);
  EXPECT_NE(ToStd(status).find("\r\nZeitpunkt der Antwort: "), std::string::npos);

  CqemString paragraph;
  ASSERT_EQ(CqemAppendOcspFinding(*other, paragraph, CqemTime()), QEM_S_OK);
  const std::string text = ToStd(paragraph);
  EXPECT_EQ(text.rfind("OCSP-Antwort vom ", 0), 0u) << text;
  EXPECT_NE(text.find("Die OCSP-Antwort lautet:\r\n\tDas Zertifikat ist gesperrt seit "),
            std::string::npos)
      << text;
  EXPECT_EQ(text.find("nicht vollständig"), std::string::npos);
  CqemTime later = CqemTime::GetCurrentLocalTime();
  (void)later.AddDays(1);
  CqemString early;
  ASSERT_EQ(CqemAppendOcspFinding(*other, early, later), QEM_S_OK);
  EXPECT_NE(ToStd(early).find("Die Antwort wurde vor dem Signaturzeitpunkt eingeholt!.\r\n"),
            std::string::npos);

  // Unknown status: no paragraph.
  other->m_dwOcspFlags = 0x1u | kUnknown;
  CqemString none;
  EXPECT_EQ(CqemAppendOcspFinding(*other, none, CqemTime()), 0u);
  EXPECT_TRUE(none.IsEmpty());
}

// The field rows of a checked revoked answer, by title.
TEST(OcspCheck, FieldListingOfARevokedAnswer) {
  Pki pki;
  CqemOcspResponse response;
  (void)CheckAnswer(ReadWholeFile(Pem(qem::testing::kOcspResponseRevoked)),
                    Pem(qem::testing::kRevokedSignerCert), pki, &response);
  CqemStringTable table(5);
  ASSERT_EQ(response.ListFields(table), QEM_S_OK);
  std::map<std::string, std::string> rows;
  for (DWORD i = 0; i < table.GetCount(); ++i) {
    const CqemStringArray* row = table.GetAt(i);
    ASSERT_NE(row, nullptr);
    rows[ToStd(*row->GetAt(0))] = ToStd(*row->GetAt(1));
    EXPECT_EQ(ToStd(*row->GetAt(2)), ToStd(*row->GetAt(1)));
  }
  EXPECT_EQ(rows["Antwortstatus"], "Erfolgreich");
  EXPECT_EQ(rows["Antworttyp"], "BASIC");
  EXPECT_NE(rows["Antwortender"].find("Quillbox Test OCSP Responder"), std::string::npos)
      << rows["Antwortender"];
  EXPECT_EQ(rows["Antwortender"].find("\r\n"), std::string::npos);
  EXPECT_EQ(rows["Zertifikatskennung"], "passt zum Zertifikat");
  EXPECT_EQ(rows["Zertifikatsstatus"], "Das Zertifikat ist gesperrt.");
  EXPECT_EQ(rows["Sperrgrund"], "Schlüssel kompromittiert");
  EXPECT_FALSE(rows["Sperrzeitpunkt"].empty());
  EXPECT_FALSE(rows["Nächste Überprüfung"].empty());
  EXPECT_EQ(rows.count("Version"), 0u);
  EXPECT_EQ(rows["Signaturwert"].size(), 256u * 3);  // a 2048-bit signature, "%02X " per byte
}

// The responder's own status counts at the time it answered: a CA answering about its
// certificate needs an answer about itself produced no earlier than that answer, even when
// both were produced after the time checked. The answers are built in the order that keeps
// their producedAt order whatever the clock does between the builds.
TEST(OcspCheck, AResponderIsEstablishedOnlyByAnAnswerAsNewAsItsOwn) {
  const std::string erikaPem = Pem(qem::testing::kSignerCert);
  const std::string ca1Pem = Pem(qem::testing::kIntermediateCert);
  const std::string rootPem = Pem(qem::testing::kRootRsaCert);
  // ca1's answer about erika, and the root's about ca1; producedAt and thisUpdate alike.
  const auto answer = [](const std::string& certificate, const std::string& issuer,
                         const std::string& key, long long producedFromNow) {
    Built built;
    built.signerPem = issuer;
    built.signerKey = key;
    built.producedAt = producedFromNow;
    Single single{certificate, std::string("\x80\x00", 2), producedFromNow};
    single.issuerPem = issuer;
    built.singles = {single};
    CqemString base64;
    (void)base64.Base64Encode(Bytes(WrapResponse(BuildBasic(built))));
    return ToStd(base64);
  };
  const auto base64Of = [](const std::string& pem) {
    CqemString text;
    (void)text.Base64Encode(LoadCertificate(pem)->m_der);
    return ToStd(text);
  };
  struct Case {
    const char* name;
    bool caAnswerFirst;  // built first: the older one
    DWORD status;        // chain validation of erika at the check time
    DWORD ocspFindings;  // of erika's answer
  };
  const Case cases[] = {
      {"the CA's answer produced after its own", false, 0x00000001u, 0},
      {"the CA's answer produced before its own", true, 0x80000001u, 0x2000u | 0x40000u},
  };
  Pki pki;  // binds the module; its map is replaced here and restored below
  const std::string map = TmpPath("revocation_map.txt");
  const std::string lists = ReadWholeFile(map);
  struct Restore {
    std::string path, text;
    ~Restore() { WriteWholeFile(path, text); }
  } restore{map, lists};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Taken before any answer is built, so both are produced a few seconds after it.
    CqemTime check;
    ASSERT_EQ(check.SetText(GeneralizedTime(-30).c_str()), QEM_S_OK);
    std::string caAnswer, erikaAnswer;
    if (c.caAnswerFirst) {
      caAnswer = answer(ca1Pem, rootPem, Pem(qem::testing::kRootRsaKey), -25);
      erikaAnswer = answer(erikaPem, ca1Pem, Pem(qem::testing::kIntermediateKey), -20);
    } else {
      erikaAnswer = answer(erikaPem, ca1Pem, Pem(qem::testing::kIntermediateKey), -25);
      caAnswer = answer(ca1Pem, rootPem, Pem(qem::testing::kRootRsaKey), -20);
    }
    // No list at all: the answers alone establish the statuses or nothing does.
    WriteWholeFile(map, "ocsp " + base64Of(erikaPem) + " " + erikaAnswer + "\nocsp " +
                            base64Of(ca1Pem) + " " + caAnswer + "\n");
    Pki fresh;  // candidates that keep no result of an earlier case
    auto erika = LoadCertificate(erikaPem);
    EXPECT_EQ(qem::validation::VerifyCertificate(*erika, &check, &fresh.candidates, &fresh.anchors,
                                                 0, nullptr, 0),
              c.status)
        << std::hex << erika->m_dwDetailFlags;
    EXPECT_EQ(erika->m_dwOcspFlags & kFindings, c.ocspFindings) << std::hex << erika->m_dwOcspFlags;
  }
}

}  // namespace
