// The OCSP query dialog against a fixture front module: progress, outcomes, cancel.
#include "kernel/dialogs/ocsp_query_dialog.h"

#include <gtest/gtest.h>

#include <QProgressBar>

#include "core/cert/certificate.h"
#include "core/config/module.h"
#include "core/ocsp/ocsp_response.h"
#include "kernel/dialogs/cert_viewer.h"
#include "kernel/dialogs/tests/dialog_test_support.h"
#include "platform/os/library.h"
#include "platform/suite/ctl/controls.h"
#include "platform/ui/qt/dialog_script.h"
#include "testing/command.h"
#include "testing/files.h"
#include "testing/loopback_server.h"
#include "testing/pki/test_pki.h"

namespace {

using platform::ui::DialogScript;
using platform::ui::DialogStep;

// The rows fix three regimes. With a total, the value fits 40 + 50 * done / total: 3 of 6 gives
// 65, 2 of 2 gives 90. With both counts zero, the bar gains 10 and stops at 40. With done past the
// total it steps by position: 50 goes to 90, 90 to 100, and 100 stays. A zero total with done 100
// gives 42, so that row must not divide by the total.
TEST(OcspProgress, FollowsTheCountsAndCreepsWithoutThem) {
  struct Case {
    int position;
    DWORD total, done;
    int expected;
  };
  const Case kCases[] = {
      {0, 6, 3, 65},  {0, 0, 0, 10},   {30, 0, 0, 40},   {40, 0, 0, 40},  {0, 2, 2, 90},
      {50, 6, 7, 90}, {90, 6, 7, 100}, {100, 6, 7, 100}, {0, 0, 100, 42},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::to_string(c.position) + " " + std::to_string(c.total) + "/" +
                 std::to_string(c.done));
    EXPECT_EQ(CqemOcspProgress(c.position, c.total, c.done), c.expected);
  }
}

class OcspQueryTest : public DialogTest {
 protected:
  using PlanFn = void (*)(const DWORD*, int, LONG, const char*, int);
  void SetUp() override {
    DialogTest::SetUp();
    ASSERT_TRUE(CqemSucceeded(m_module.Load(QEM_OCSP_FRONT_FIXTURE)));
    // These pointers lead into the loaded module, so they may be called only between Load here and
    // Unload in TearDown.
    m_plan = reinterpret_cast<PlanFn>(GetProcAddress(m_module.m_hInstance, "FixturePlan"));
    m_cancels = reinterpret_cast<int (*)()>(GetProcAddress(m_module.m_hInstance, "FixtureCancels"));
    m_closes = reinterpret_cast<int (*)()>(GetProcAddress(m_module.m_hInstance, "FixtureCloses"));
    // A fatal failure in SetUp makes gtest skip the test body, so Plan and the counters never run
    // through a null pointer.
    ASSERT_TRUE(m_plan && m_cancels && m_closes);
    m_erika = Load(qem::testing::kSignerCertDer);
    m_ca = Load(qem::testing::kIntermediateCertDer);
  }
  void TearDown() override {
    m_module.Unload();
    DialogTest::TearDown();
  }
  static std::unique_ptr<CqemCertificate> Load(std::string_view name) {
    auto certificate = std::make_unique<CqemCertificate>();
    const auto bytes = qem::testing::ReadPkiFile(name);
    // Both results are dropped on purpose of the cast, so the caller gets a certificate object
    // even when the bytes don't decode.
    static_cast<void>(certificate->m_der.SetBytes(bytes.data(), static_cast<DWORD>(bytes.size())));
    static_cast<void>(certificate->Decode());
    return certificate;
  }
  // The polls are a flat list of triples: a finished flag, the total, then the done count.
  // Eighteen values make six polls, and the integer division drops an incomplete triple. The
  // answer goes over with its length, so binary responses may contain zero bytes.
  void Plan(const std::vector<DWORD>& polls, LONG http, const std::string& answer) {
    m_plan(polls.data(), static_cast<int>(polls.size() / 3), http, answer.data(),
           static_cast<int>(answer.size()));
  }
  // A dialog polling the fixture's job by hand (OnTimer), without the event loop.
  std::unique_ptr<CqemOcspQueryDialog> Polled() {
    auto dialog = std::make_unique<CqemOcspQueryDialog>(nullptr);
    // The dialog gets raw pointers to objects the fixture owns, so it has to be destroyed before
    // the fixture's members are.
    dialog->m_pCertificate = m_erika.get();
    dialog->m_pIssuer = m_ca.get();
    dialog->m_pModule = &m_module;
    dialog->m_lJob = 1;
    // With a minute between timer ticks, the polls a test sees are the ones it makes itself
    // through OnTimer.
    dialog->m_nPollMs = 60000;
    dialog->m_pOptions = m_options.get();
    // ASSERT_TRUE can't be used here, because its bare return doesn't compile in a function that
    // returns a value.
    EXPECT_TRUE(dialog->OnInitDialog());
    return dialog;
  }

  CqemModule m_module;
  PlanFn m_plan = nullptr;
  int (*m_cancels)() = nullptr;
  int (*m_closes)() = nullptr;
  std::unique_ptr<CqemCertificate> m_erika, m_ca;
  std::unique_ptr<CqemOptionsClient> m_options = FileOptions({{0x3F, "dword:00000000"}}, "query");
};

TEST_F(OcspQueryTest, TheBarCreepsToFortyThenFollowsTheCountsAndAGoodAnswerIsChecked) {
  const std::string answer = qem::testing::ReadPkiText(qem::testing::kOcspResponseGood);
  // Five unfinished polls without counts, then one with 3 of 6 done.
  Plan({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 6, 3}, 200, answer);
  auto dialog = Polled();
  // The fourth poll reaches 40 and the fifth stays there, as nothing is known about the size yet.
  // The sixth brings the counts and gives 40 + 50 * 3 / 6 = 65.
  for (int expected : {10, 20, 30, 40, 40, 65}) {
    dialog->OnTimer();
    EXPECT_EQ(dialog->Progress()->value(), expected);
    EXPECT_FALSE(dialog->Done());
  }
  // The seventh poll lies past the end of the plan, and that ends the job.
  dialog->OnTimer();
  EXPECT_TRUE(dialog->Done());
  EXPECT_EQ(dialog->Progress()->value(), 100);
  EXPECT_TRUE(dialog->DetailsButton()->isEnabled());
  EXPECT_EQ(dialog->CloseButton()->text(), German(108));
  EXPECT_TRUE(dialog->StatusText()->Text().startsWith(German(4134)))
      << dialog->StatusText()->Text().toStdString();
  EXPECT_FALSE(dialog->CheckText().IsEmpty());
  // A job that ran to its end must not be cancelled as well.
  EXPECT_EQ(m_cancels(), 0);
}

TEST_F(OcspQueryTest, ErrorAnswersAndFailedTransfersHaveTheirTexts) {
  const std::string tryLater("\x30\x03\x0A\x01\x03", 5);
  struct Case {
    const char* name;
    LONG http;
    std::string answer;
    QString expected;
  };
  // The HTTP 500 row carries the same bytes as the tryLater row, so the different text comes from
  // the HTTP status alone. An empty answer with status 200 reads like a failed transfer, while
  // bytes that don't decode have a text of their own.
  const Case kCases[] = {
      {"tryLater", 200, tryLater, German(4142) + "\n" + German(801)},
      {"HTTP 500", 500, tryLater, German(4147)},
      {"no answer", 200, "", German(4147)},
      {"undecodable", 200, "\x30\x01", German(4133)},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // The set flag in the single triple finishes the job on the first OnTimer.
    Plan({1, 0, 0}, c.http, c.answer);
    auto dialog = Polled();
    dialog->OnTimer();
    EXPECT_TRUE(dialog->Done());
    EXPECT_EQ(dialog->StatusText()->Text(), c.expected);
    EXPECT_FALSE(dialog->DetailsButton()->isEnabled());
  }
}

TEST_F(OcspQueryTest, CancelBeforeTheEndAsksTheModuleOnceAndTheStarterClosesTheJob) {
  Plan({0, 0, 0, 0, 0, 0, 0, 0, 0}, 200, "");
  DialogStep cancel;
  cancel.button = "446";
  // The script is active before the first call, which must return 0 without using up the step; the
  // second call needs it to press the button.
  DialogScript::Activate(DialogScript({cancel}));
  EXPECT_EQ(CqemRunOcspQuery(nullptr, nullptr, m_erika.get(), &m_module), 0)
      << "nothing: no issuer";
  // Without candidates no issuer is found. Once the CA is in the list, the search returns the same
  // value that AddCopyUnique gave for it, and the certificate then knows its issuer. The second
  // query and the viewer below both depend on that.
  ASSERT_EQ(m_erika->FindIssuers(nullptr), 0u);
  CqemCertList candidates;
  ASSERT_EQ(candidates.AddCopyUnique(*m_ca), 0x21000001u);
  ASSERT_EQ(m_erika->FindIssuers(&candidates), 0x21000001u);
  EXPECT_EQ(CqemRunOcspQuery(nullptr, nullptr, m_erika.get(), &m_module, 60000, m_options.get()),
            kDialogCancel);
  EXPECT_TRUE(DialogScript::Failures().empty());
  EXPECT_EQ(m_cancels(), 1);
  EXPECT_EQ(m_closes(), 1);

  // The viewer offers the online status: the module can give one and the issuer is known.
  CqemCertViewDialog viewer(nullptr);
  viewer.m_pCertificate = m_erika.get();
  viewer.m_pOcspModule = &m_module;
  ASSERT_TRUE(viewer.OnInitDialog());
  // The viewer itself is never shown, so isVisible would be false in any case. isVisibleTo tells
  // whether the button would appear along with its parent.
  EXPECT_TRUE(viewer.OnlineButton()->isVisibleTo(&viewer));
}

TEST_F(OcspQueryTest, AnswersOfTheLoopbackResponderAreCheckedAndTellGoodFromRevoked) {
  auto server = qem::testing::StartOcspResponder();
  struct Case {
    std::string_view pem, der;
    std::string status;  // the dialog's text after the check
  };
  Case cases[] = {{qem::testing::kSignerCert, qem::testing::kSignerCertDer, {}},
                  {qem::testing::kRevokedSignerCert, qem::testing::kRevokedSignerCertDer, {}}};
  for (Case& c : cases) {
    SCOPED_TRACE(std::string(c.pem));
    const std::string answer = qem::testing::TempPath("live.ors");
    // The openssl client fetches a real response and -respout saves it for the fixture to replay.
    // With -noverify openssl leaves the response unverified, so the check under test is the
    // dialog's.
    const auto fetched = qem::testing::RunCommand(
        {"openssl", "ocsp", "-issuer", qem::testing::PkiFile(qem::testing::kIntermediateCert),
         "-cert", qem::testing::PkiFile(c.pem), "-url", server.url(), "-respout", answer,
         "-noverify"});
    ASSERT_EQ(fetched.exitCode, 0) << fetched.output << server.error_output();
    Plan({1, 0, 0}, 200, qem::testing::ReadWholeFile(answer));
    const auto certificate = Load(c.der);
    auto dialog = Polled();
    // Polled has set the fixture's own certificate; this swap must come before OnTimer, so that
    // the answer is checked against the certificate it was requested for.
    dialog->m_pCertificate = certificate.get();
    dialog->OnTimer();
    ASSERT_TRUE(dialog->Done());
    EXPECT_TRUE(dialog->DetailsButton()->isEnabled());
    c.status = dialog->StatusText()->Text().toStdString();
    // Good and revoked answers begin with the same text, so this prefix can't tell them apart. The
    // texts are kept for the comparison after the loop.
    EXPECT_EQ(c.status.rfind(German(4134).toStdString(), 0), 0u) << c.status;
    EXPECT_FALSE(dialog->CheckText().IsEmpty());
  }
  EXPECT_NE(cases[0].status, cases[1].status) << "good and revoked read differently";
  // The CA database revokes max at 2024-06-01 00:00 UTC.
  EXPECT_EQ(cases[0].status.find("1.6.2024"), std::string::npos) << cases[0].status;
  EXPECT_NE(cases[1].status.find("1.6.2024 00:00:00"), std::string::npos) << cases[1].status;
}

}  // namespace
