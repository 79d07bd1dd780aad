// tenmarkdemo: the bid end to end on the stage. A package with two authorised openers goes
// through the bidding wizard over the signing application's main window, page by page: the
// integrity check, the notice and summary pages, signing on the stage's soft token through the
// road (connector, job server, kernel host, kernel), encryption for the openers, the upload to a
// loopback offer-upload service over TLS, and the finish page with the service's report. Then
// the openers' side with openssl alone: the stored envelope opens with each opener's key, and the
// bid's signature verifies once its placeholders are filled in from the opened package.
//
//   tenmarkdemo <staged installation> <test PKI folder>
//
// Runs headless (offscreen; the kernel's dialogs confirmed by the road's script, none of the
// program's own may appear), in a private installation copied from the stage and with its own
// registry, runtime and profile folders, all removed at the end. Prints one line per check;
// exit code 0 only when every check passed and the road's servers ended by themselves.
#include <unistd.h>

#include <QApplication>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <log4cxx/basicconfigurator.h>
#include <log4cxx/logger.h>

#include "platform/ui/qt/dialog_script.h"
#include "platform/ui/qt/message_pump.h"
#include "tender/signer/exe/tenmark/bid_wizard/tests/bid_road_run.h"
#include "tender/signer/model/package/tenmark_file.h"
#include "tender/signer/exe/tenmark/upload/tests/offer_upload_fixture.h"
#include "tender/signer/ui/main_window.h"
#include "tender/signer/ui/tests/opener_trust.h"
#include "testing/command.h"

namespace {

namespace fs = std::filesystem;

int g_failures = 0;

void report(bool ok, const std::string& what) {
  std::printf("%s %s\n", ok ? "ok" : "FAILED", what.c_str());
  std::fflush(stdout);
  if (!ok) ++g_failures;
}

// The folders a run keeps to itself, as the test programs have them.
fs::path privateFolders() {
  std::string pattern = (fs::temp_directory_path() / "tenmarkdemo-XXXXXX").string();
  if (!mkdtemp(pattern.data())) return {};
  const fs::path base(pattern);
  fs::create_directories(base / "root" / "registry");
  fs::create_directories(base / "root" / "windows");
  fs::create_directories(base / "config");
  fs::create_directories(base / "runtime");
  fs::permissions(base / "runtime", fs::perms::owner_all, fs::perm_options::replace);
  setenv("QEM_ROOT", (base / "root").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (base / "config").c_str(), 1);
  setenv("XDG_RUNTIME_DIR", (base / "runtime").c_str(), 1);
  setenv("QEM_TEST_TMP", base.c_str(), 1);
  return base;
}

void runBid(const fs::path& base, const tenmark_test::BidRoadStage& stage) {
  tenmark_test::OfferUploadServiceFixture service;
  const std::string package = (base / "bid" / "Angebot.tenmark").string();
  fs::create_directories(base / "bid");
  const std::string table = package + ".content.xml";
  qem::testing::WriteWholeFile(table, tenmark_test::BidKeyTable(service.endpoint()));
  std::vector<std::string> make{"python3", MAKE_PACKAGE_SCRIPT, package, "--content", table};
  const auto entries = tenmark_test::BidEntries((base / "bid").string());
  for (const auto& [name, text] : entries) make.push_back(name + "=" + text);
  const auto made = qem::testing::RunCommand(make);
  report(!entries.empty() && made.exitCode == 0, "the package is made (" + package + ")");
  if (made.exitCode != 0) return;

  MainWindow window;
  window.resize(1000, 700);
  window.show();
  ALock operation{"tenmarkdemo"};
  report(window.openFile(operation, QString::fromStdString(package), false), "the main window opens it");
  const std::string workFolder = tenmark::TenMarkFile::instance().tempFolder().toStdString();
  const std::size_t requestsBefore = stage.SignatureRequestData().size();
  const tenmark_test::WizardRun run = tenmark_test::RunWizard(window, QString::fromStdString(service.appDir().string()));
  report(run.failure.empty(), "the wizard reaches the finish page" + (run.failure.empty() ? "" : ": " + run.failure));
  report(platform::ui::DialogScript::Failures().empty(), "no box of the program's own appeared");
  if (run.failure.empty()) {
    report(run.signer.contains("Erika"), "signed by " + run.signer.toStdString());
    report(run.encryption == "Encryption successful!", "encrypted: " + run.encryption.toStdString());
    report(run.finishColours > 3, "the finish page is not blank");
    std::vector<std::string> requests = stage.SignatureRequestData();
    requests.erase(requests.begin(), requests.begin() + static_cast<std::ptrdiff_t>(std::min(
                                                            requestsBefore, requests.size())));
    for (const std::string& line :
         tenmark_test::CheckShownNames(run, requests, package, workFolder)) {
      std::printf("%s\n", line.c_str());
      if (line.rfind("ok ", 0) != 0) ++g_failures;
    }
    const std::string envelope = (base / "bid" / "Angebot_sign.psp7").string();
    report(qem::testing::ReadFileOrEmpty(base / "bid" / "affirmation.pdf") == service.affirmation(),
           "the service's affirmation beside the package");
    for (const std::string& line : tenmark_test::CheckOffer(envelope, service.stored("Angebot_sign.psp7"),
                                                            run.fingerprint.toStdString(), (base / "bid").string())) {
      std::printf("%s\n", line.c_str());
      if (line.rfind("ok ", 0) != 0) ++g_failures;
    }
  }
  window.closeFileDontSave(operation, true);
  tenmark::TenMarkFile::instance().close(&operation);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: tenmarkdemo <staged installation> <test PKI folder>\n");
    return 2;
  }
  const fs::path base = privateFolders();
  if (base.empty()) return 2;
  // The service and the road's servers run in folders of their own.
  const std::string stageDir = fs::absolute(argv[1]).string();
  setenv("QEM_STAGE_DIR", stageDir.c_str(), 1);
  setenv("QEM_TEST_PKI", fs::absolute(argv[2]).c_str(), 1);
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  log4cxx::BasicConfigurator::configure();
  log4cxx::Logger::getRootLogger()->setLevel(log4cxx::Level::getWarn());
  int qtArgc = 1;
  QApplication app(qtArgc, argv);
  if (!platform::ui::InstallQtMessagePump()) return 2;
  {
    tenmark_test::BidRoadStage stage(stageDir, QEM_ENCR_CERTS_COMPONENT, (base / "road").string());
    report(stage.tokenReady, "the stage's soft token is registered");
    // The road's script answers the kernel's dialogs; a box of this program's own is refused.
    platform::ui::DialogScript::Activate(platform::ui::DialogScript{});
    if (stage.tokenReady && encryption_test::InstallOpenerTrust()) runBid(base, stage);
    platform::ui::DialogScript::Deactivate();
    report(stage.road->Shutdown(), "the road's servers ended by themselves");
  }
  std::error_code ignored;
  fs::remove_all(base, ignored);
  std::printf("%s\n", g_failures == 0 ? "tenmarkdemo: all checks passed" : "tenmarkdemo: checks failed");
  return g_failures == 0 ? 0 : 1;
}
