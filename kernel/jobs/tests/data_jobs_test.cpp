// The data jobs with Quillbox.Job1 objects: digests against openssl dgst, CMS signatures over
// data that openssl cms verifies, the digest signature with and without a granted session,
// and the raw key operation of 0x2501 with its refusals.
#include <gtest/gtest.h>

#include "core/base/result_codes.h"
#include "core/config/module_job_ids.h"
#include "kernel/base/data_job_ids.h"
#include "kernel/base/kernel_ids.h"
#include "kernel/cards/card_change_stamp.h"
#include "kernel/frame/kernel_entrance.h"
#include "kernel/jobs/signer.h"
#include "kernel/testing/data_job_fixture.h"
#include "kernel/testing/kernel_test_support.h"
#include "kernel/testing/ui_hook.h"
#include "platform/contract/item_ids.h"
#include "platform/contract/result_codes.h"
#include "platform/contract/signing_ids.h"
#include "testing/pki/test_pki.h"

namespace {

using namespace data_job_test;
namespace dj = qem::data_jobs;
using qem::testing::PkiFile;
using signer_test::FromHex;
using signer_test::Key;

// Drives the data jobs for digests, CMS signatures, digest signatures and the raw key operation,
// and lets openssl judge the results. A test installs a TestDataCard with CqemSetDataJobCard,
// builds a job with NewJob, runs it through RunData with one of the kinds below, and reads the
// output items back with Item or Bytes. The answer of the confirmation dialog is set in
// s_confirmAnswer and its calls are counted in s_confirmed; both are shared by the cases of a
// test, so the loops set them again before a job. The card has to outlive the jobs that use it.
constexpr DWORD kDigestData = 0, kSignData = 1, kSignDigest = 2, kSigG = 3;
// A marker outside the values the tables use, since 0 and -1 are real item values and could not
// stand for an absent item.
constexpr LONG kOmitted = 0x7FFFFFFF;  // the item is not set
// The DER bytes in front of the digest in a DigestInfo. For SHA-1 they are 15 bytes before 20, 35
// in all; for SHA-256 they are 19 before 32, 51 in all.
const std::string kSha1Prefix = FromHex("3021300906052B0E03021A05000414");
const std::string kSha256Prefix = FromHex("3031300D060960864801650304020105000420");
const std::string kContainer = "QemSim Leser 1;Erika;0123456789ABCDEF0123456789ABCDEF01234567";

class DataJobs : public DataJobTest {
 protected:
  std::string Digest(const char* algorithm, const std::string& data) {
    // The input goes through a file so that zero bytes and line ends reach openssl unchanged. The
    // same file is overwritten by the next call, so the result is taken at once.
    Write(File("digest.in"), data);
    return Openssl({"dgst", std::string("-") + algorithm, "-binary", File("digest.in")}).second;
  }

  // PKCS#1 v1.5 block type 1 of the DigestInfo for a 2048-bit key.
  static std::string Type1Block(const std::string& digestInfo) {
    // Builds 00 01, the FF filler, a 00 and the DigestInfo, 256 bytes in all. With a SHA-256
    // DigestInfo of 51 bytes the filler is 256 - 3 - 51 = 202 bytes. The explicit length 2 is
    // needed because the literal starts with a zero byte.
    return std::string("\x00\x01", 2) + std::string(256 - 3 - digestInfo.size(), '\xFF') +
           std::string(1, '\0') + digestInfo;
  }

  std::pair<bool, std::string> VerifyRaw(const std::string& certificate, const std::string& data,
                                         const std::string& signature) {
    Write(File("signed.bin"), data);
    Write(File("signature.bin"), signature);
    // No digest is named to pkeyutl, so it compares the unpadded signature with the file as it is.
    // Callers therefore pass the whole DigestInfo, not the bare digest, and look for the success
    // text in the output.
    return Openssl({"pkeyutl", "-verify", "-certin", "-inkey", certificate, "-keyform", "DER", "-in",
                    File("signed.bin"), "-sigfile", File("signature.bin")});
  }
};

TEST_F(DataJobs, DigestDataAgreesWithOpensslDgstInEachForm) {
  const std::string data = "Angebot fuer Los 3, Summe 1.234,56 EUR\r\n";
  struct Case {
    const char* name;
    const char* algorithm;  // null: item absent
    LONG form;
    DWORD result;
    std::string expected;  // the bytes of QEMJOB_NP_DATADIGEST; "-" nothing written
  };
  // The form item decides what is written: absent or 0 gives the DigestInfo, -1 the bare digest, 5
  // the input itself. The algorithm name is checked even with form 5, where no digest is needed.
  // Upper and lower case both pass, as "sha1" and "SHA512" show, but "sha-1" with its hyphen is
  // refused.
  const Case kCases[] = {
      {"sha1, no form: the DigestInfo", "sha1", kOmitted, QEM_S_OK, kSha1Prefix + Digest("sha1", data)},
      {"sha1, form -1: the bare digest", "sha1", -1, QEM_S_OK, Digest("sha1", data)},
      {"no name: SHA-256", nullptr, 0, QEM_S_OK, kSha256Prefix + Digest("sha256", data)},
      {"SHA512 bare", "SHA512", -1, QEM_S_OK, Digest("sha512", data)},
      {"Ripemd160 bare", "Ripemd160", -1, QEM_S_OK, Digest("ripemd160", data)},
      {"form 5: the input back", "SHA256", 5, QEM_S_OK, data},
      {"form 5 and an unknown name", "SHA3-256", 5, QEM_E_INVALID_PARAMETER, "-"},
      {"unknown name", "sha-1", 0, QEM_E_INVALID_PARAMETER, "-"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::vector<std::pair<DWORD, std::string>> texts = {{QEMJOB_NP_INPUTDATA, Base64(data)}};
    if (c.algorithm) texts.emplace_back(dj::QEMJOB_NP_ALGDIGEST, c.algorithm);
    std::vector<std::pair<DWORD, LONG>> numbers;
    // A missing item and an item with the value 0 are different inputs, so the marker must not
    // reach the job as a number.
    if (c.form != kOmitted) numbers.emplace_back(dj::QEMJOB_NP_DIGESTFORM, c.form);
    auto job = NewJob(0x1101, texts, numbers);
    EXPECT_EQ(RunData(kDigestData, job.Get()), c.result);
    if (c.expected == "-")
      EXPECT_EQ(Item(job.Get(), QEMJOB_NP_DATADIGEST), "-");
    else if (c.form == 5)
      EXPECT_EQ(Item(job.Get(), QEMJOB_NP_DATADIGEST), Base64(data)) << "the text itself";
    else
      EXPECT_EQ(Bytes(job.Get(), QEMJOB_NP_DATADIGEST), c.expected);
  }
  auto none = NewJob(0x1101, {});
  EXPECT_EQ(RunData(kDigestData, none.Get()), QEM_E_INVALID_PARAMETER) << "no input";

  // The dispatcher's road reaches the same worker.
  auto job = NewJob(0x1101, {{QEMJOB_NP_INPUTDATA, Base64(data)}, {dj::QEMJOB_NP_ALGDIGEST, "sha1"}});
  // A fresh job is used here, so the digest read below can only come from this call and not from
  // the loop.
  CqemSEM sem;
  EXPECT_EQ(CqemEntranceDoJob(sem, 0, kernel_test::AsJobVariant(job.Get()), kernel_test::kHostCall).status,
            QEM_S_OK);
  EXPECT_EQ(Bytes(job.Get(), QEMJOB_NP_DATADIGEST), kSha1Prefix + Digest("sha1", data));
}

TEST_F(DataJobs, SignDataSignsAttachedAndDetachedAndOpensslVerifiesBoth) {
  TestDataCard card(Key::Erika());
  CqemSetDataJobCard(&card);
  // The length is passed because the text holds a zero byte after its twentieth character, where a
  // plain C string would end. The bytes 00, 01 and FF show that the content is signed as binary
  // data.
  const std::string data = std::string("Leistungsverzeichnis\x00\x01\xFF Ende\r\n", 27);
  Write(File("data.bin"), data);
  struct Case {
    const char* name;
    LONG format, flags;  // kOmitted: not set
    bool detached;
  };
  // The low 8 bits of the format come first: 0x0101 & 0xFF is 1, so the signature is detached.
  // With 0 the flags item decides, so 0x40000000 gives a detached signature, while format 2 gives
  // an attached one even with that flag.
  const Case kCases[] = {
      {"format 0: attached", 0, kOmitted, false},
      {"format 1: detached", 1, kOmitted, true},
      {"format 0x0101: detached by the low 8 bits", 0x0101, kOmitted, true},
      {"format 2 overrides detached flags", 2, 0x40000000, false},
      {"detached flags with format 0", 0, 0x40000000, true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::vector<std::pair<DWORD, LONG>> numbers = {{QEMJOB_NP_SIGNATUREFORMAT, c.format}};
    if (c.flags != kOmitted) numbers.emplace_back(QEMJOB_NP_FLAGS, c.flags);
    auto job = NewJob(0x2006, {{QEMJOB_NP_INPUTDATA, Base64(data)}, {QEMJOB_NP_TOKEN_CONTAINER, kContainer}},
                      numbers);
    // The counter runs on across jobs, so without the reset the second case would read 2.
    s_confirmed = 0;
    ASSERT_EQ(RunData(kSignData, job.Get()), QEM_S_OK) << Read(m_log);
    EXPECT_EQ(s_confirmed, 1) << "the confirmation is shown";
    EXPECT_EQ(card.m_containers.back(), kContainer);
    Write(File("data.p7"), Bytes(job.Get(), dj::QEMJOB_NP_OUTPUTDATA));
    // The purpose "any" switches off openssl's check of the certificate's intended use, while the
    // chain is still checked against the CA file.
    std::vector<std::string> args = {"cms", "-verify", "-binary", "-inform", "DER", "-in", File("data.p7"),
                                     "-CAfile", PkiFile(qem::testing::kRsaChain), "-purpose", "any", "-out",
                                     File("verified.bin")};
    // A detached signature carries no content, so openssl has to be given the data; for an
    // attached one the content must come out of the signature itself.
    if (c.detached) args.insert(args.end(), {"-content", File("data.bin")});
    const auto verified = Openssl(args);
    EXPECT_TRUE(verified.first) << verified.second;
    EXPECT_EQ(Read(File("verified.bin")), data);
    const std::string printed = Openssl({"cms", "-cmsout", "-print", "-inform", "DER", "-in", File("data.p7")}).second;
    // Verification alone does not show which form was produced. The printed structure does:
    // eContent is absent exactly when the case expects a detached signature.
    EXPECT_EQ(printed.find("eContent: <ABSENT>") != std::string::npos, c.detached) << printed;
  }
  const std::string log = Read(m_log);
  EXPECT_NE(log.find("SignData >"), std::string::npos);
  EXPECT_NE(log.find("< SignData, rv == 0x21000001"), std::string::npos) << log;
}

TEST_F(DataJobs, SignDataStopsAtTheChoiceTheConfirmationOrMissingInput) {
  TestDataCard card(Key::Erika());
  CqemSetDataJobCard(&card);
  const std::string data64 = Base64("Daten");
  struct Case {
    const char* name;
    DWORD chooser;  // 0: no chooser installed
    DWORD confirm;
    bool input;
    DWORD result;
    int confirmed;
    const char* container;  // QEMJOB_NP_TOKEN_CONTAINER afterwards
  };
  // The jobs name no container, so the chooser has to supply one. Its choice is written into the
  // job's container item before the confirmation, which is why the name is still there after a
  // cancelled confirmation. If the chooser fails, the confirmation is not reached and the item
  // stays unset.
  const Case kCases[] = {
      {"the certificate dialog's choice", QEM_S_OK, QEM_S_OK, true, QEM_S_OK, 1, "Gewaehlt;Karte;ID"},
      {"OK without exactly one certificate", QEM_E_EXCEPTION, QEM_S_OK, true, QEM_E_EXCEPTION, 0, "-"},
      {"the certificate dialog cancelled", QEM_E_CANCELLED, QEM_S_OK, true, QEM_E_CANCELLED, 0, "-"},
      {"the confirmation cancelled", QEM_S_OK, QEM_E_CANCELLED, true, QEM_E_CANCELLED, 1, "Gewaehlt;Karte;ID"},
      {"no input", QEM_S_OK, QEM_S_OK, false, QEM_E_INVALID_PARAMETER, 0, "-"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // The lambda holds the loop's case by reference, so it must not be called once the loop has
    // ended. Each round installs a new one, and the hook is cleared after the loop.
    qem::test::SetUiHook(&CqemUiHooks::chooseSigner, [&](CqemWrapIqemJob*, CqemString& container) {
      if (c.chooser == QEM_S_OK) container.SetText("Gewaehlt;Karte;ID");
      return c.chooser;
    });
    s_confirmAnswer = c.confirm;
    s_confirmed = 0;
    const int signedBefore = card.m_used;
    auto job = NewJob(0x2006, c.input ? std::vector<std::pair<DWORD, std::string>>{{QEMJOB_NP_INPUTDATA, data64}}
                                      : std::vector<std::pair<DWORD, std::string>>{},
                      {{QEMJOB_NP_SIGNATUREFORMAT, 1}});
    EXPECT_EQ(RunData(kSignData, job.Get()), c.result);
    EXPECT_EQ(s_confirmed, c.confirmed);
    EXPECT_EQ(Item(job.Get(), QEMJOB_NP_TOKEN_CONTAINER), c.container);
    // The output item exists exactly when the job succeeded, so a cancelled or failed job leaves
    // no partial signature behind.
    EXPECT_EQ(Item(job.Get(), dj::QEMJOB_NP_OUTPUTDATA) != "-", c.result == QEM_S_OK);
    EXPECT_EQ(card.m_used, signedBefore) << "the engine signs through Sign, not SignBytes";
  }

  // Bit 29: the closing message names the outcome.
  qem::test::SetUiHook(&CqemUiHooks::chooseSigner, nullptr);
  // With no chooser installed, the next two jobs bring their own container and differ only in the
  // answer to the confirmation.
  s_confirmAnswer = QEM_E_CANCELLED;
  auto cancelled = NewJob(0x2006, {{QEMJOB_NP_INPUTDATA, data64}, {QEMJOB_NP_TOKEN_CONTAINER, kContainer}});
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(RunData(kSignData, cancelled.Get(), kQemDoJobClosingMessage), QEM_E_CANCELLED);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << "no message after a cancel";
  s_confirmAnswer = QEM_S_OK;
  auto signedJob = NewJob(0x2006, {{QEMJOB_NP_INPUTDATA, data64}, {QEMJOB_NP_TOKEN_CONTAINER, kContainer}});
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(RunData(kSignData, signedJob.Get(), kQemDoJobClosingMessage), QEM_S_OK);
  const std::string shown = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(shown.find(BoxText(dj::kTextSigned)), std::string::npos) << shown;
}

TEST_F(DataJobs, SignDigestAsksUnlessTheCallersSessionHoldsTheGrant) {
  TestDataCard card(Key::Erika());
  CqemSetDataJobCard(&card);
  // The grant is bound to both the caller text and the session text. The cases below change one of
  // them at a time to show that neither is enough alone.
  ASSERT_EQ(card.m_pin->AddAuthorisation(3, "Buchhaltung", "Sitzung 7"), QEM_S_OK);
  const std::string digestInfo = kSha256Prefix + Digest("sha256", "Rechnung 2026-117");
  struct Case {
    const char* name;
    LONG jobId;
    const char* caller;
    const char* session;
    DWORD confirm;
    DWORD result;
    int confirmed;
  };
  // Only job 0x200F makes use of the grant. 0x2001 asks with the very same caller and session, so
  // changing a job's ID also changes whether the user is asked.
  const Case kCases[] = {
      {"0x200F in the granted session: no dialog", 0x200F, "Buchhaltung", "Sitzung 7", QEM_S_OK, QEM_S_OK, 0},
      {"0x200F in another session", 0x200F, "Buchhaltung", "Sitzung 8", QEM_S_OK, QEM_S_OK, 1},
      {"0x200F for another caller", 0x200F, "Einkauf", "Sitzung 7", QEM_S_OK, QEM_S_OK, 1},
      {"0x2001 asks whatever the grant", 0x2001, "Buchhaltung", "Sitzung 7", QEM_S_OK, QEM_S_OK, 1},
      {"the confirmation cancelled", 0x2001, "Buchhaltung", "Sitzung 7", QEM_E_CANCELLED, QEM_E_CANCELLED, 1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    s_confirmAnswer = c.confirm;
    s_confirmed = 0;
    auto job = NewJob(c.jobId, {{QEMJOB_NP_TOKEN_CONTAINER, kContainer}, {QEMJOB_NP_INPUTDATA, Base64(digestInfo)},
                                {dj::QEMJOB_NP_CALLER_TEXT, c.caller}, {dj::QEMJOB_NP_JOB_SESSION, c.session}});
    EXPECT_EQ(RunData(kSignDigest, job.Get()), c.result);
    EXPECT_EQ(s_confirmed, c.confirmed);
    // After a cancel there is no signature to verify, so the case ends once the output item is
    // found unset.
    if (c.result != QEM_S_OK) {
      EXPECT_EQ(Item(job.Get(), dj::QEMJOB_NP_OUTPUTDATA), "-");
      continue;
    }
    // The reader name is the part of the container name before the first semicolon: "QemSim Leser
    // 1;Erika;..." gives "QemSim Leser 1".
    EXPECT_EQ(Item(job.Get(), dj::QEMJOB_NP_READERNAME), "QemSim Leser 1");
    const auto verified = VerifyRaw(PkiFile("erika.der"), digestInfo, Bytes(job.Get(), dj::QEMJOB_NP_OUTPUTDATA));
    EXPECT_NE(verified.second.find("Signature Verified Successfully"), std::string::npos) << verified.second;
  }
  // Both an empty input item and a missing container item give the parameter error.
  auto empty = NewJob(0x2001, {{QEMJOB_NP_TOKEN_CONTAINER, kContainer}, {QEMJOB_NP_INPUTDATA, ""}});
  EXPECT_EQ(RunData(kSignDigest, empty.Get()), QEM_E_INVALID_PARAMETER);
  auto noContainer = NewJob(0x2001, {{QEMJOB_NP_INPUTDATA, Base64(digestInfo)}});
  EXPECT_EQ(RunData(kSignDigest, noContainer.Get()), QEM_E_INVALID_PARAMETER);
}

// Input no card can sign is refused with the parameter error before the confirmation is shown;
// a DigestInfo (with or without the NULL parameters) and the TLS hash's 36 bytes are asked for.
TEST_F(DataJobs, SignDigestRefusesInputNoCardSignsBeforeAsking) {
  TestDataCard card(Key::Erika());
  CqemSetDataJobCard(&card);
  const std::string digest = Digest("sha256", "Rechnung 2026-119");
  const std::string digestInfo = kSha256Prefix + digest;
  // The same DigestInfo without the NULL parameters of its AlgorithmIdentifier.
  const std::string withoutNull = FromHex("302F300B0609608648016503040201") + std::string("\x04\x20", 2) + digest;
  struct Case {
    const char* name;
    std::string text;  // the input item as the caller sets it
    DWORD result;
    int confirmed;
  };
  // Length and structure both count. A SHA-256 DigestInfo has 51 bytes and its outer length field
  // says so, which means 50 or 52 bytes no longer fit it. Without the NULL parameters it has 49
  // bytes and a matching outer length. The bare digest of 32 bytes is refused because it does not
  // name its algorithm; 36 bytes pass without any header.
  const Case kCases[] = {
      {"a bare SHA-256 digest", Base64(digest), QEM_E_INVALID_PARAMETER, 0},
      {"text that is no Base64", "kein Base64, sondern Text!", QEM_E_INVALID_PARAMETER, 0},
      {"ten bytes", Base64(std::string(10, '\x5A')), QEM_E_INVALID_PARAMETER, 0},
      {"a DigestInfo cut short", Base64(digestInfo.substr(0, digestInfo.size() - 1)), QEM_E_INVALID_PARAMETER, 0},
      {"a DigestInfo with a byte behind it", Base64(digestInfo + "x"), QEM_E_INVALID_PARAMETER, 0},
      {"Base64 padding inside the text", Base64(digestInfo).insert(4, "=="), QEM_E_INVALID_PARAMETER, 0},
      {"a SHA-256 DigestInfo", Base64(digestInfo), QEM_S_OK, 1},
      {"a DigestInfo without NULL parameters", Base64(withoutNull), QEM_S_OK, 1},
      {"the TLS hash's 36 bytes", Base64(std::string(36, '\x24')), QEM_S_OK, 1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    s_confirmAnswer = QEM_S_OK;
    s_confirmed = 0;
    auto job = NewJob(0x2001, {{QEMJOB_NP_TOKEN_CONTAINER, kContainer}, {QEMJOB_NP_INPUTDATA, c.text}});
    const DWORD result = RunData(kSignDigest, job.Get());
    // The count is checked before accepted cases leave the loop, because being asked is all that
    // is expected of them.
    EXPECT_EQ(s_confirmed, c.confirmed);
    if (c.result == QEM_S_OK) continue;  // what the test card makes of it is not the point
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(Item(job.Get(), dj::QEMJOB_NP_OUTPUTDATA), "-");
  }
}

// A caller that checked its card against a card-change stamp signs only while the stamp is the
// kernel's: an earlier one asks nothing and signs nothing, so that the caller looks again.
TEST_F(DataJobs, SignDigestUnderAMovedCardStampAsksAndSignsNothing) {
  TestDataCard card(Key::Erika());
  CqemSetDataJobCard(&card);
  const std::string digestInfo = kSha256Prefix + Digest("sha256", "Rechnung 2026-118");
  // Taken once before the loop; the second case holds only while no card change moves the kernel's
  // stamp in between.
  const std::string now = CqemKernelCardChangeStamp().Text();
  struct StampCase {
    const char* name;
    bool set;
    std::string stamp;
    DWORD result;
    int confirmed;
  };
  // Any text other than the kernel's own counts as moved; now + "0" differs from now whatever the
  // stamp looks like. An item that is set but empty is refused too, and only a missing item skips
  // the check.
  const StampCase kStampCases[] = {
      {"no stamp: not held", false, "", QEM_S_OK, 1},
      {"the current stamp", true, now, QEM_S_OK, 1},
      {"an earlier stamp", true, now + "0", kQemCardListMoved, 0},
      {"an empty stamp", true, "", kQemCardListMoved, 0},
  };
  for (const StampCase& c : kStampCases) {
    SCOPED_TRACE(c.name);
    s_confirmAnswer = QEM_S_OK;
    s_confirmed = 0;
    std::vector<std::pair<DWORD, std::string>> items = {{QEMJOB_NP_TOKEN_CONTAINER, kContainer},
                                                        {QEMJOB_NP_INPUTDATA, Base64(digestInfo)}};
    if (c.set) items.emplace_back(kQemCardListStampItem, c.stamp);
    auto job = NewJob(0x2001, items);
    EXPECT_EQ(RunData(kSignDigest, job.Get()), c.result);
    EXPECT_EQ(s_confirmed, c.confirmed);
    if (c.result != QEM_S_OK) EXPECT_EQ(Item(job.Get(), dj::QEMJOB_NP_OUTPUTDATA), "-");
    else EXPECT_NE(Item(job.Get(), dj::QEMJOB_NP_OUTPUTDATA), "-");
  }
}

TEST_F(DataJobs, SigGSignatureServesSigningKeysAndHandsOutNoDecipheredBlock) {
  const std::string digestInfo = kSha256Prefix + Digest("sha256", "Challenge 42");
  {
    // The block limits the life of this card, so it is gone before the decipher card is installed
    // further down.
    TestDataCard card(Key::Erika());
    CqemSetDataJobCard(&card);
    auto job = NewJob(0x2501, {{QEMJOB_NP_TOKEN_CONTAINER, kContainer},
                               {QEMJOB_NP_INPUTDATA, Base64(Type1Block(digestInfo))}});
    EXPECT_EQ(RunData(kSigG, job.Get()), QEM_S_OK);
    EXPECT_EQ(s_confirmed, 0) << "no dialog";
    // The job is given the padded block but the check uses the DigestInfo: the raw private-key
    // operation on a type 1 block is the PKCS#1 v1.5 signature, and openssl strips the padding
    // again.
    const auto verified = VerifyRaw(PkiFile("erika.der"), digestInfo, Bytes(job.Get(), dj::QEMJOB_NP_OUTPUTDATA));
    EXPECT_NE(verified.second.find("Signature Verified Successfully"), std::string::npos) << verified.second;

    // A content-encryption key wrapped for this key: its raw operation gives the type-2 block.
    Write(File("cek.bin"), FromHex("00112233445566778899AABBCCDDEEFF"));
    // Encrypting with the certificate's public key pads the 16 key bytes as a type 2 block. The
    // file then looks to the job like any other 256-byte input, and the difference shows only
    // after the key operation.
    ASSERT_TRUE(Openssl({"pkeyutl", "-encrypt", "-certin", "-inkey", PkiFile("erika.der"), "-keyform", "DER",
                         "-in", File("cek.bin"), "-out", File("wrapped.bin")})
                    .first);
    auto wrapped = NewJob(0x2501, {{QEMJOB_NP_TOKEN_CONTAINER, kContainer},
                                   {QEMJOB_NP_INPUTDATA, Base64(Read(File("wrapped.bin")))}});
    EXPECT_EQ(RunData(kSigG, wrapped.Get()), QEM_E_INVALID_PARAMETER);
    EXPECT_EQ(Item(wrapped.Get(), dj::QEMJOB_NP_OUTPUTDATA), "-");

    // The same job from a module the job server checked (it carries the caller challenge): the
    // block comes out for the module to unpad.
    auto checked = NewJob(0x2501, {{QEMJOB_NP_TOKEN_CONTAINER, kContainer},
                                   {QEMJOB_NP_INPUTDATA, Base64(Read(File("wrapped.bin")))},
                                   {QEMJOB_NP_CALLER_CHALLENGE, std::string(27, 'C') + "="}});
    // Same input and same container as the refused job; the caller challenge item is the only
    // difference.
    EXPECT_EQ(RunData(kSigG, checked.Get()), QEM_S_OK);
    const std::string block = Bytes(checked.Get(), dj::QEMJOB_NP_OUTPUTDATA);
    ASSERT_EQ(block.size(), 256u);
    EXPECT_EQ(block.substr(0, 2), std::string("\x00\x02", 2));
    // The wrapped key stands at the end of the block: 256 - 16 = 240 is where it starts.
    EXPECT_EQ(block.substr(240), Read(File("cek.bin")));
  }

  // A key whose certificate allows deciphering only is not used at all.
  const std::string key = File("decipher.key"), certificate = File("decipher.der");
  // A self-signed certificate whose critical key usage allows key encipherment alone, so the
  // signing use is missing.
  ASSERT_TRUE(Openssl({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-outform", "DER", "-out",
                       certificate, "-days", "2", "-subj", "/CN=Entschluesselung", "-addext",
                       "keyUsage=critical,keyEncipherment"})
                  .first);
  TestDataCard decipher(Key{certificate, key});
  CqemSetDataJobCard(&decipher);
  auto job = NewJob(0x2501, {{QEMJOB_NP_TOKEN_CONTAINER, kContainer},
                             {QEMJOB_NP_INPUTDATA, Base64(Type1Block(digestInfo))}});
  EXPECT_EQ(RunData(kSigG, job.Get()), QEM_E_INVALID_PARAMETER);
  // The block is a proper type 1 block that the first card signed, so the refusal comes from the
  // certificate, and it comes before the key is touched.
  EXPECT_EQ(decipher.m_used, 0);
  EXPECT_EQ(Item(job.Get(), dj::QEMJOB_NP_OUTPUTDATA), "-");

  auto none = NewJob(0x2501, {{QEMJOB_NP_INPUTDATA, Base64(digestInfo)}});
  EXPECT_EQ(RunData(kSigG, none.Get()), QEM_E_INVALID_PARAMETER) << "no container";
}

}  // namespace
