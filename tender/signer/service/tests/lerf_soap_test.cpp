// The client's road through the loopback service: login on demand, retries, the sheet queue,
// the session fault and the progress counter.
#include "tender/signer/service/lerf_soap.h"

#include <algorithm>

#include <QBuffer>
#include <QFile>
#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

#include "platform/ui/qt/dialog_script.h"
#include "tender/signer/service/tests/lerf_service_fixture.h"
#include "tender/signer/service/lerf_state.h"
#include "tender/signer/service/lerf_workers.h"
#include "tender/signer/service/login_dlg.h"

namespace {

using lerf_test::LerfServiceFixture;
using platform::ui::DialogScript;
using platform::ui::DialogStep;

DialogStep LoginStep(const std::string& user = lerf_test::kUser, const std::string& password = lerf_test::kPassword) {
  return {"LoginDlg", {{"lineEditName", user}, {"lineEditPwd", password}}, "buttonOk"};
}
DialogStep CancelLoginStep() { return {"LoginDlg", {}, "buttonCancel"}; }

struct Answer {
  QString code, result;
  void* aux = nullptr;
  int pending = -1;
};

// Every answer of one client, with the queue length seen as it arrived.
struct Answers {
  std::vector<Answer> checkUpdate, getFile, putLeb;
  explicit Answers(tenmark::LerfSoap& client) {
    QObject::connect(&client, &tenmark::LerfSoapInterface::checkUpdateResponsed,
                     [this](QString& c, QString& r, void*& a) { checkUpdate.push_back({c, r, a}); });
    QObject::connect(&client, &tenmark::LerfSoapInterface::getFileResponsed,
                     [this](QString& c, QString& r) { getFile.push_back({c, r}); });
    QObject::connect(&client, &tenmark::LerfSoapInterface::putLebResponsed,
                     [this, &client](QString& c, QString& r, void*& a) {
                       putLeb.push_back({c, r, a, client.pendingLebUploads()});
                     });
  }
};

class LerfSoapTest : public ::testing::Test {
 protected:
  void TearDown() override {
    EXPECT_TRUE(DialogScript::Failures().empty());
    DialogScript::Deactivate();
  }
};

TEST_F(LerfSoapTest, CheckUpdateBeforeLoginAsksForTheLoginAndThenAnswers) {
  LerfServiceFixture service("check_update");
  service.setScript("checkUpdate answer NEW_42\n");
  DialogScript::Activate(DialogScript({LoginStep()}));
  tenmark::LerfSoap client;
  Answers answers(client);
  QStringList states;
  QObject::connect(&client, &tenmark::LerfSoapInterface::stateChanged, [&](QString s) { states << s; });
  int marker = 0;
  client.checkUpdate(QStringLiteral("OLD_1"), &marker);
  ASSERT_TRUE(ProcessUntil([&] { return !answers.checkUpdate.empty() && !client.isPolling(); }));
  EXPECT_EQ(answers.checkUpdate[0].code, QString());
  EXPECT_EQ(answers.checkUpdate[0].result, QStringLiteral("NEW_42"));
  EXPECT_EQ(answers.checkUpdate[0].aux, &marker);
  EXPECT_EQ(DialogScript::StepsLeft(), 0u);
  // The request without a session never left the client; the login and the request did.
  EXPECT_EQ(service.requests(), (std::vector<std::string>{"login\t\tbieter", "checkUpdate\tsession-1\tOLD_1"}));
  EXPECT_EQ(states.last(), QStringLiteral("session-1"));
}

TEST_F(LerfSoapTest, WrongCredentialsAskAgainWithTheFaultAndRetryCancelStopsEverything) {
  LerfServiceFixture service("wrong_login");
  DialogScript::Activate(DialogScript({LoginStep("bieter", "falsch"), CancelLoginStep()}));
  tenmark::LerfSoap client;
  Answers answers(client);
  client.checkUpdate(QStringLiteral("OLD_1"), nullptr);
  ASSERT_TRUE(ProcessUntil([&] { return DialogScript::StepsLeft() == 0 && !client.isPolling(); }));
  QApplication::processEvents();
  EXPECT_EQ(client.loginDialog()->textLabelError->text(), QStringLiteral("Benutzername oder Kennwort falsch"));
  EXPECT_EQ(client.loginDialog()->buttonOk->text(), QStringLiteral("Retry"));
  EXPECT_TRUE(answers.checkUpdate.empty()) << "a cancelled login answers nothing";
  EXPECT_TRUE(tenmark::lerfSessionId().isNull());
}

TEST_F(LerfSoapTest, LogoutThenGetFileAsksAgainAndWritesThePackage) {
  LerfServiceFixture service("logout");
  DialogScript::Activate(DialogScript({LoginStep(), LoginStep()}));
  tenmark::LerfSoap client;
  Answers answers(client);
  QBuffer first;
  client.getFile(QStringLiteral("NEW_42"), &first);
  ASSERT_TRUE(ProcessUntil([&] { return answers.getFile.size() == 1; }));
  EXPECT_EQ(DialogScript::StepsLeft(), 1u);
  EXPECT_EQ(first.data(), QByteArray("PK-the-new-package\x01\x02"));
  EXPECT_FALSE(first.isOpen()) << "the client closes what it opened";
  EXPECT_EQ(client.loginDialog()->buttonOk->text(), QStringLiteral("Ok"));

  client.logout();
  EXPECT_TRUE(tenmark::lerfSessionId().isNull());
  QBuffer second;
  client.getFile(QStringLiteral("NEW_42"), &second);
  ASSERT_TRUE(ProcessUntil([&] { return answers.getFile.size() == 2 && !client.isPolling(); }));
  EXPECT_EQ(DialogScript::StepsLeft(), 0u) << "the second getFile asked for a login";
  EXPECT_EQ(answers.getFile[1].code, QString());
  EXPECT_EQ(second.data(), first.data());
}

TEST_F(LerfSoapTest, SessionFaultOnPutLebLogsInAgainAndSendsTheSameSheet) {
  LerfServiceFixture service("session_fault");
  service.setScript("putLeb fault ns:3 Sitzung abgelaufen\n");
  DialogScript::Activate(DialogScript({LoginStep(), LoginStep()}));
  tenmark::LerfSoap client;
  Answers answers(client);
  QBuffer sheet;
  sheet.setData("<leb>sheet one</leb>");
  int aux = 0;
  client.putLeb(QStringLiteral("IMP_7"), &sheet, &aux);
  ASSERT_TRUE(ProcessUntil([&] { return answers.putLeb.size() == 1 && !client.isPolling(); }));
  EXPECT_EQ(DialogScript::StepsLeft(), 0u);
  EXPECT_EQ(answers.putLeb[0].code, QString());
  EXPECT_EQ(answers.putLeb[0].aux, &aux);
  const auto requests = service.requests();
  ASSERT_EQ(requests.size(), 4u);
  EXPECT_EQ(requests[1], "putLeb\tsession-1\tIMP_7\tleb-1.bin");
  EXPECT_EQ(requests[3], "putLeb\tsession-2\tIMP_7\tleb-2.bin");
  EXPECT_EQ(service.recorded("leb-1.bin"), "<leb>sheet one</leb>");
  EXPECT_EQ(service.recorded("leb-2.bin"), "<leb>sheet one</leb>");
}

TEST_F(LerfSoapTest, ThreeSheetsGoOneAfterAnotherEachWithItsOwnAnswer) {
  LerfServiceFixture service("three_sheets");
  service.setScript("putLeb answer 101\nputLeb fault ns:5 Blatt fehlerhaft\nputLeb answer 103\n");
  DialogScript::Activate(DialogScript({LoginStep()}));
  tenmark::LerfSoap client;
  Answers answers(client);
  QBuffer sheets[3];
  int aux[3] = {};
  for (int i = 0; i < 3; ++i) {
    sheets[i].setData(QByteArray("sheet ") + QByteArray::number(i));
    client.putLeb(QStringLiteral("IMP_7"), &sheets[i], &aux[i]);
  }
  EXPECT_EQ(client.pendingLebUploads(), 2);
  ASSERT_TRUE(ProcessUntil([&] { return answers.putLeb.size() == 3 && !client.isPolling(); }));
  const std::vector<std::pair<QString, QString>> expected = {
      {"", "101"}, {"5", "Blatt fehlerhaft"}, {"", "103"}};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(answers.putLeb[i].code, expected[i].first);
    EXPECT_EQ(answers.putLeb[i].result, expected[i].second);
    EXPECT_EQ(answers.putLeb[i].aux, &aux[i]);
    EXPECT_EQ(answers.putLeb[i].pending, 2 - i);
    EXPECT_EQ(service.recorded("leb-" + std::to_string(i + 1) + ".bin"), "sheet " + std::to_string(i));
  }
}

TEST_F(LerfSoapTest, ProgressCountsWhileARequestRunsAndEndsAtZero) {
  LerfServiceFixture service("progress", {.delayMs = 1500});
  service.setScript("checkUpdate answer NEW_1\n");
  DialogScript::Activate(DialogScript({LoginStep()}));
  tenmark::LerfSoap client;
  Answers answers(client);
  std::vector<int> counts;
  QObject::connect(&client, &tenmark::LerfSoapInterface::progress, [&](int c) { counts.push_back(c); });
  client.checkUpdate(QStringLiteral("OLD_1"), nullptr);
  ASSERT_TRUE(ProcessUntil([&] { return !answers.checkUpdate.empty() && !client.isPolling(); }));
  ASSERT_GE(counts.size(), 6u);
  EXPECT_EQ(counts.back(), 0);
  // After the login's reset to 0, each tick is one more than the last until the final 0.
  const std::vector<int> body(counts.begin(), counts.end() - 1);
  const auto lastZero = std::find(body.rbegin(), body.rend(), 0).base() - 1;
  const std::vector<int> run(lastZero, body.end());
  ASSERT_GE(run.size(), 5u);
  for (std::size_t i = 0; i < run.size(); ++i) EXPECT_EQ(run[i], static_cast<int>(i));
}

TEST_F(LerfSoapTest, ProgressWrapsAfterAHundredTicks) {
  LerfServiceFixture service("progress_wrap", {.delayMs = 3000});
  service.setScript("checkUpdate answer NEW_1\n");
  tenmark::LoginThread login;  // a session already, so no dialog comes between the ticks
  login.setCredentials(lerf_test::kUser, lerf_test::kPassword);
  login.runRequest();
  ASSERT_EQ(login.resultCode(), 0);
  const QString session = tenmark::lerfSessionId();
  tenmark::LerfSoap client;  // starts logged out
  tenmark::setLerfSessionId(session);
  Answers answers(client);
  std::vector<int> counts;
  QObject::connect(&client, &tenmark::LerfSoapInterface::progress, [&](int c) { counts.push_back(c); });
  client.checkUpdate(QStringLiteral("OLD_1"), nullptr);
  // The ticks of a long request, given at once rather than waited for.
  for (int tick = 0; tick < 103; ++tick) QMetaObject::invokeMethod(&client, "handleProcess", Qt::DirectConnection);
  ASSERT_GE(counts.size(), 103u);
  for (int i = 0; i <= 100; ++i) EXPECT_EQ(counts[static_cast<std::size_t>(i)], i);
  EXPECT_EQ(counts[101], 0);
  EXPECT_EQ(counts[102], 1);
  ASSERT_TRUE(ProcessUntil([&] { return !answers.checkUpdate.empty() && !client.isPolling(); }));
  EXPECT_EQ(counts.back(), 0);
}

TEST_F(LerfSoapTest, PutLebRefusesASourceThatCannotBeOpened) {
  UiTestApp();
  tenmark::LerfSoap client;
  QFile missing(QString::fromStdString(qem::testing::TempPath("no/such/sheet.leb")));
  try {
    client.putLeb(QStringLiteral("IMP_7"), &missing, nullptr);
    FAIL() << "no exception";
  } catch (const tenmark::LerfDeviceError& e) {
    EXPECT_STREQ(e.what(), "Fehler beim Öffnen des QIODevice");
  }
  EXPECT_EQ(client.pendingLebUploads(), 0);
  EXPECT_FALSE(client.isPolling());
}

}  // namespace
