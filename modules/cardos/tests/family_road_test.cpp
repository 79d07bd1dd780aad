// The CardOS, TCOS, ACOS and MICARDO cards of the simulator in a vpcd reader behind a private
// pcscd: identified by their ATRs through the staged token and card-OS modules, their jobs run
// by qem2probe on the card offer, signatures checked by `openssl pkeyutl -verify` and
// decipherments against `openssl pkeyutl -encrypt`.
#include <gtest/gtest.h>

#include <openssl/evp.h>

#include <memory>
#include <string>
#include <vector>

#include "core/config/module_job_ids.h"
#include "kernel/base/internal/variant_values.h"
#include "kernel/base/kernel.h"
#include "kernel/base/kernel_statics.h"
#include "kernel/base/wrap_iqem_job.h"
#include "kernel/cards/card_layer.h"
#include "kernel/cards/identify_thread.h"
#include "kernel/cards/module_list.h"
#include "kernel/cards/token_entry.h"
#include "kernel/jobs/workflow_job.h"
#include "kernel/pin/card_pin_hooks.h"
#include "kernel/testing/ui_hook.h"
#include "modules/cardos/card_os_ids.h"
#include "modules/cardos/tests/card_road_fixture.h"
#include "platform/automation/variant.h"
#include "platform/contract/signing_ids.h"
#include "testing/cardsim/card_engine.h"
#include "testing/cardsim/family_profiles.h"
#include "testing/command.h"
#include "testing/files.h"
#include "testing/pki/test_pki.h"

namespace {

using namespace cardos_test;

// Returns the raw hash bytes, not hex: 20 for SHA-1, 32 for SHA-256. The buffer holds the longest
// hash OpenSSL can make, and n cuts the result to what was written.
std::string Digest(std::string_view data, const EVP_MD* md) {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned n = 0;
  EVP_Digest(data.data(), data.size(), out, &n, md, nullptr);
  return std::string(reinterpret_cast<char*>(out), n);
}

// The DER head of a DigestInfo, which the hash follows directly. The length is given because the
// bytes contain 00, where a plain C string would end. The second byte counts what comes after it:
// 21 hex is 33, and 15 head bytes plus 20 hash bytes less the first two are 33.
const std::string kSha1Info("\x30\x21\x30\x09\x06\x05\x2B\x0E\x03\x02\x1A\x05\x00\x04\x14", 15);
// The same head for SHA-256: 31 hex is 49, which is 19 + 32 - 2.
const std::string kSha256Info(
    "\x30\x31\x30\x0d\x06\x09\x60\x86\x48\x01\x65\x03\x04\x02\x01\x05\x00\x04\x20", 19);

// A job is one text, the job id in hex followed by its items, so the tests can begin a job in one
// string and finish it in several ways with +. Reference 81 and format #1 are fixed here; the
// tests of the two health cards build their own login because they need format #5.
std::string Verify(const std::string& pin) {
  return Hex8(QEMJOB_JOB_VERIFYPIN) + Item(QEMJOB_NP_PIN_REFERENCE, "81") +
         Item(QEMJOB_NP_PIN_FORMAT, "#1") + Item(QEMJOB_NP_PIN, pin);
}

// The DER bytes go out as Base64 because a job item is text.
std::string Certificate() {
  return Base64(qem::testing::ReadFileOrEmpty(Pki(qem::testing::kCardCertDer)));
}

// The public key openssl checks against: card.pem, or another certificate or public key file.
struct PublicKey {
  std::string file = Pki(qem::testing::kCardCert);
  // Tells openssl how to read file: -certin for a certificate, -pubin for a bare public key, as
  // the ACOS test passes. It must change together with file.
  const char* form = "-certin";
};

// Whether openssl verifies the signature over the hash.
std::string OpensslVerify(const std::string& hash, const std::string& signature, const char* digest,
                          const PublicKey& key = {}) {
  // The counter outlives the call, so several checks in one test get files of their own. The first
  // declarator raises n before the second reads it, so a hash and its signature share one number.
  static int n = 0;
  const std::string in = qem::testing::TempPath("digest" + std::to_string(++n)),
                    sig = qem::testing::TempPath("signature" + std::to_string(n));
  qem::testing::WriteWholeFile(in, hash);
  qem::testing::WriteWholeFile(sig, signature);
  // With the digest option pkeyutl takes the input as a finished hash and does not hash it again.
  // It must therefore be the bare hash, 32 bytes for sha256, and not the 51-byte DigestInfo the
  // sign jobs are given.
  const auto verified = qem::testing::RunCommand({"openssl", "pkeyutl", "-verify", key.form,
                                                  "-inkey", key.file, "-sigfile", sig, "-in", in,
                                                  "-pkeyopt", std::string("digest:") + digest});
  // On failure openssl's own text is returned, so a comparison with "verified" prints the reason.
  return verified.exitCode == 0 ? "verified" : verified.output;
}

// The cryptogram of plain by openssl.
std::string OpensslEncrypt(const std::string& plain, const PublicKey& key = {}) {
  // Both names are the same on each call; the cryptogram is read into memory before the return, so
  // a later call may overwrite the files.
  const std::string in = qem::testing::TempPath("plain"), out = qem::testing::TempPath("crypt");
  qem::testing::WriteWholeFile(in, plain);
  // Without a padding option pkeyutl pads by PKCS #1 v1.5, and the cryptogram is as long as the
  // modulus: 256 bytes for a 2048-bit key, 128 for the 1024-bit key of the ACOS test.
  const auto encrypted = qem::testing::RunCommand(
      {"openssl", "pkeyutl", "-encrypt", key.form, "-inkey", key.file, "-in", in, "-out", out});
  EXPECT_EQ(encrypted.exitCode, 0) << encrypted.output;
  return qem::testing::ReadFileOrEmpty(out);
}

// One probe result line: DoJob's answer, the job status and the output's bytes.
struct Result {
  // doJob and status stay the hex text the probe printed; output is already decoded from Base64.
  std::string doJob, status, output;
};

// A test inserts a card and then takes one of two ways: Identify() lets the kernel in this process
// choose the module, which ModuleName() reads back, while Probe() names the module itself and has
// qem2probe run the jobs. Both work on the same simulated card, whose engine logs the commands it
// received.
class FamilyRoad : public ProbeRoad {
 protected:
  void SetUp() override {
    // Set before the base's SetUp() runs, so that the list is complete by the time the base can
    // use it. A module that a test here names has to be in it.
    m_stageFiles = {"qem0pcsc.so", "qem1spk35.so", "qem1cm44.so", "qem1cm43.so", "qem1tcos3x2.so",
                    "qem1acos.so", "qem1mic21.so", "qem1dhba.so", "qem1degk.so"};
    ProbeRoad::SetUp();
  }

  // Puts the named card into the reader, taking out the one before; forgets the last offer.
  void Insert(const std::string& name, const std::string& keyFile = {}) {
    // What the last identification left goes first. ModuleName() reads m_entry, so an entry that
    // stayed would answer for the card just taken out.
    m_thread.reset();
    m_entry.reset();
    CqemKernelCardLayer().Clear();
    qem::cardsim::CardProfile profile = qem::cardsim::ProfileByName(name, qem::testing::PkiDir());
    // Swaps the private key of the profile's first key and leaves the rest of the card as it is;
    // the profile needs at least one key for this. The change is made on a local copy, so it holds
    // for this insertion alone.
    if (!keyFile.empty()) profile.keys.front().privateKeyFile = keyFile;
    ProbeRoad::Insert(std::move(profile), qem::cardsim::FamilyCommandHook(name));
  }

  // Runs the jobs through the probe on the card's offer; one result per job.
  std::vector<Result> Probe(const std::string& module, const std::vector<std::string>& jobs) {
    const std::vector<std::string> lines = ProbeRoad::Probe(module, jobs);
    // Two lines come before the results, so five jobs should give seven lines. A different count
    // is reported here, but the test goes on.
    EXPECT_EQ(lines.size(), jobs.size() + 2) << Log();
    std::vector<Result> results;
    for (std::size_t i = 2; i < lines.size(); ++i) {
      const auto words = Words(lines[i]);
      // Words 2 to 4 of a line are DoJob's answer, the status and the output. A job without output
      // has a shorter line, and a missing word becomes an empty string.
      results.push_back({words.size() > 2 ? words[2] : "", words.size() > 3 ? words[3] : "",
                         words.size() > 4 ? Unbase64(words[4]) : ""});
    }
    // Brings the list to one result per job, so the tests may index it without a check. If five
    // jobs gave only four lines, two results were read and three empty ones are added, whose
    // status then fails its comparison instead of being read past the end.
    results.resize(jobs.size());
    return results;
  }

  // Gives an empty string when any link of the chain is null, so a card that no module took fails
  // the comparison with a file name instead of crashing.
  std::string ModuleName() const {
    return m_entry && m_entry->m_pCard && m_entry->m_pCard->m_pCardOsModule
               ? m_entry->m_pCard->m_pCardOsModule->m_strFileName.GetText()
               : "";
  }
};

// The cards go through the one reader in turn, each Insert() replacing the card before. The serial
// is looked for inside the card name because the name may hold other text as well.
TEST_F(FamilyRoad, EachCardGoesToItsModuleWithItsSerialInTheName) {
  struct Case {
    const char* profile;
    const char* module;
    const char* serial;  // nullptr: the module reads none
  };
  const Case kCases[] = {
      {"cardos-m44", "qem1cm44.so", "0102030405060708"},
      {"cardos-m43", "qem1cm43.so", "0102030405060708"},
      {"tcos3", "qem1tcos3x2.so", nullptr},
      {"acos", "qem1acos.so", "8949000000123456"},
      {"micardo", "qem1mic21.so", "0000000000000789"},
      // The health cards come first by their order keys, found by their applications.
      {"hba", "qem1dhba.so", "89490000001234567890"},
      {"starcos35", "qem1spk35.so", "8949000000123456789"},
      {"egk", "qem1degk.so", "89490000001234567890"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.profile);
    Insert(c.profile);
    EXPECT_EQ(Identify(), QEM_S_OK) << Log();
    EXPECT_EQ(ModuleName(), c.module) << Log();
    // An ASSERT, since the next line follows both pointers; the first card without an entry ends
    // the whole test.
    ASSERT_TRUE(m_entry && m_entry->m_pCard);
    const std::string name = m_entry->m_pCard->m_strCardName.GetText();
    if (c.serial) {
      EXPECT_NE(name.find(c.serial), std::string::npos) << name;
    }
  }
}

// The jobs of one Probe() call stand in the order they must happen: the wrong PIN, the right one,
// and after it the private key operations that rely on it. Results come back at the same indexes.
TEST_F(FamilyRoad, CardOsVerifiesSignsRawAndByCdsAndDeciphers) {
  const std::string hash = Digest("Angebot", EVP_sha256());
  const std::string cryptogram = OpensslEncrypt("CardOS Schluessel");
  // 256 bytes are a 2048-bit modulus. One cryptogram serves both cards, since both are checked
  // against the same certificate.
  ASSERT_EQ(cryptogram.size(), 256u);
  const struct {
    const char* profile;
    const char* module;
  } kCards[] = {{"cardos-m44", "qem1cm44"}, {"cardos-m43", "qem1cm43"}};
  for (const auto& card : kCards) {
    SCOPED_TRACE(card.profile);
    Insert(card.profile);
    // Left without a mode on purpose: the two sign jobs below add different modes to the same
    // text, so nothing else differs between them. The input is the whole DigestInfo, 19 + 32 = 51
    // bytes.
    const std::string sign = Hex8(QEMJOB_JOB_SIGN) +
                             Item(QEMJOB_NP_INPUTDATA, Base64(kSha256Info + hash)) +
                             Item(QEMJOB_NP_TOKEN_CERTIFICATE, Certificate());
    const auto r =
        Probe(card.module,
              {Verify("999999"), Verify("123456"), sign + Item(QEMJOB_NP_SIGN_MODE, "002A8086"),
               sign + Item(QEMJOB_NP_SIGN_MODE, "PSO_CDS"),
               Hex8(QEMJOB_JOB_DECIPHER) + Item(QEMJOB_NP_INPUTDATA, Base64(cryptogram)) +
                   Item(QEMJOB_NP_TOKEN_CERTIFICATE, Certificate())});
    EXPECT_EQ(r[0].status, "A1000002") << "a wrong PIN, two tries left";
    EXPECT_EQ(r[1].status, "21000001");
    // Both ways must end in an ordinary PKCS #1 signature, so one check against the bare hash
    // serves for the two results.
    for (std::size_t i : {2u, 3u}) {
      SCOPED_TRACE(i == 2 ? "raw RSA by PSO DECIPHER" : "PSO_CDS");
      EXPECT_EQ(r[i].status, "21000001");
      EXPECT_EQ(OpensslVerify(hash, r[i].output, "sha256"), "verified");
    }
    EXPECT_EQ(r[4].status, "21000001");
    // The exact text, 17 bytes out of the 256-byte block: the padding must be gone.
    EXPECT_EQ(r[4].output, "CardOS Schluessel");
  }
}

// The cryptogram has 256 bytes, one more than the single length byte of a short command can count,
// hence the extended length. Unlike the CardOS jobs, these carry no certificate.
TEST_F(FamilyRoad, Tcos3VerifiesSignsTheHashAndDeciphersInExtendedLength) {
  Insert("tcos3");
  const std::string hash = Digest("Angebot", EVP_sha256());
  const std::string cryptogram = OpensslEncrypt("TCOS Schluessel");
  const auto r =
      Probe("qem1tcos3x2",
            {Verify("999999"), Verify("123456"),
             Hex8(QEMJOB_JOB_SIGN) + Item(QEMJOB_NP_INPUTDATA, Base64(kSha256Info + hash)) +
                 Item(QEMJOB_NP_SIGN_MODE, "002A9E9A"),
             Hex8(QEMJOB_JOB_DECIPHER) + Item(QEMJOB_NP_INPUTDATA, Base64(cryptogram)) +
                 Item(QEMJOB_NP_DECIPHER_MODE, "002A808600")});
  EXPECT_EQ(r[0].status, "A1000002");
  EXPECT_EQ(r[1].status, "21000001");
  EXPECT_EQ(r[2].status, "21000001");
  EXPECT_EQ(OpensslVerify(hash, r[2].output, "sha256"), "verified");
  EXPECT_EQ(r[3].status, "21000001");
  EXPECT_EQ(r[3].output, "TCOS Schluessel");
}

// ACOS answers into 256 bytes, status word included: its card carries a 1024-bit key.
TEST_F(FamilyRoad, AcosVerifiesInItsFieldSignsBothWaysAndDeciphers) {
  // With 1024 bits an answer is 128 bytes and the 2 of the status word, 130 in all. A 2048-bit key
  // would give 256 + 2 = 258 and pass the limit of 256.
  const std::string key = qem::testing::TempPath("acos.key"),
                    pub = qem::testing::TempPath("acos.pub");
  ASSERT_EQ(qem::testing::RunCommand({"openssl", "genpkey", "-algorithm", "RSA", "-pkeyopt",
                                      "rsa_keygen_bits:1024", "-out", key})
                .exitCode,
            0);
  ASSERT_EQ(
      qem::testing::RunCommand({"openssl", "pkey", "-in", key, "-pubout", "-out", pub}).exitCode,
      0);
  // The card gets the private file and openssl the public one, so each helper call below has to be
  // given this key; the default would check against card.pem.
  const PublicKey acos{pub, "-pubin"};
  Insert("acos", key);
  const std::string sha1 = Digest("Angebot", EVP_sha1()), sha256 = Digest("Angebot", EVP_sha256());
  const std::string cryptogram = OpensslEncrypt("ACOS Schluessel", acos);
  ASSERT_EQ(cryptogram.size(), 128u);
  // The PIN of nine digits comes first, while the retry counter is still full. The next result
  // then shows whether it cost a try: two left after 999999 means that it did not.
  const auto r = Probe(
      "qem1acos", {Verify("123456789"), Verify("999999"), Verify("123456"),
                   Hex8(QEMJOB_JOB_SIGN) + Item(QEMJOB_NP_INPUTDATA, Base64(kSha1Info + sha1)) +
                       Item(QEMJOB_NP_SIGN_MODE, "2A9E9A"),
                   Hex8(QEMJOB_JOB_SIGN) + Item(QEMJOB_NP_INPUTDATA, Base64(kSha256Info + sha256)) +
                       Item(QEMJOB_NP_SIGN_MODE, "88"),
                   Hex8(QEMJOB_JOB_DECIPHER) + Item(QEMJOB_NP_INPUTDATA, Base64(cryptogram)) +
                       Item(QEMJOB_NP_DECIPHER_MODE, "2A8086")});
  EXPECT_EQ(r[0].doJob, "E100FFFC") << "longer than the 8-byte field: refused, never cut";
  EXPECT_EQ(r[0].status, "E100FFFF");
  EXPECT_EQ(r[1].status, "A1000002");
  EXPECT_EQ(r[2].status, "21000001");
  // DoJob's answer is printed on failure because it can differ from the status, as the first
  // result shows.
  for (std::size_t i : {3u, 4u}) EXPECT_EQ(r[i].status, "21000001") << r[i].doJob;
  EXPECT_EQ(OpensslVerify(sha1, r[3].output, "sha1", acos), "verified") << "PSO HASH and CDS";
  EXPECT_EQ(OpensslVerify(sha256, r[4].output, "sha256", acos), "verified")
      << "INTERNAL AUTHENTICATE";
  EXPECT_EQ(r[5].status, "21000001");
  EXPECT_EQ(r[5].output, "ACOS Schluessel");
  // Counts what reached the card, which the results cannot show. Three verify jobs ran, but only
  // two may appear in the log.
  std::size_t verifies = 0;
  for (const auto& record : m_engine->Log()) {
    if (record.command != "Verify") continue;
    ++verifies;
    // 13 is the 4-byte header, one length byte and the 8-byte field; six digits sent without the
    // field would make 11.
    EXPECT_EQ(record.apdu.size(), 13u) << "the PIN in its 8-byte field";
  }
  EXPECT_EQ(verifies, 2u) << "the too long PIN never reached the card";
}

TEST_F(FamilyRoad, MicardoReadsItsPasswordRecordsAndVerifiesThePlainPin) {
  Insert("micardo");
  // The two status jobs run before any PIN is tried, so PIN 1 still has its full count when its
  // record is read.
  const auto r =
      Probe("qem1mic21", {Hex8(QEMJOB_JOB_CHECKPIN) + Item(QEMJOB_NP_PIN_REFERENCE, "01"),
                          Hex8(QEMJOB_JOB_CHECKPIN) + Item(QEMJOB_NP_PIN_REFERENCE, "02"),
                          Verify("999999"), Verify("123456")});
  EXPECT_EQ(r[0].status, "21000003") << "EF 0016's record of PIN 1: every try left";
  EXPECT_EQ(r[1].status, "E1401000") << "PIN 2's record: not yet set";
  EXPECT_EQ(r[2].status, "A1000002");
  EXPECT_EQ(r[3].status, "21000001");
  // Asked of the simulator itself: the wrong PIN had lowered the counter to 2, and the right one
  // must have set it back.
  EXPECT_EQ(m_engine->Retries(qem::cardsim::kSigGPin), 3);
}

// The PIN status jobs come before the logins because a try would change what they report. Mode 0
// gets SHA-1, since the module takes only a 20-byte hash there; modes 1 and 2 get the SHA-256
// DigestInfo.
TEST_F(FamilyRoad, HealthProfessionalCardReadsItsPinFileVerifiesSignsInEachModeAndDeciphers) {
  Insert("hba");
  const std::string sha1 = Digest("Befund", EVP_sha1()), sha256 = Digest("Befund", EVP_sha256());
  const std::string cryptogram = OpensslEncrypt("HBA Schluessel");
  // The input is missing here because the modes need different ones. The certificate goes into all
  // three jobs, though it is mode 1 that cannot do without it.
  const std::string sign = Hex8(QEMJOB_JOB_SIGN) + Item(QEMJOB_NP_TOKEN_CERTIFICATE, Certificate());
  const std::string sha256Input = Item(QEMJOB_NP_INPUTDATA, Base64(kSha256Info + sha256));
  const std::string login = Hex8(QEMJOB_JOB_VERIFYPIN) + Item(QEMJOB_NP_PIN_REFERENCE, "81") +
                            Item(QEMJOB_NP_PIN_FORMAT, "#5");
  const auto r = Probe(
      "qem1dhba",
      {Hex8(QEMJOB_JOB_CHECKPIN) + Item(QEMJOB_NP_PIN_REFERENCE, "STARCOS35_06"),
       Hex8(QEMJOB_JOB_CHECKPIN) + Item(QEMJOB_NP_PIN_REFERENCE, "STARCOS35_81"),
       login + Item(QEMJOB_NP_PIN, "999999"), login + Item(QEMJOB_NP_PIN, "123456"),
       sign + Item(QEMJOB_NP_INPUTDATA, Base64(kSha1Info + sha1)) + Item(QEMJOB_NP_SIGN_MODE, "0"),
       sign + sha256Input + Item(QEMJOB_NP_SIGN_MODE, "1"),
       sign + sha256Input + Item(QEMJOB_NP_SIGN_MODE, "2"),
       Hex8(QEMJOB_JOB_DECIPHER) + Item(QEMJOB_NP_INPUTDATA, Base64(cryptogram)) +
           Item(QEMJOB_NP_TOKEN_CERTIFICATE, Certificate())});
  EXPECT_EQ(r[0].status, "E1401000") << "PIN 06 in its transport state (record 17)";
  EXPECT_EQ(r[1].status, "21000003") << "PIN 81 operational, not used yet";
  EXPECT_EQ(r[2].status, "A1000002");
  EXPECT_EQ(r[3].status, "21000001");
  EXPECT_EQ(r[4].status, "21000001") << "mode 0: PSO HASH, then CDS";
  EXPECT_EQ(OpensslVerify(sha1, r[4].output, "sha1"), "verified");
  // Jobs 5 and 6 sign the same input in modes 1 and 2, so the results are held to the same hash.
  for (std::size_t i : {5u, 6u}) {
    SCOPED_TRACE(i == 5 ? "mode 1: raw RSA in chained halves" : "mode 2: CDS over the DigestInfo");
    EXPECT_EQ(r[i].status, "21000001");
    EXPECT_EQ(OpensslVerify(sha256, r[i].output, "sha256"), "verified");
  }
  EXPECT_EQ(r[7].status, "21000001");
  EXPECT_EQ(r[7].output, "HBA Schluessel");
}

TEST_F(FamilyRoad, HealthInsuranceCardAsksTheIsoWaySignsAndDeciphersWithIndicator81) {
  Insert("egk");
  const std::string sha256 = Digest("Rezept", EVP_sha256());
  const std::string cryptogram = OpensslEncrypt("eGK Schluessel");
  const std::string login = Hex8(QEMJOB_JOB_VERIFYPIN) + Item(QEMJOB_NP_PIN_REFERENCE, "81") +
                            Item(QEMJOB_NP_PIN_FORMAT, "#5");
  // Neither the sign nor the decipher job names a mode: for signing the module then takes mode 2,
  // and for deciphering it refuses a mode.
  const auto r = Probe(
      "qem1degk", {Hex8(QEMJOB_JOB_CHECKPIN) + Item(QEMJOB_NP_PIN_REFERENCE, "81"),
                   login + Item(QEMJOB_NP_PIN, "999999"), login + Item(QEMJOB_NP_PIN, "123456"),
                   Hex8(QEMJOB_JOB_SIGN) + Item(QEMJOB_NP_INPUTDATA, Base64(kSha256Info + sha256)),
                   Hex8(QEMJOB_JOB_DECIPHER) + Item(QEMJOB_NP_INPUTDATA, Base64(cryptogram))});
  EXPECT_EQ(r[0].status, "21000003") << "80 20 answered 6E00, then 00 20: not used yet";
  EXPECT_EQ(r[1].status, "A1000002");
  EXPECT_EQ(r[2].status, "21000001");
  EXPECT_EQ(r[3].status, "21000001") << "the default mode 2";
  EXPECT_EQ(OpensslVerify(sha256, r[3].output, "sha256"), "verified");
  EXPECT_EQ(r[4].status, "21000001");
  EXPECT_EQ(r[4].output, "eGK Schluessel");
  std::vector<unsigned> decipherAnswers;
  // The command is compared as a string of given length 4 because its first byte is 00. An APDU
  // shorter than that simply does not match.
  for (const auto& record : m_engine->Log())
    if (record.apdu.compare(0, 4, std::string("\x00\x2A\x80\x86", 4)) == 0)
      decipherAnswers.push_back(record.sw);
  // Comparing the whole list also fixes the count and the order: one refused attempt, one that
  // succeeds, no third.
  EXPECT_EQ(decipherAnswers, (std::vector<unsigned>{0x6A80, 0x9000}))
      << "indicator 00 refused, 81 taken";
}

}  // namespace

namespace {

// The simulated card's PIN, as the kernel's PIN dialog would give it.
int CardOsEnvelopePin(const CqemPinPromptRequest&, CqemString& pin) {
  pin.SetText("123456");
  return 1;  // IDOK
}

// An item of a kernel job object (no job server behind it).
void AddEnvelopeJobItem(CqemWrapIqemJob& job, DWORD id, const std::string* text, LONG number = 0) {
  // With a text the item becomes a string and number is ignored; a null text makes it a number.
  // VariantClear() at the end releases the string, so the variant stays this function's own.
  VARIANT v;
  VariantInit(&v);
  if (text) {
    CqemString value;
    value.SetText(text->c_str());
    v.vt = VT_BSTR;
    v.bstrVal = qem::kernel::NewBstr(value);
  } else {
    v.vt = VT_I4;
    v.lVal = number;
  }
  EXPECT_EQ(job.AddItem(id, v), QEM_S_OK);
  VariantClear(&v);
}

// An envelope openssl made for the CardOS card's key opens through the kernel's envelope job:
// the recipient found among the card's keys, the PIN asked and verified by the card, the key
// deciphered by the card (qem1cm44, qem0pcsc, pcscd, vpcd), the content written. No card
// application here knows the CardOS card, so the test registers its key and PIN as one would:
// Erika's encryption key on the card, her encryption certificate with it.
TEST_F(FamilyRoad, AnOpensslEnvelopeForTheCardOsKeyOpensThroughTheKernelsEnvelopeJob) {
  // The envelope is made for the encryption certificate, so the card must hold that certificate's
  // private key instead of the one from its profile.
  Insert("cardos-m44", Pki(qem::testing::kEncryptionKey));
  ASSERT_EQ(Identify(), QEM_S_OK) << Log();
  ASSERT_TRUE(m_entry && m_entry->m_pCard);
  CqemCardEntry* card = m_entry->m_pCard;
  auto pin = std::make_unique<CqemPinEntry>();
  pin->m_strName.SetText("SigG;");
  // The same reference as m_strCardReference below, once in decimal and once in hex: 81 hex is 8 *
  // 16 + 1 = 129.
  pin->m_strReferenceId.SetText("129");
  pin->m_strDisplayName.SetText("Signatur-PIN");
  pin->m_strCardReference.SetText("81");
  card->m_pins.Add(std::move(pin));
  auto key = std::make_unique<CqemCardKeyEntry>();
  const std::string der = qem::testing::ReadFileOrEmpty(Pki(qem::testing::kEncryptionCertDer));
  // The bytes must be in place before Decode() can read the certificate from them.
  ASSERT_EQ(key->m_certificate.m_der.SetBytes(der.data(), static_cast<DWORD>(der.size())), 1u);
  ASSERT_EQ(key->m_certificate.Decode(), 1u);
  // Both PIN lists name the entry added above, semicolon included; the texts have to agree for the
  // key to lead to its PIN.
  key->m_strFirstUsePins.SetText("SigG;");
  key->m_strSecondUsePins.SetText("SigG;");
  key->m_strKind2Text.SetText("PKCS1");
  key->m_strContainerName.SetText((m_reader + ";CardOS;02").c_str());
  card->m_keys.Add(std::move(key));

  const std::string document = qem::testing::TempPath("Angebot Los 9.pdf");
  const std::string envelope = qem::testing::TempPath("Angebot Los 9.pdf.p7m");
  const std::string opened = qem::testing::TempPath("geoeffnet.pdf");
  const std::string content = "%PDF-1.4\nAngebot fuer Los 9, Summe 4.321,00 EUR\n";
  qem::testing::WriteWholeFile(document, content);
  // The -binary option keeps the line ends as they are. Without it openssl would turn each LF into
  // CR LF, and the opened file would no longer equal content.
  const auto made = qem::testing::RunCommand({"openssl", "cms", "-encrypt", "-binary", "-outform", "DER",
                                              "-aes-256-cbc", "-in", document, "-out", envelope,
                                              Pki(qem::testing::kEncryptionCert)});
  ASSERT_EQ(made.exitCode, 0) << made.output;

  qem::test::SetUiHook(&CqemUiHooks::pinPrompt, &CardOsEnvelopePin);
  // Drops the commands of the identification, so that the search below sees only what the envelope
  // job sent.
  m_engine->ClearLog();
  CqemSEM kernel;
  CqemWrapIqemJob job;
  AddEnvelopeJobItem(job, QEMJOB_NP_INPUTFILENAME, &envelope);
  AddEnvelopeJobItem(job, QEMJOB_NP_OUTPUTFILENAME, &opened);
  AddEnvelopeJobItem(job, QEMJOB_NP_FILETYPE, nullptr, 1);
  constexpr DWORD kDevelopeFileKind = 5;
  CqemFileJob develope(kDevelopeFileKind, kernel);
  const DWORD result = develope.Run(&job);
  // The hook is global to the process; left in place, it would answer the PIN prompts of later
  // tests too.
  qem::test::SetUiHook(&CqemUiHooks::pinPrompt, nullptr);
  EXPECT_EQ(result, QEM_S_OK) << Log();
  EXPECT_EQ(qem::testing::ReadFileOrEmpty(opened), content);
  bool deciphered = false;
  // The right content alone would not show where the key was opened, so the log is searched for a
  // PSO DECIPHER with data. The casts are needed because char may be signed, and 0x80 would then
  // compare as a negative number.
  for (const auto& record : m_engine->Log())
    if (record.apdu.size() > 4 && static_cast<unsigned char>(record.apdu[1]) == 0x2A &&
        static_cast<unsigned char>(record.apdu[2]) == 0x80 && static_cast<unsigned char>(record.apdu[3]) == 0x86)
      deciphered = true;
  EXPECT_TRUE(deciphered) << "the key was deciphered by the card";
}

}  // namespace
