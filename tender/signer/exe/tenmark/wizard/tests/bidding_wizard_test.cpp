// The bidding wizard offscreen on a double of its services: which pages apply, the cover-sheet
// choice, a run to the finish with the upload over the loopback service, the service's answers,
// the proxy's challenge, cancelling, and what is left when the wizard is gone.
#include "tender/signer/exe/tenmark/wizard/bidding_wizard.h"

#include <gtest/gtest.h>

#include "platform/os/registry.h"
#include "platform/ui/qt/dialog_script.h"
#include "platform/ui/qt/message_pump.h"
#include "tender/signer/exe/tenmark/upload/tests/offer_upload_fixture.h"
#include "tender/signer/exe/tenmark/wizard/tests/fake_wizard_services.h"
#include "tender/signer/exe/tenmark/wizard/tests/wizard_test_app.h"
#include "tender/signer/exe/tenmark/wizard/upload_worker.h"
#include "testing/http_proxy_server.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QDirIterator>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTextBrowser>
#include <QTranslator>
#include "platform/contract/result_codes.h"

namespace {

using tenmark_test::FakeWizardServices;
using tenmark_test::OfferUploadServiceFixture;

// Threads of the process other than Qt's shared pool (which ends its idle threads on its own).
int threadCount() {
  int count = 0;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task"))
    count += qem::testing::ReadWholeFile(task.path() / "comm") != "Thread (pooled)\n";
  return count;
}

std::string threadNames() {
  std::string names;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task"))
    names += qem::testing::ReadWholeFile(task.path() / "comm");
  return names;
}

std::unique_ptr<FakeWizardServices> makeServices(const std::string& endpoint, const std::string& appDir,
                                                std::size_t packageBytes = 1000) {
  auto services =
      std::make_unique<FakeWizardServices>(qem::testing::FreshTempPath("wizard"), packageBytes);
  services->facts.uploadEndpoint = QString::fromStdString(endpoint);
  services->facts.tenderId = "4711";
  services->facts.httpHost = "tendering.example";
  services->facts.awardNumber = "A-17";
  services->facts.serviceType = "Roofing";
  services->appFolder = QString::fromStdString(appDir);
  return services;
}

bool nextEnabled(BiddingWizard& wizard) { return wizard.button(QWizard::NextButton)->isEnabled(); }

// Waits for Next on the current page and takes it.
void goNext(BiddingWizard& wizard) {
  ASSERT_TRUE(WaitUntil([&] { return nextEnabled(wizard); })) << "page " << wizard.currentId();
  wizard.next();
}

TEST(BiddingWizardTest, PagesThatApplyAndTheStepTotal) {
  WizardTestApp();
  struct Case {
    const char* name;
    bool unopened;
    bool coverSheet;
    const char* endpoint;
    int sizeLimitMB;
    std::vector<int> pages;
    std::size_t packageBytes = 1000;
  };
  const Case kPageCases[] = {
      {"one kind, all read", false, false, "https://upload.example/d.php", 50, {0, 2, 4, 5, 6, 7}},
      {"two kinds, a document unread", true, true, "https://upload.example/d.php", 50,
       {0, 1, 2, 3, 4, 5, 6, 7}},
      {"plain http endpoint", false, false, "http://upload.example/d.php", 50, {0, 2, 4, 5, 7}},
      {"no endpoint", false, false, "", 50, {0, 2, 4, 5, 7}},
      {"package above the limit", false, false, "https://upload.example/d.php", 0, {0, 2, 4, 5, 7}},
      {"package of the limit's size", false, false, "https://upload.example/d.php", 1,
       {0, 2, 4, 5, 6, 7}, 1u << 20},
      {"one byte more", false, false, "https://upload.example/d.php", 1, {0, 2, 4, 5, 7},
       (1u << 20) + 1},
  };
  for (const Case& c : kPageCases) {
    SCOPED_TRACE(c.name);
    auto services = makeServices(c.endpoint, "", c.packageBytes);
    if (c.unopened) services->unopened << services->item("heftung1/sub/file.pdf");
    services->facts.coverSheet = c.coverSheet;
    services->settings["uploadSizeLimitMB"] = c.sizeLimitMB;
    BiddingWizard wizard(*services);
    std::vector<int> pages;
    for (int page = 0; page < BiddingWizard::PageCount; ++page)
      if (wizard.applies(page)) pages.push_back(page);
    EXPECT_EQ(pages, c.pages);
    EXPECT_EQ(wizard.stepCount(), static_cast<int>(c.pages.size()));
    if (c.unopened) {
      EXPECT_EQ(wizard.noticeLog->item(0)->text(), "sub/file.pdf");
    }
    wizard.show();
    EXPECT_EQ(wizard.page(0)->title(),
              QString("Step 1 of %1: <b>Integrity</b>").arg(c.pages.size()));
    wizard.reject();
  }
}

TEST(BiddingWizardTest, CoverSheetDropsSigningAndEncryptionAtOnce) {
  WizardTestApp();
  auto services = makeServices("http://upload.example/d.php", "");
  services->facts.coverSheet = true;
  BiddingWizard wizard(*services);
  wizard.show();
  goNext(wizard);  // integrity
  goNext(wizard);  // summary
  ASSERT_EQ(wizard.currentId(), BiddingWizard::PageSigntype);
  EXPECT_EQ(wizard.currentPage()->title(), "Step 3 of 6: <b>Signature Type</b>");
  EXPECT_STREQ(BiddingWizard::staticMetaObject.className(), "BiddingWizard");
  wizard.signtypeGroup->button(1)->click();
  EXPECT_EQ(wizard.currentPage()->title(), "Step 3 of 4: <b>Signature Type</b>");
  EXPECT_FALSE(wizard.applies(BiddingWizard::PageSign));
  EXPECT_FALSE(wizard.applies(BiddingWizard::PageEncrypt));
  goNext(wizard);
  EXPECT_EQ(wizard.currentId(), BiddingWizard::PageFinish);
  // No upload page: the manual way, its platform link over https.
  EXPECT_EQ(wizard.finishStack->currentWidget(), wizard.finishManual);
  EXPECT_TRUE(wizard.finishInstructions->toHtml().contains("https://tendering.example"));
  EXPECT_TRUE(wizard.finishInstructions->toPlainText().contains("Select award no. A-17 'Roofing'"));
  wizard.accept();
}

TEST(BiddingWizardTest, HelpAndSummaryFailuresShowTheirWarnings) {
  WizardTestApp();
  ASSERT_TRUE(platform::ui::InstallQtMessagePump());
  std::string error;
  auto script = platform::ui::DialogScript::Parse(
      "[Bidding wizard]\nbutton=IDOK\n[Bidding wizard]\nbutton=IDOK\n", error);
  ASSERT_TRUE(script) << error;
  platform::ui::DialogScript::Activate(*script);
  auto services = makeServices("", "");
  services->summaryFails = true;
  BiddingWizard wizard(*services);
  wizard.show();
  wizard.help();  // no help viewer here: "Could not launch help."
  EXPECT_EQ(platform::ui::DialogScript::StepsLeft(), 1u);
  goNext(wizard);
  ASSERT_TRUE(WaitUntil([&] { return platform::ui::DialogScript::StepsLeft() == 0; }));
  EXPECT_TRUE(platform::ui::DialogScript::Failures().empty());
  // The summary page stays, Next and Cancel on once the worker ended.
  ASSERT_TRUE(WaitUntil([&] { return nextEnabled(wizard); }));
  EXPECT_EQ(wizard.currentId(), BiddingWizard::PageSummary);
  EXPECT_TRUE(wizard.button(QWizard::CancelButton)->isEnabled());
  platform::ui::DialogScript::Deactivate();
  wizard.reject();
}

TEST(BiddingWizardTest, IntegrityErrorKeepsNextOff) {
  WizardTestApp();
  auto services = makeServices("", "");
  services->integrityMessages = {{-1, "note"}, {2, "price differs"}, {0, "info"}};
  BiddingWizard wizard(*services);
  wizard.show();
  ASSERT_TRUE(WaitUntil([&] { return wizard.integrityLog->toPlainText().contains("info"); }));
  QTest::qWait(50);
  EXPECT_FALSE(nextEnabled(wizard));
  EXPECT_TRUE(wizard.button(QWizard::CancelButton)->isEnabled());
  EXPECT_TRUE(wizard.integrityBusyIndicator->isHidden());
  wizard.reject();
}

// A whole run to the finish page: signing, encryption, upload over the loopback service.
struct UploadRun {
  explicit UploadRun(const tenmark_test::OfferUploadServiceOptions& options = {},
                     const std::string& host = "127.0.0.1")
      : service(options),
        services(makeServices(service.endpoint(host), service.appDir().string())) {
    wizard = std::make_unique<BiddingWizard>(*services);
    wizard->show();
  }
  // Up to the upload page, with the credentials typed.
  void toUploadPage() {
    goNext(*wizard);  // integrity
    goNext(*wizard);  // summary
    ASSERT_EQ(wizard->currentId(), BiddingWizard::PageSign);
    EXPECT_FALSE(nextEnabled(*wizard));
    wizard->signButton->click();
    goNext(*wizard);
    ASSERT_EQ(wizard->currentId(), BiddingWizard::PageEncrypt);
    wizard->encryptButton->click();
    goNext(*wizard);
    ASSERT_EQ(wizard->currentId(), BiddingWizard::PageUpload);
    EXPECT_FALSE(wizard->uploadButton->isEnabled());
    wizard->uploadUsername->setText("bidder");
    wizard->uploadPassword->setText("secret");
    EXPECT_TRUE(wizard->uploadButton->isEnabled());
  }
  void uploadAndWait() {
    wizard->uploadButton->click();
    ASSERT_TRUE(WaitUntil([&] { return wizard->uploadProgressLabel->text() == "Upload finished."; }))
        << wizard->uploadProgressLabel->text().toStdString();
  }
  QString startFolder() const { return QFileInfo(services->startingPackage).absolutePath(); }

  OfferUploadServiceFixture service;
  std::unique_ptr<FakeWizardServices> services;
  std::unique_ptr<BiddingWizard> wizard;
};

TEST(BiddingWizardTest, RunToTheFinishLeavesTheServicesAffirmationBesideThePackage) {
  WizardTestApp();
  const int threadsBefore = threadCount();
  {
    UploadRun run;
    run.toUploadPage();
    run.uploadAndWait();
    goNext(*run.wizard);
    ASSERT_EQ(run.wizard->currentId(), BiddingWizard::PageFinish);
    EXPECT_EQ(run.wizard->finishStack->currentWidget(), run.wizard->finishWebservice);
    EXPECT_EQ(run.wizard->openButton->text(), "&Open Receipt");
    const QString affirmation = run.startFolder() + "/affirmation.pdf";
    EXPECT_EQ(qem::testing::ReadWholeFile(affirmation.toStdString()), run.service.affirmation());
    EXPECT_TRUE(QFile::exists(run.startFolder() + "/offer.2024_contract.psp7"));
    EXPECT_EQ(run.wizard->reportTenderId->text(), "4711");
    EXPECT_EQ(run.wizard->reportUser->text(), "Erika Mustermann");
    EXPECT_EQ(run.wizard->reportFingerprintLabel->text(), "Fingerprint (SHA-256):");
    EXPECT_EQ(run.service.requests().size(), 4u);
    run.wizard->accept();
  }
  EXPECT_TRUE(WaitUntil([&] { return threadCount() <= threadsBefore; }, 5000))
      << threadCount() << " threads, " << threadsBefore << " before: " << threadNames();
  EXPECT_TRUE(QApplication::topLevelWidgets().isEmpty());
}

TEST(BiddingWizardTest, CoverSheetUploadKeepsTheCoverSheetBesideThePackage) {
  WizardTestApp();
  OfferUploadServiceFixture service;
  auto services = makeServices(service.endpoint(), service.appDir().string());
  services->facts.coverSheet = true;
  BiddingWizard wizard(*services);
  wizard.show();
  goNext(wizard);
  goNext(wizard);
  wizard.signtypeGroup->button(1)->click();
  goNext(wizard);
  ASSERT_EQ(wizard.currentId(), BiddingWizard::PageUpload);
  wizard.uploadUsername->setText("bidder");
  wizard.uploadPassword->setText("secret");
  wizard.uploadButton->click();
  ASSERT_TRUE(WaitUntil([&] { return wizard.uploadProgressLabel->text() == "Upload finished."; }));
  const QString start = QFileInfo(services->startingPackage).absolutePath();
  EXPECT_EQ(wizard.receivedFile().absoluteFilePath(), start + "/Mantelbogen_offer.2024.pdf");
  EXPECT_EQ(qem::testing::ReadWholeFile((start + "/Mantelbogen_offer.2024.pdf").toStdString()),
            service.affirmation());
  EXPECT_EQ(wizard.reportFilesize->text(),
            QString("0.0 MB (%1 Byte)").arg(service.affirmation().size()));
  goNext(wizard);
  EXPECT_EQ(wizard.openButton->text(), "&Open Cover Sheet");
  wizard.accept();
}

TEST(BiddingWizardTest, AffirmationNameKeepsToTheStartingFolder) {
  WizardTestApp();
  UploadRun run({"report\taffirmation\t../x\n"});
  run.toUploadPage();
  run.uploadAndWait();
  EXPECT_EQ(run.wizard->receivedFile().absoluteFilePath(), run.startFolder() + "/x");
  EXPECT_TRUE(QFile::exists(run.startFolder() + "/x"));
  EXPECT_FALSE(QFile::exists(QFileInfo(run.startFolder()).absolutePath() + "/x"));
  run.wizard->reject();
}

TEST(BiddingWizardTest, ServiceAnswersLeadToTheirQuestions) {
  WizardTestApp();
  ASSERT_TRUE(platform::ui::InstallQtMessagePump());
  struct Case {
    const char* name;
    const char* script;
    const char* dialog;    // dialog script
    std::size_t requests;  // recorded by the service
    bool finished;
    const char* label;
  };
  const Case kServiceCases[] = {
      {"offer in already, withdraw", "status\tcode\t1\tcommitted\t\n", "[Bidding wizard]\nbutton=IDYES\n",
       6, true, "Upload finished."},
      {"version old, upload anyway", "status\tcode\t10\t\t\n", "[Bidding wizard]\nbutton=upload\n", 4,
       true, "Upload finished."},
      {"other refusal", "status\tcode\t7\tclosed\tthe tender is closed\n",
       "[Bidding wizard]\nbutton=IDOK\n", 2, false, "Upload error!"},
      {"fault", "status\tfault\tService down\t\n", "[Bidding wizard]\nbutton=IDOK\n", 2, false,
       "Upload error!"},
      {"HTTP 503", "authenticate\thttp\t503\n", "[Bidding wizard]\nbutton=IDOK\n", 1, false,
       "Upload error!"},
  };
  for (const Case& c : kServiceCases) {
    SCOPED_TRACE(c.name);
    std::string error;
    auto script = platform::ui::DialogScript::Parse(c.dialog, error);
    ASSERT_TRUE(script) << error;
    platform::ui::DialogScript::Activate(*script);
    UploadRun run({c.script});
    run.toUploadPage();
    run.wizard->uploadButton->click();
    ASSERT_TRUE(WaitUntil([&] {
      return run.wizard->uploadProgressLabel->text() == c.label &&
             !run.wizard->uploadWorker().isRunning();
    })) << run.wizard->uploadProgressLabel->text().toStdString();
    EXPECT_EQ(run.service.requests().size(), c.requests);
    EXPECT_EQ(run.wizard->uploadWorker().done(), c.finished);
    EXPECT_EQ(platform::ui::DialogScript::StepsLeft(), 0u);
    EXPECT_TRUE(platform::ui::DialogScript::Failures().empty());
    EXPECT_EQ(run.wizard->uploadFailureCode() == 0, c.finished);
    EXPECT_TRUE(run.wizard->uploadButton->isEnabled());
    if (!c.finished) {
      goNext(*run.wizard);
      EXPECT_EQ(run.wizard->finishStack->currentWidget(), run.wizard->finishManual);
      // The bidder reads the manual way and leaves with Finish.
      EXPECT_NE(run.wizard->finishInstructions->toPlainText().indexOf("Select award no. A-17 'Roofing'"), -1);
      EXPECT_FALSE(run.wizard->button(QWizard::CancelButton)->isEnabled());
      QAbstractButton* finish = run.wizard->button(QWizard::FinishButton);
      ASSERT_TRUE(finish->isVisible() && finish->isEnabled());
      finish->click();
      EXPECT_EQ(run.wizard->result(), QDialog::Accepted);
      EXPECT_FALSE(run.wizard->isVisible());
      continue;
    }
    run.wizard->reject();
  }
  platform::ui::DialogScript::Deactivate();
}

// A tender without a type of service: the award number alone, no empty quotes beside it.
TEST(BiddingWizardTest, TheManualWayNamesTheAwardWithoutEmptyQuotes) {
  WizardTestApp();
  auto services = makeServices("", "");
  services->facts.serviceType.clear();
  BiddingWizard wizard(*services);
  wizard.show();
  goNext(wizard);
  goNext(wizard);
  ASSERT_EQ(wizard.currentId(), BiddingWizard::PageSign);
  wizard.signButton->click();
  goNext(wizard);
  wizard.encryptButton->click();
  goNext(wizard);
  ASSERT_EQ(wizard.currentId(), BiddingWizard::PageFinish) << "no endpoint, no upload page";
  const QString text = wizard.finishInstructions->toPlainText();
  EXPECT_NE(text.indexOf("Select award no. A-17\n"), -1) << text.toStdString();
  EXPECT_EQ(text.indexOf("''"), -1) << text.toStdString();
  ASSERT_TRUE(wizard.button(QWizard::FinishButton)->isEnabled());
  wizard.button(QWizard::FinishButton)->click();
  EXPECT_EQ(wizard.result(), QDialog::Accepted);
}

TEST(BiddingWizardTest, ProxyChallengeAsksForCredentialsAndTheRetryCarriesThem) {
  WizardTestApp();
  ASSERT_TRUE(platform::ui::InstallQtMessagePump());
  constexpr const char* kSettingsKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";
  qem::testing::HttpProxyServer proxy(
      {qem::testing::HttpProxyOptions::Mode::Forward, "proxyuser", "proxy pass"});
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, kSettingsKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                            &key, nullptr),
            ERROR_SUCCESS);
  const DWORD enable = 1;
  RegSetValueExA(key, "ProxyEnable", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&enable), sizeof enable);
  const std::string server = proxy.address();
  RegSetValueExA(key, "ProxyServer", 0, REG_SZ, reinterpret_cast<const BYTE*>(server.c_str()),
                 static_cast<DWORD>(server.size() + 1));
  RegCloseKey(key);
  std::string error;
  auto script = platform::ui::DialogScript::Parse(
      "[Proxy Authentication]\nusername=proxyuser\npassword=\"proxy pass\"\nbutton=okButton\n", error);
  ASSERT_TRUE(script) << error;
  platform::ui::DialogScript::Activate(*script);
  {
    UploadRun run({}, "localhost");
    run.toUploadPage();
    run.uploadAndWait();
    EXPECT_EQ(proxy.last_authorization(), "Basic cHJveHl1c2VyOnByb3h5IHBhc3M=");
    EXPECT_GE(proxy.challenge_count(), 1);
    EXPECT_EQ(run.service.requests().size(), 4u);
    EXPECT_EQ(run.wizard->uploadFailureCode(), 0);
    EXPECT_EQ(platform::ui::DialogScript::StepsLeft(), 0u);
    run.wizard->reject();
  }
  platform::ui::DialogScript::Deactivate();
  RegDeleteTreeA(HKEY_CURRENT_USER, kSettingsKey);
}

TEST(BiddingWizardTest, CancelReopensTheStartingPackageAndDeletesTheIntermediateOne) {
  WizardTestApp();
  auto services = makeServices("", "");
  BiddingWizard wizard(*services);
  wizard.show();
  goNext(wizard);
  goNext(wizard);
  ASSERT_EQ(wizard.currentId(), BiddingWizard::PageSign);
  const QString intermediate = services->openPath;
  EXPECT_NE(intermediate, services->startingPackage);
  ASSERT_TRUE(QFile::exists(intermediate));
  wizard.reject();
  EXPECT_EQ(services->openPath, services->startingPackage);
  EXPECT_FALSE(QFile::exists(intermediate));
  EXPECT_TRUE(QFile::exists(services->startingPackage));
}

// A failed or cancelled encryption keeps Next off (the upload would send the offer in the clear)
// and lets the bidder encrypt again.
TEST(BiddingWizardTest, EncryptionThatDidNotWriteTheEnvelopeKeepsNextOff) {
  WizardTestApp();
  ASSERT_TRUE(platform::ui::InstallQtMessagePump());
  std::string error;
  // "Encryption failed." is answered; a cancelled choice shows nothing.
  auto script = platform::ui::DialogScript::Parse("[Bidding wizard]\nbutton=IDOK\n", error);
  ASSERT_TRUE(script) << error;
  const std::pair<std::uint32_t, const char*> kResults[] = {{0xE1000001u, "Encryption failed!"},
                                                            {QEM_E_CANCELLED, "Encryption cancelled!"}};
  for (const auto& [result, label] : kResults) {
    SCOPED_TRACE(result);
    platform::ui::DialogScript::Activate(*script);
    auto services = makeServices("", "");
    services->encryptResult = result;
    BiddingWizard wizard(*services);
    wizard.show();
    goNext(wizard);  // integrity
    goNext(wizard);  // summary
    wizard.signButton->click();
    goNext(wizard);
    ASSERT_EQ(wizard.currentId(), BiddingWizard::PageEncrypt);
    wizard.encryptButton->click();
    ASSERT_TRUE(WaitUntil([&] { return wizard.encryptButton->isEnabled(); }));
    EXPECT_EQ(wizard.encryptLabel->text(), label);
    EXPECT_FALSE(nextEnabled(wizard));
    EXPECT_FALSE(services->calls.contains("openFile:offer.2024_contract.psp7"));
    services->encryptResult = QEM_S_OK;
    wizard.encryptButton->click();
    goNext(wizard);
    EXPECT_EQ(wizard.currentId(), BiddingWizard::PageFinish) << "no https endpoint: no upload page";
    EXPECT_TRUE(services->calls.contains("openFile:offer.2024_contract.psp7"));
    wizard.reject();
    platform::ui::DialogScript::Deactivate();
  }
}

TEST(BiddingWizardTest, GeometryIsStoredAndItsSizeRestored) {
  WizardTestApp();
  auto services = makeServices("", "");
  services->settings["biddingwizard/xywh"] = QStringList{"10", "20", "700", "500"};
  BiddingWizard wizard(*services);
  EXPECT_EQ(wizard.size(), QSize(700, 500));
  wizard.show();
  wizard.resize(720, 520);
  QTest::qWait(20);
  const QStringList stored = services->settings["biddingwizard/xywh"].toStringList();
  ASSERT_EQ(stored.size(), 4);
  EXPECT_EQ(stored[2], "720");
  EXPECT_EQ(stored[3], "520");
  wizard.reject();
}

}  // namespace

namespace {

// With the staged German catalogue installed, every page of the wizard speaks German: titles,
// the page texts and the buttons.
TEST(BiddingWizardTest, GermanCataloguePutsEveryPageInGerman) {
  WizardTestApp();
  QTranslator german;
  ASSERT_TRUE(german.load(QStringLiteral("tenmark_de.qm"),
                          QString::fromLocal8Bit(std::getenv("QEM_STAGE_DIR")) + "/language"));
  QCoreApplication::installTranslator(&german);
  auto services = makeServices("https://upload.example/d.php", "");
  services->unopened << services->item("heftung1/sub/file.pdf");
  services->facts.coverSheet = true;
  services->settings["uploadSizeLimitMB"] = 50;
  {
    BiddingWizard wizard(*services);
    wizard.show();
    EXPECT_EQ(wizard.windowTitle(), QStringLiteral("ten-mark Angebotsassistent"));
    EXPECT_EQ(wizard.buttonText(QWizard::NextButton), QStringLiteral("&Weiter >"));
    EXPECT_EQ(wizard.buttonText(QWizard::CancelButton), QStringLiteral("&Abbrechen"));
    // The page shown has its title; every page its text.
    EXPECT_EQ(wizard.page(0)->title(), QString::fromUtf8("Schritt 1 von 8: <b>Integrität</b>"));
    const struct {
      const char* info;
      const char* text;
    } pages[] = {{"integrityInfo", "auf Integrität geprüft"},
                 {"noticeInfo", "noch nicht geöffnet"},
                 {"summaryInfo", "Zusammenfassung des Angebots"},
                 {"signtypeInfo", "Mantelbogen"},
                 {"signInfo", "rechtsverbindlich"},
                 {"encryptInfo", "Verschlüsseln Sie"},
                 {"uploadInfo", "Vergabeplattform"},
                 {"finishInfo", "Angebotsabgabe"}};
    for (int id = 0; id < BiddingWizard::PageCount; ++id) {
      SCOPED_TRACE(pages[id].info);
      EXPECT_TRUE(wizard.applies(id));
      auto* info = wizard.findChild<QLabel*>(QString::fromLatin1(pages[id].info));
      ASSERT_NE(info, nullptr);
      EXPECT_TRUE(info->text().contains(QString::fromUtf8(pages[id].text)))
          << info->text().toStdString();
    }
    wizard.reject();
  }
  QCoreApplication::removeTranslator(&german);
}

}  // namespace
