// The banking jobs with the banking context of a SECCOS card in the kernel's card list and the
// data jobs' test card for its keys: the bank's signature made by openssl cms, the document of
// 0x4400 verified by openssl cms with both signers; the options the jobs change hold their old
// values after every run; a data hash that does not match stops the kernel; a key the card
// application registered under a container of its own is signed with under that name.
#include <gtest/gtest.h>

#include <map>

#include "core/base/result_codes.h"
#include "core/config/module_job_ids.h"
#include "kernel/base/ui_hooks.h"
#include "kernel/cards/card_layer.h"
#include "kernel/jobs/banking_jobs.h"
#include "kernel/jobs/seccos_context.h"
#include "kernel/jobs/signer.h"
#include "kernel/testing/data_job_fixture.h"
#include "kernel/testing/ui_hook.h"
#include "platform/contract/result_codes.h"
#include "platform/contract/signing_ids.h"
#include "testing/files.h"
#include "testing/pki/test_pki.h"

namespace {

using namespace data_job_test;
using qem::testing::PkiFile;

// These three are the job numbers RunFile is called with. The open job has to succeed before the
// other two, because they take the card's keys from the context it fills.
constexpr DWORD kSignature = 11, kAuthenticate = 12, kOpen = 13;
// The ids of the job items. The first five go into a job before it runs; kOut, kOutHash and
// kOutput are read back after it.
constexpr DWORD kUrl = 0x80000080u, kData = 0x80001630u, kBank = 0x80001600u, kHash = 0x80001510u,
                kAuthData = 0x80001040u, kOut = 0x800000A0u, kOutHash = 0x80001620u,
                kOutput = 0x800010D0u;

std::string Der(std::string_view name) { return qem::testing::ReadWholeFile(PkiFile(name)); }

// The raw 32 bytes of the digest, not hex, because of -binary. They come from openssl, so an
// expected value does not depend on the kernel's own hashing.
std::string Sha256(const std::string& bytes) {
  const std::string in = qem::testing::TempPath("sha.in");
  DataJobTest::Write(in, bytes);
  const auto digest = DataJobTest::Openssl({"dgst", "-sha256", "-binary", "-out", in + ".out", in});
  EXPECT_TRUE(digest.first) << digest.second;
  return DataJobTest::Read(in + ".out");
}

// The text for the kHash item: the 19 header bytes, then the 32 bytes of the digest, as Base64.
// That makes 51 bytes and so 68 characters without padding.
std::string HashText(const std::string& data) {
  static const std::string kHeader = signer_test::FromHex("3031300d060960864801650304020105000420");
  return DataJobTest::Base64(kHeader + Sha256(data));
}

// The fixture puts its own option store, dialog, trust anchors and card in place of the kernel's.
// All of these are registered globally, so whatever SetUp installs, TearDown has to take out
// again.
class BankingJobs : public DataJobTest {
 protected:
  void SetUp() override {
    DataJobTest::SetUp();
    // The card list and the context belong to the kernel, not to the fixture, so cards of an
    // earlier test would still be in them.
    CqemKernelCardLayer().Clear();
    CqemKernelSeccosContext() = CqemSeccosContext{};
    m_options = {{32, 0}, {65, 0}, {67, 1}, {68, 0}, {80, 1212}};
    // An id that is not in the map is reported as not set, and the value is left as it was.
    m_store.read = [this](DWORD id, DWORD& value) {
      const auto it = m_options.find(id);
      if (it == m_options.end()) return false;
      value = it->second;
      return true;
    };
    // Any id is accepted, and a new one adds an entry. An option a job should not touch therefore
    // shows up as well when the map is compared with kBefore.
    m_store.write = [this](DWORD id, DWORD value) {
      m_options[id] = value;
      return QEM_S_OK;
    };
    CqemSetBankingOptions(&m_store);
    CqemSetBankingTrustAnchors(&signer_test::Anchors());
    // Stands in for the dialog: it counts the calls, keeps the DER bytes of the bank's certificate
    // it is handed, and gives the answer the test has chosen. An answer of QEM_E_CANCELLED becomes
    // the job's result.
    qem::test::SetUiHook(&CqemUiHooks::bankingDialog, [this](CqemWrapIqemJob&, const CqemString&, CqemSigner&, const CqemCertificate& bank) {
      ++m_shown;
      m_bankShown.assign(reinterpret_cast<const char*>(bank.m_der.GetData()), bank.m_der.GetLength());
      return m_answer;
    });
    CqemSetDataJobCard(&m_card);

    // The SECCOS card: erika's certificate for signatures, the OCSP responder's for authentication.
    auto card = std::make_shared<CqemCardEntry>();
    card->m_pTokenEntry = std::make_shared<CqemTokenEntry>();
    card->m_pTokenEntry->m_strReaderName.SetText("Leser 1");
    card->m_pTokenEntry->m_lTokenKind = 8;
    card->m_strAtrText.SetText("3BFF1800");
    card->m_strCardName.SetText("Sparkasse 4711");
    card->m_strApplicationText.SetText("SECCOS Bankkarte");
    // The order matters. The responder's key becomes entry 0 with select path 1, erika's becomes
    // entry 1 with select path 2, and the tests expect exactly these numbers for authentication
    // and signature.
    for (const std::string& der : {Der("ocsp.der"), Der(qem::testing::kSignerCertDer)}) {
      CqemCardKeyEntry* key = card->m_keys.AddNew();
      // The count is taken after AddNew, so the paths start at 1.
      key->m_strSelectPath.SetText(std::to_string(card->m_keys.GetCount()).c_str());
      // Named by its own container, as the card list names a card application's keys.
      key->m_strContainerName = card->m_strAtrText;
      // For the second key this gives "3BFF1800;Sparkasse 4711;2".
      key->m_strContainerName.Append(";").AppendString(card->m_strCardName).Append(";").AppendString(key->m_strSelectPath);
      static_cast<void>(key->m_certificate.m_der.SetBytes(der.data(), static_cast<DWORD>(der.size())));
      // Decode works on the DER bytes set just before, so the two lines cannot change places.
      ASSERT_EQ(key->m_certificate.Decode(), 1u);
    }
    static_cast<void>(CqemKernelCardLayer().AddCard(card));
    // Runs last, since the context is made from the card list and the card must already be in it.
    // A failure here ends the test before its body runs.
    auto open = NewJob(0x4500, {});
    ASSERT_EQ(RunFile(kOpen, open.Get()), QEM_S_OK);
  }
  // The hook and the option store capture this fixture, and the kernel holds a pointer to m_store,
  // so they are unhooked while the fixture still exists. The base class cleans up last.
  void TearDown() override {
    qem::test::SetUiHook(&CqemUiHooks::bankingDialog, nullptr);
    CqemSetBankingTrustAnchors(nullptr);
    CqemSetBankingOptions(nullptr);
    CqemKernelCardLayer().Clear();
    CqemKernelSeccosContext() = CqemSeccosContext{};
    DataJobTest::TearDown();
  }

  // openssl cms -sign of the data, detached, by the bank (or another signer).
  std::string BankSignature(const std::string& data, const std::string& signer = "bank") {
    // Every call overwrites data.txt and bank.p7s. The signature is returned as bytes, so a test
    // can make a second one and still use the first.
    Write(File("data.txt"), data);
    // Without -nodetach the data itself stays out of the signature. With -binary openssl does not
    // turn the line feed at the end of the data into CRLF, which would change the digest that is
    // signed.
    const auto made = Openssl({"cms", "-sign", "-binary", "-md", "sha256", "-outform", "DER", "-in",
                               File("data.txt"), "-out", File("bank.p7s"), "-signer",
                               PkiFile(signer + ".pem"), "-inkey", PkiFile(signer + ".key")});
    EXPECT_TRUE(made.first) << made.second;
    return Read(File("bank.p7s"));
  }

  // The hash is passed as finished text from HashText, and apart from the data, so that a test can
  // hand in one that does not match. The other three values are turned into Base64 here.
  platform::ComPtr<IqemJob> SignatureJob(const std::string& data, const std::string& bank,
                                         const std::string& hash) {
    return NewJob(0x4400, {{kUrl, Base64("https://bank.example/hbci")},
                           {kData, Base64(data)},
                           {kBank, Base64(bank)},
                           {kHash, hash}});
  }

  // Has to hold the same five values SetUp gives m_options. Comparing whole maps finds a changed
  // value as well as an added id.
  const std::map<DWORD, DWORD> kBefore = {{32, 0}, {65, 0}, {67, 1}, {68, 0}, {80, 1212}};
  std::map<DWORD, DWORD> m_options;
  CqemBankingOptions m_store;
  // Option 80 starts at 1212 while this key wants 1216, so a job that did not put the option back
  // would fail the comparison with kBefore.
  TestDataCard m_card{[] {
    auto key = signer_test::Key::Erika();
    key.defaultDigest = 1216;  // SHA-256: option 80 changes for the signature
    return key;
  }()};
  DWORD m_answer = QEM_S_OK;
  int m_shown = 0;
  std::string m_bankShown;
};

// The whole way of a signature job: the dialog gets the bank's certificate, the card is asked for
// the second key, and the resulting document carries the bank's signer and the user's.
TEST_F(BankingJobs, SignatureAddsTheUsersSignerBesideTheBanks) {
  const std::string data = "Ueberweisung 100,00 EUR an DE02120300000000202051\n";
  auto job = SignatureJob(data, BankSignature(data), HashText(data));
  EXPECT_EQ(RunFile(kSignature, job.Get()), QEM_S_OK) << Read(m_log);
  EXPECT_EQ(m_shown, 1);
  EXPECT_EQ(m_bankShown, Der("bank.der"));
  EXPECT_EQ(Item(job.Get(), QEMJOB_NP_TOKEN_CONTAINER), "3BFF1800;Sparkasse 4711;2");
  // Without this check the loop below would pass even if the card had not been asked for a key.
  ASSERT_FALSE(m_card.m_containers.empty());
  for (const std::string& asked : m_card.m_containers)
    EXPECT_EQ(asked, "3BFF1800;Sparkasse 4711;2") << "the signer looks the key up by the context's container";
  EXPECT_EQ(m_options, kBefore);

  // The same item is read as the text the job stored and as the bytes of the document. The output
  // hash covers the text, and unlike the kHash item it has no header before the digest.
  const std::string text = Item(job.Get(), kOut);
  const std::string document = Bytes(job.Get(), kOut);
  EXPECT_EQ(Item(job.Get(), kOutHash), Base64(Sha256(text)));
  Write(File("both.p7m"), document);
  // No -content is given, so this succeeds only if the document contains the data. With -verify,
  // -signer names a file that receives the signers' certificates, and -purpose any drops the check
  // of what the certificates may be used for.
  const auto verified = Openssl({"cms", "-verify", "-binary", "-inform", "DER", "-in", File("both.p7m"),
                                 "-CAfile", PkiFile(qem::testing::kRsaChain), "-purpose", "any", "-out",
                                 File("content"), "-signer", File("signers.pem")});
  ASSERT_TRUE(verified.first) << verified.second;
  EXPECT_EQ(Read(File("content")), data);
  const std::string signers = Read(File("signers.pem"));
  std::size_t count = 0;
  // There is one such line for each certificate in the PEM file. The search goes on one character
  // after the last match so that it does not find the same one again.
  for (std::size_t at = signers.find("BEGIN CERTIFICATE"); at != std::string::npos;
       at = signers.find("BEGIN CERTIFICATE", at + 1))
    ++count;
  EXPECT_EQ(count, 2u) << "the bank and the user";
  EXPECT_NE(Read(m_log).find("< SignData, rv == 0x21000001"), std::string::npos);
}

TEST_F(BankingJobs, AKeyRegisteredUnderItsOwnContainerIsFoundByIt) {
  // A card application may name a key by a container of its own rather than by the card
  // list's "ATR;card name;select path": the jobs sign under that name, and the kernel's own
  // look-up finds the key by what the job names.
  const std::string data = "Ueberweisung 2,00 EUR\n";
  // The entry is the index in the order of SetUp: 1 is erika's key, 0 the responder's. The flag
  // selects which of the two jobs runs.
  const struct {
    const char* what;
    DWORD entry;  // of the card list's card
    bool signature;
    const char* container;
  } kCases[] = {
      {"the signature key", 1, true, "3BFF1800;Sparkasse 4711;QES-Signatur"},
      {"the authentication key", 0, false, "3BFF1800;Sparkasse 4711;Authentisierung"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    CqemCardKeyEntry* entry = CqemKernelCardLayer().Cards().front()->m_keys.GetAt(c.entry);
    ASSERT_NE(entry, nullptr);
    // The name is changed first and the open job run afterwards, so that the context is built from
    // the new name and not the one SetUp gave.
    entry->m_strContainerName.SetText(c.container);
    auto open = NewJob(0x4500, {});
    ASSERT_EQ(RunFile(kOpen, open.Get()), QEM_S_OK);
    // The names recorded so far belong to the key of the turn before and would fail the comparison
    // below.
    m_card.m_containers.clear();
    // The authentication job ends with this answer if it is not QEM_S_OK, so it is set here and
    // not left to whatever value stands.
    s_confirmAnswer = QEM_S_OK;
    auto job = c.signature ? SignatureJob(data, BankSignature(data), HashText(data))
                           : NewJob(0x4410, {{kAuthData, Base64(data)}, {kHash, HashText(data)}});
    EXPECT_EQ(RunFile(c.signature ? kSignature : kAuthenticate, job.Get()), QEM_S_OK) << Read(m_log);
    const std::string named = Item(job.Get(), QEMJOB_NP_TOKEN_CONTAINER);
    EXPECT_EQ(named, c.container);
    ASSERT_FALSE(m_card.m_containers.empty());
    for (const std::string& asked : m_card.m_containers) EXPECT_EQ(asked, c.container);
    CqemSignerKey key;
    ASSERT_EQ(CqemKernelSignerCard().FindKey(CqemString(named.c_str()), key), QEM_S_OK);
    // Compares pointers: the look-up must lead to the very entry of the card list, not to another
    // one with the same name.
    EXPECT_EQ(key.key, entry);
  }
}

// The hash is right in every case, so each failure comes from the cause its row names. A "-" means
// that the job has no such item.
TEST_F(BankingJobs, FailuresLeaveTheOptionsAndWriteNoSignature) {
  const std::string data = "Dauerauftrag 20,00 EUR\n";
  const std::string bank = BankSignature(data);
  const struct {
    const char* what;
    std::string bank;
    DWORD answer;
    DWORD expected;
  } kCases[] = {
      {"the dialog is cancelled", bank, QEM_E_CANCELLED, QEM_E_CANCELLED},
      {"no bank policy", BankSignature(data, "bank_nopolicy"), QEM_S_OK, QEM_E_NOT_INITIALIZED},
      {"not a signature", "no signature", QEM_S_OK, QEM_E_INVALID_PARAMETER},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    // Only the first row cancels. The others would go on past the dialog, so their errors come
    // from the bank's signature.
    m_answer = c.answer;
    auto job = SignatureJob(data, c.bank, HashText(data));
    EXPECT_EQ(RunFile(kSignature, job.Get()), c.expected) << Read(m_log);
    EXPECT_EQ(Item(job.Get(), kOut), "-");
    EXPECT_EQ(m_options, kBefore);
  }
}

// Here the job fails later than in the cases above, after option 80 was changed for the signature,
// so restoring it must also work on the way out of an error.
TEST_F(BankingJobs, ASigningThatFailsOnTheCardPutsOption80Back) {
  auto key = signer_test::Key::Erika();
  key.defaultDigest = 1216;
  key.tamper = true;  // the card's signature does not verify: the kernel stops
  TestDataCard tampered(key);
  // This card is a local variable, so m_card is registered again before it goes. The checks in
  // between are EXPECTs for that reason: an ASSERT would return early and leave the kernel with a
  // pointer to a dead object.
  CqemSetDataJobCard(&tampered);
  const std::string data = "Ueberweisung 1,00 EUR\n";
  auto job = SignatureJob(data, BankSignature(data), HashText(data));
  EXPECT_EQ(RunFile(kSignature, job.Get()), kQemStatusSelfCheckFailed) << Read(m_log);
  EXPECT_EQ(Item(job.Get(), kOut), "-");
  EXPECT_EQ(m_options, kBefore);
  CqemSetDataJobCard(&m_card);
}

// Runs the job once to its end and once cancelled. The options must be back both times, and the
// key's container is in the job even after a cancel.
TEST_F(BankingJobs, AuthenticationRestoresEveryOptionItChanged) {
  const std::string data = "challenge 8F3A";
  for (const DWORD answer : {QEM_S_OK, QEM_E_CANCELLED}) {
    SCOPED_TRACE(answer);
    s_confirmAnswer = answer;
    auto job = NewJob(0x4410, {{kAuthData, Base64(data)}, {kHash, HashText(data)}});
    const DWORD result = RunFile(kAuthenticate, job.Get());
    EXPECT_EQ(m_options, kBefore) << "32, 65, 67, 68 and 80";
    EXPECT_EQ(Item(job.Get(), QEMJOB_NP_TOKEN_CONTAINER), "3BFF1800;Sparkasse 4711;1");
    // A cancelled job has no output, so there is nothing to verify and the turn ends here.
    if (answer != QEM_S_OK) {
      EXPECT_EQ(result, QEM_E_CANCELLED);
      EXPECT_EQ(Item(job.Get(), kOutput), "-");
      continue;
    }
    ASSERT_EQ(result, QEM_S_OK) << Read(m_log);
    Write(File("auth.p7m"), Bytes(job.Get(), kOutput));
    // Again no -content: the message brings its own data, which openssl writes to auth.out for the
    // comparison below.
    const auto verified = Openssl({"cms", "-verify", "-binary", "-inform", "DER", "-in", File("auth.p7m"),
                                   "-CAfile", PkiFile(qem::testing::kRsaChain), "-purpose", "any",
                                   "-out", File("auth.out")});
    EXPECT_TRUE(verified.first) << verified.second;
    EXPECT_EQ(Read(File("auth.out")), data);
  }
}

TEST_F(BankingJobs, AHashThatDoesNotMatchStopsTheKernel) {
  const std::string data = "Ueberweisung 5,00 EUR\n";
  // A well-formed hash of other data, one space longer, so the job fails on the comparison and not
  // on the form of the item.
  const std::string wrong = HashText(data + " ");
  auto signature = SignatureJob(data, BankSignature(data), wrong);
  EXPECT_EQ(RunFile(kSignature, signature.Get()), QEM_E_FAILURE);
  EXPECT_NE(Read(m_log).find("\tError:Hashwert der Daten falsch!"), std::string::npos);
  // The mismatch is found before the dialog is shown.
  EXPECT_EQ(m_shown, 0);
  // This job has the right hash and would succeed on its own. It fails because the job before it
  // has stopped the kernel.
  auto next = NewJob(0x4410, {{kAuthData, Base64(data)}, {kHash, HashText(data)}});
  EXPECT_EQ(RunFile(kAuthenticate, next.Get()), QEM_E_FAILURE) << "the kernel refuses further jobs";
  EXPECT_EQ(m_options, kBefore);
}

TEST_F(BankingJobs, MissingItemsAreRefusedBeforeTheCard) {
  const std::string data = "x";
  // The bank item is no signature either, and that gives the same result code. The log line
  // checked below shows that it was the missing URL that ended the job.
  auto noUrl = NewJob(0x4400, {{kData, Base64(data)}, {kBank, Base64("b")}, {kHash, HashText(data)}});
  EXPECT_EQ(RunFile(kSignature, noUrl.Get()), QEM_E_INVALID_PARAMETER);
  EXPECT_NE(Read(m_log).find("\tError:Url nicht vorhanden!"), std::string::npos);
  auto noHash = NewJob(0x4410, {{kAuthData, Base64(data)}});
  EXPECT_EQ(RunFile(kAuthenticate, noHash.Get()), QEM_E_INVALID_PARAMETER);
  // One sum for both counters: neither the card was used nor the dialog shown.
  EXPECT_EQ(m_card.m_used + m_shown, 0);
}

}  // namespace
