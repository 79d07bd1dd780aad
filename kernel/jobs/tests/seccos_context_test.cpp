// The banking context over cards in the kernel's card list: a SECCOS card with a signature and
// an authentication certificate opens it (reader, card and identification written), the state
// job reports it and the close job ends it; cards that do not qualify leave it closed, and
// several cards ask the chooser.
#include <gtest/gtest.h>

#include "core/base/result_codes.h"
#include "core/config/module_job_ids.h"
#include "kernel/cards/card_layer.h"
#include "kernel/jobs/seccos_context.h"
#include "kernel/testing/data_job_fixture.h"
#include "kernel/testing/ui_hook.h"
#include "platform/contract/result_codes.h"
#include "platform/contract/signing_ids.h"
#include "testing/files.h"
#include "testing/pki/test_pki.h"

namespace {

using namespace data_job_test;

// These kinds go to RunFile, and each is paired with its own job id in NewJob: 0x4500 opens,
// 0x4600 closes and 0x4700 reads the state.
constexpr DWORD kOpen = 13, kClose = 14, kState = 15;
constexpr DWORD kReader = 0x80001110u, kCardType = 0x80001280u, kCardName = 0x80001230u,
                kOutput = 0x800010D0u;

std::string Der(std::string_view name) {
  return qem::testing::ReadWholeFile(qem::testing::PkiFile(name));
}

// A card in a present reader with a key entry per certificate (select paths "0" ...).
std::shared_ptr<CqemCardEntry> AddCard(const char* reader, const char* name, const char* type,
                                       const std::vector<std::string>& certificates) {
  // ATR text, card name and select path reappear in the context as the container, for example
  // "3BFF1800;Karte B;1" for the second key of Karte B.
  auto card = std::make_shared<CqemCardEntry>();
  card->m_pTokenEntry = std::make_shared<CqemTokenEntry>();
  card->m_pTokenEntry->m_strReaderName.SetText(reader);
  // The value 8 stands for a present reader here; a test sets 0 to turn it into a placeholder.
  card->m_pTokenEntry->m_lTokenKind = 8;
  card->m_strAtrText.SetText("3BFF1800");
  card->m_strCardName.SetText(name);
  card->m_strApplicationText.SetText(type);
  // The index becomes the select path, so the order of the certificates decides the last part of
  // the container name.
  for (std::size_t i = 0; i < certificates.size(); ++i) {
    CqemCardKeyEntry* key = card->m_keys.AddNew();
    key->m_strSelectPath.SetText(std::to_string(i).c_str());
    static_cast<void>(key->m_certificate.m_der.SetBytes(certificates[i].data(),
                                                        static_cast<DWORD>(certificates[i].size())));
    EXPECT_EQ(key->m_certificate.Decode(), 1u);
  }
  // The list and the caller share the card, so a test can still change it after it was added.
  static_cast<void>(CqemKernelCardLayer().AddCard(card));
  return card;
}

// Card list, context and chooser hook outlive a test, so each test starts from an empty list and a
// closed context.
class SeccosContext : public DataJobTest {
 protected:
  void SetUp() override {
    DataJobTest::SetUp();
    CqemKernelCardLayer().Clear();
    CqemKernelSeccosContext() = CqemSeccosContext{};
  }
  void TearDown() override {
    // The hook set by a test captures that test's locals by reference. They are gone by now, so it
    // must not stay installed.
    qem::test::SetUiHook(&CqemUiHooks::chooseSeccosCertificate, nullptr);
    CqemKernelCardLayer().Clear();
    CqemKernelSeccosContext() = CqemSeccosContext{};
    DataJobTest::TearDown();
  }
  DWORD Run(DWORD kind, platform::ComPtr<IqemJob>& job) { return RunFile(kind, job.Get()); }

  // erika: nonRepudiation; ocsp: digitalSignature only.
  const std::string m_signature = Der(qem::testing::kSignerCertDer);
  // Key usage tells the two roles apart, which is why the tests can build a qualifying or a
  // failing card just by choosing among these certificates.
  const std::string m_authentication = Der("ocsp.der");
};

TEST_F(SeccosContext, OpensReportsAndClosesTheContextOfOneCard) {
  // The authentication certificate is added first, so its container ends in ";0" and the
  // signature's in ";1". Swapping them would change the strings expected below.
  AddCard("Leser 1", "Sparkasse 4711", "SECCOS Bankkarte", {m_authentication, m_signature});
  auto open = NewJob(0x4500, {});
  EXPECT_EQ(Run(kOpen, open), QEM_S_OK);
  EXPECT_EQ(Item(open.Get(), kReader), "Leser 1");
  EXPECT_EQ(Item(open.Get(), kCardType), "SECCOS Bankkarte");
  EXPECT_EQ(Item(open.Get(), kCardName), "Sparkasse 4711");
  EXPECT_EQ(CqemSeccosContextUsable(), QEM_S_OK);
  EXPECT_EQ(CqemKernelSeccosContext().signature.container, "3BFF1800;Sparkasse 4711;1");

  // While the context is open, the state job gives "1" and the container of the authentication
  // key, not that of the signature key.
  auto state = NewJob(0x4700, {});
  EXPECT_EQ(Run(kState, state), QEM_S_OK);
  EXPECT_EQ(Item(state.Get(), kOutput), "1");
  EXPECT_EQ(Item(state.Get(), QEMJOB_NP_TOKEN_CONTAINER), "3BFF1800;Sparkasse 4711;0");

  auto close = NewJob(0x4600, {});
  EXPECT_EQ(Run(kClose, close), QEM_S_OK);
  // Closing is not repeatable: a second close is refused with QEM_E_INVALID_PARAMETER. Asking for
  // the state still succeeds and gives "0" with an empty container.
  auto again = NewJob(0x4600, {});
  EXPECT_EQ(Run(kClose, again), QEM_E_INVALID_PARAMETER);
  auto closed = NewJob(0x4700, {});
  EXPECT_EQ(Run(kState, closed), QEM_S_OK);
  EXPECT_EQ(Item(closed.Get(), kOutput), "0");
  EXPECT_EQ(Item(closed.Get(), QEMJOB_NP_TOKEN_CONTAINER), "");
  EXPECT_EQ(CqemSeccosContextUsable(), QEM_E_BAD_HANDLE);
}

TEST_F(SeccosContext, CardsThatDoNotQualifyLeaveItClosed) {
  // Each case breaks exactly one condition and keeps the others, so a failure points to the check
  // that was lost.
  const struct {
    const char* type;
    bool signature, authentication, present;
  } kCases[] = {
      {"SECCOS Bankkarte", true, false, true},   // only a signature key
      {"SECCOS Bankkarte", false, true, true},   // only an authentication key
      {"STARCOS 3.5", true, true, true},         // not a SECCOS card
      {"SECCOS Bankkarte", true, true, false},   // its reader is a placeholder
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.type);
    // Without this the card of the previous case would still be in the list, and the job would see
    // several cards.
    CqemKernelCardLayer().Clear();
    std::vector<std::string> certificates;
    if (c.signature) certificates.push_back(m_signature);
    if (c.authentication) certificates.push_back(m_authentication);
    auto card = AddCard("Leser 1", "Karte", c.type, certificates);
    // The card is already in the list; the change reaches it through the shared entry.
    if (!c.present) card->m_pTokenEntry->m_lTokenKind = 0;
    auto open = NewJob(0x4500, {});
    EXPECT_EQ(Run(kOpen, open), QEM_E_BAD_HANDLE);
    EXPECT_EQ(Item(open.Get(), kReader), "-");
    EXPECT_FALSE(CqemKernelSeccosContext().open);
  }
}

// Both cards qualify, so the job can't pick one itself. The same hook serves three runs, steered
// through answer and result.
TEST_F(SeccosContext, TwoCardsAskForTheAuthenticationCertificate) {
  AddCard("Leser 1", "Karte A", "SECCOS", {m_authentication, m_signature});
  AddCard("Leser 2", "Karte B", "SECCOS", {m_authentication, Der("package_signer.der"), m_signature});
  std::vector<std::string> offered;
  std::vector<std::string> answer;
  DWORD result = QEM_E_CANCELLED;
  // The hook records what was offered and returns the current values of answer and result, so
  // changing those two variables is enough to script the next run.
  qem::test::SetUiHook(&CqemUiHooks::chooseSeccosCertificate, [&](CqemWrapIqemJob&, const std::vector<std::string>& certificates,
                           std::vector<std::string>& chosen) {
    offered = certificates;
    chosen = answer;
    return result;
  });
  auto cancelled = NewJob(0x4500, {});
  EXPECT_EQ(Run(kOpen, cancelled), QEM_E_CANCELLED);
  // The two cards hold five certificates, two of them m_signature, and three are offered.
  EXPECT_EQ(offered.size(), 3u);
  EXPECT_FALSE(CqemKernelSeccosContext().open);

  result = QEM_S_OK;
  // Exactly one certificate has to come back from the chooser. Two are refused even though the
  // hook reports success.
  answer = {m_authentication, Der("package_signer.der")};
  auto two = NewJob(0x4500, {});
  EXPECT_EQ(Run(kOpen, two), QEM_E_EXCEPTION);

  // Only Karte B holds this certificate, at index 1, so the choice settles both the reader, "Leser
  // 2", and the container ending in ";1".
  answer = {Der("package_signer.der")};
  auto chosen = NewJob(0x4500, {});
  EXPECT_EQ(Run(kOpen, chosen), QEM_S_OK);
  EXPECT_EQ(Item(chosen.Get(), kReader), "Leser 2");
  EXPECT_EQ(CqemKernelSeccosContext().current.container, "3BFF1800;Karte B;1");
}

}  // namespace
