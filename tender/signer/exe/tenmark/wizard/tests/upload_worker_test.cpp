// The upload worker against the loopback service: the events of each mode, refusals, the
// cancel flag, and reports that are incomplete or name another file; the encryption worker's
// target names and result texts.
#include "tender/signer/exe/tenmark/wizard/upload_worker.h"

#include <gtest/gtest.h>

#include "tender/signer/exe/tenmark/upload/tests/offer_upload_fixture.h"
#include "tender/signer/exe/tenmark/wizard/tests/fake_wizard_services.h"
#include "tender/signer/exe/tenmark/wizard/tests/wizard_test_app.h"
#include "tender/signer/exe/tenmark/wizard/wizard_events.h"

#include <QCryptographicHash>

#include <stdsoap2.h>
#include "platform/contract/result_codes.h"

namespace {

using namespace tenmark::wizard;
using tenmark_test::FakeWizardServices;
using tenmark_test::OfferUploadServiceFixture;

// Keeps what each event said, in arrival order.
class EventLog final : public QObject {
 public:
  // Plain integers, so that the first and last event can be compared and kinds counted.
  std::vector<int> types;
  std::vector<int> operations;  // of 2106
  int progressEvents = 0;
  // Stays null until a report arrives, which tells a missing report from an empty one.
  std::unique_ptr<UploadReportEvent> report;
  // Keeps the last error only, and is not cleared between two runs of the same worker.
  int errorCode = 0;
  QString errorMessage;

 protected:
  void customEvent(QEvent* event) override {
    const int type = static_cast<int>(event->type());
    types.push_back(type);
    if (type == kUploadState) operations.push_back(static_cast<UploadStateEvent*>(event)->operation);
    if (type == kUploadProgress) ++progressEvents;
    // Qt deletes a posted event once it has been delivered, so the log needs a copy of its own.
    if (type == kUploadReport) report.reset(new UploadReportEvent(*static_cast<UploadReportEvent*>(event)));
    if (type == kUploadTransportError || type == kUploadServiceError) {
      errorCode = static_cast<UploadErrorEvent*>(event)->code;
      errorMessage = static_cast<UploadErrorEvent*>(event)->message;
    }
  }
};

// Merges neighbouring repeats only: {0, 0, 2, 3, 3} becomes {0, 2, 3}, but {2, 3, 2} stays as it
// is. The worker's send hook posts a state event for each piece sent, so the raw list depends on
// how a request was split.
std::vector<int> distinct(const std::vector<int>& operations) {
  std::vector<int> result;
  for (int op : operations)
    if (result.empty() || result.back() != op) result.push_back(op);
  return result;
}

// The order of the members matters: worker is declared last and so destroyed first, and its
// destructor waits for the thread that still uses services and log.
struct WorkerRun {
  explicit WorkerRun(OfferUploadServiceFixture& service)
      : services(qem::testing::FreshTempPath("upload_worker"), 5000) {
    services.appFolder = QString::fromStdString(service.appDir().string());
    // The facts are texts, which the worker turns into the integers 4711 and 3.
    services.facts.tenderId = "4711";
    services.facts.versionNr = "3";
    worker = std::make_unique<UploadWorker>(&log, services, QString::fromStdString(service.endpoint()));
    worker->setCredentials("bidder", "pass");
  }
  void run() {
    worker->start();
    worker->wait();
    // The log lives in the test's thread, where no event loop is running, so the worker's events
    // stay queued until this call. Coming after wait(), it delivers the complete sequence.
    QCoreApplication::sendPostedEvents(&log);
  }
  EventLog log;
  FakeWizardServices services;
  std::unique_ptr<UploadWorker> worker;
};

TEST(UploadWorkerTest, ModesRunTheirCallsAndTheReportArrives) {
  WizardTestApp();
  struct Case {
    const char* name;
    int mode;
    std::vector<int> operations;
  };
  // Read with the worker's sequence, the numbers are 0 authenticate, 1 withdraw, 2 status check, 3
  // upload and 4 report. Mode 3 skips the first call and the status check.
  const Case kModeCases[] = {
      {"mode 0", UploadWorker::ModeAuthenticate, {0, 2, 3, 4}},
      {"mode 1", UploadWorker::ModeWithdraw, {1, 2, 3, 4}},
      {"mode 3", UploadWorker::ModeUploadOnly, {3, 4}},
  };
  for (const Case& c : kModeCases) {
    SCOPED_TRACE(c.name);
    // A fresh service for each case, so that its request count covers this case alone.
    OfferUploadServiceFixture service;
    WorkerRun run(service);
    run.worker->mode = c.mode;
    run.run();
    EXPECT_TRUE(run.worker->done());
    EXPECT_EQ(distinct(run.log.operations), c.operations);
    // The worker's own work() posts neither of these two; they must frame everything it does post.
    EXPECT_EQ(run.log.types.front(), kWorkStarted);
    EXPECT_EQ(run.log.types.back(), kWorkEnded);
    EXPECT_GT(run.log.progressEvents, 0);
    EXPECT_EQ(service.requests().size(), c.operations.size());
    // An assertion that stops the test, since the lines below dereference the report.
    ASSERT_TRUE(run.log.report);
    EXPECT_EQ(run.log.report->affirmation.toStdString(), service.affirmation());
    EXPECT_EQ(run.log.report->offerName, "offer.2024.tenmark");
    EXPECT_EQ(run.log.report->surname, "Mustermann");
    EXPECT_EQ(run.log.report->offerHash,
              QCryptographicHash::hash(QByteArray(5000, 'p'), QCryptographicHash::Sha256).toHex());
  }
}

TEST(UploadWorkerTest, FailuresEndTheSequenceWithTheirEvent) {
  WizardTestApp();
  // Complete in its parts, so it gets past the first check and fails only on the hash: 00ff is too
  // short for the SHA-256 of the file.
  const std::string wrongHashReport =
      "<?xml version=\"1.0\"?><SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\">"
      "<SOAP-ENV:Body><r><return><offer><filename>o</filename><hash>00ff</hash></offer>"
      "<affirmation><filename>a.pdf</filename><data>QUJD</data></affirmation><uploadAt>1</uploadAt>"
      "<uploadBy><username>u</username></uploadBy></return></r></SOAP-ENV:Body></SOAP-ENV:Envelope>";
  // Has the upload time but no offer, affirmation or user, so the worker must stop before it reads
  // through any of them.
  const std::string partialReport =
      "<?xml version=\"1.0\"?><SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\">"
      "<SOAP-ENV:Body><r><return><uploadAt>1</uploadAt></return></r></SOAP-ENV:Body></SOAP-ENV:Envelope>";
  struct Case {
    const char* name;
    std::string script;
    std::vector<std::string> files;
    int type;
    int code;
    std::size_t requests;
  };
  // The request counts show where each sequence stopped: authentication and status make 2, the
  // upload 3, the report 4. Both report cases reach 4 because the answer is judged only after it
  // has arrived.
  const Case kFailureCases[] = {
      {"refused at status", "status\tcode\t1\tcommitted\tin already\n", {}, kUploadServiceError, 1, 2},
      {"fault at upload", "upload\tfault\tdisk full\t\n", {}, kUploadTransportError, SOAP_SVR_FAULT, 3},
      {"fingerprint of another file", "report\traw\t{dir}/r.xml\n", {"r.xml", wrongHashReport},
       kUploadTransportError, kFingerprintMismatchCode, 4},
      {"report without its parts", "report\traw\t{dir}/r.xml\n", {"r.xml", partialReport},
       kUploadTransportError, kIncompleteReportCode, 4},
  };
  for (const Case& c : kFailureCases) {
    SCOPED_TRACE(c.name);
    tenmark_test::OfferUploadServiceOptions options;
    options.script = c.script;
    options.extraFiles = c.files;
    OfferUploadServiceFixture service(options);
    WorkerRun run(service);
    run.run();
    EXPECT_FALSE(run.worker->done());
    EXPECT_EQ(std::count(run.log.types.begin(), run.log.types.end(), c.type), 1);
    // Holds even for the last two cases, where the upload itself went through: a report that fails
    // its checks is never posted.
    EXPECT_EQ(std::count(run.log.types.begin(), run.log.types.end(), kUploadReport), 0);
    EXPECT_EQ(run.log.errorCode, c.code);
    EXPECT_EQ(service.requests().size(), c.requests);
  }
}

TEST(UploadWorkerTest, CancelFlagRefusesTheNextRequestAtItsFirstPiece) {
  WizardTestApp();
  OfferUploadServiceFixture service;
  WorkerRun run(service);
  // Set before the start, so the send hook refuses the very first piece. It returns before posting
  // a state event, which is why the operations stay empty.
  run.worker->setCancelled(true);
  run.run();
  EXPECT_EQ(run.log.errorCode, kUploadCancelledCode);
  EXPECT_TRUE(run.log.operations.empty());
  EXPECT_TRUE(service.requests().empty());

  // An unreadable package fails before the service records anything.
  run.worker->setCancelled(false);
  // The worker asks for the package path during each run, so a change between two runs takes
  // effect.
  run.services.openPath = run.services.openPath + ".missing";
  // With no earlier calls, the request list can stay empty although the worker is not cancelled.
  run.worker->mode = UploadWorker::ModeUploadOnly;
  run.run();
  EXPECT_EQ(run.log.errorCode, SOAP_EOF);
  EXPECT_TRUE(service.requests().empty());
}

TEST(UploadWorkerTest, CancelDuringADelayedUploadStopsBeforeTheReport) {
  WizardTestApp();
  // Holding back the upload's answer gives the test time to set the flag before the report is
  // requested.
  OfferUploadServiceFixture service({"upload\tdelay\t800\n"});
  WorkerRun run(service);
  run.worker->start();
  ASSERT_TRUE(WaitUntil([&] { return service.requests().size() == 3; }));  // the upload is in
  // Nothing is being sent at this moment, so the flag takes effect at the next request: the
  // report's first piece is refused, and operation 4 and a fourth request never appear.
  run.worker->setCancelled(true);
  run.worker->wait();
  QCoreApplication::sendPostedEvents(&run.log);
  EXPECT_EQ(run.log.errorCode, kUploadCancelledCode);
  EXPECT_EQ(distinct(run.log.operations), (std::vector<int>{0, 2, 3}));
  EXPECT_FALSE(run.worker->done());
  EXPECT_EQ(service.requests().size(), 3u);
}

TEST(EncryptWorkerTest, TargetBesideTheSourceAndResultTexts) {
  WizardTestApp();
  // Only the last suffix is replaced, so .final survives; a name without a suffix simply gains
  // one.
  EXPECT_EQ(EncryptWorker::targetPath("/tmp/x/offer.final.tenmark"), "/tmp/x/offer.final.psp7");
  EXPECT_EQ(EncryptWorker::targetPath("/tmp/x/offer"), "/tmp/x/offer.psp7");
  struct Case {
    const char* name;
    std::uint32_t result;
    int count;
    int status;
    const char* message;  // null: a null text
  };
  // Status is 0 for success, 1 for cancelled and 2 for failure. With QEM_S_OK the count is the
  // number of recipients encrypted for; in the third case it is the limit named in the message.
  const Case kEncryptCases[] = {
      {"all recipients", QEM_S_OK, 2, 0, ""},
      {"fewer recipients", QEM_S_OK, 1, 0,
       "Due to technical reasons, only 1 of 2\npreselected recipients has been encrypted for."},
      {"too many chosen", QEM_E_NOT_INITIALIZED, 3, 2,
       "Please select no more than 3 certificates\nto allow for preselected recipients."},
      {"cancelled", QEM_E_CANCELLED, 0, 1, nullptr},
      {"other", 0xE1000001u, 0, 2, "Encryption failed."},
  };
  for (const Case& c : kEncryptCases) {
    SCOPED_TRACE(c.name);
    const EncryptWorker::Outcome outcome = EncryptWorker::outcome(c.result, c.count, 2);
    EXPECT_EQ(outcome.status, c.status);
    // A null QString compares equal to "", so only isNull() can tell the cancelled case from a
    // success without a message.
    if (c.message)
      EXPECT_EQ(outcome.message, c.message);
    else
      EXPECT_TRUE(outcome.message.isNull());
  }
  // Refused openers replace the bare failure by their reasons; other outcomes stay as they are.
  const QStringList refused{"Opener A: The certificate's issuer is not trusted.",
                            "Opener B: The certificate may not be used for encryption."};
  // The reasons follow a heading and a blank line, one to a line, in the order of the list.
  const EncryptWorker::Outcome failed = EncryptWorker::outcome(QEM_E_FAILURE, 0, 2, refused);
  EXPECT_EQ(failed.status, 2);
  EXPECT_EQ(failed.message.toStdString(),
            "The package names authorised openers whose certificates cannot be used:\n\n"
            "Opener A: The certificate's issuer is not trusted.\n"
            "Opener B: The certificate may not be used for encryption.");
  EXPECT_TRUE(EncryptWorker::outcome(QEM_E_CANCELLED, 0, 2, refused).message.isNull());
  EXPECT_EQ(EncryptWorker::outcome(QEM_S_OK, 2, 2, refused).message.toStdString(), "");
}

}  // namespace
