// The update dialogs answered by the dialog script: "Update &later" starts nothing, "Update
// &now" starts the setup by its path (no shell) and quits the window; the up-to-date note; the
// newer-version dialog's texts and its redirect page; links that are no web addresses.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

#include <QLabel>
#include <QTimer>
#include <QUrl>

#include "platform/ui/qt/dialog_script.h"
#include "platform/ui/qt/registry_settings.h"
#include "tender/signer/gui_util/info_about.h"
#include "tender/signer/ui/main_window.h"
#include "tender/signer/ui/print_dialog.h"
#include "tender/signer/ui/tests/ui_test_app.h"
#include "tender/signer/ui/update_settings.h"
#include "tender/signer/ui/version_update_dialog.h"
#include "testing/files.h"

namespace {

namespace fs = std::filesystem;
using platform::ui::DialogScript;
using platform::ui::DialogStep;

// A setup that leaves a mark; its folder name has a blank and a quote, which a shell would split.
fs::path MakeSetup(const qem::testing::TempFolder& folder, const fs::path& mark) {
  const fs::path dir = folder.path() / "setup dir 'x'";
  fs::create_directories(dir);
  const fs::path setup = dir / "tenmark_setup.sh";
  // The script writes the mark's path between single quotes, so that path must hold none itself;
  // the mark therefore lies beside the quoted folder and not in it.
  qem::testing::WriteWholeFile(setup, "#!/bin/sh\necho started > '" + mark.string() + "'\n");
  // The setup is started by its path, so the file needs the execute right; without it the start
  // would fail and the mark would not appear.
  chmod(setup.c_str(), 0700);
  return setup;
}

// Stores a release address on port 1 of this machine, so that a check reading this setting asks no
// real server. The value goes into the user's settings and stays there after the call.
void QuietStartupCheck() {
  platform::ui::OpenRegistrySettings(QSettings::UserScope, "pelmoware", "ten-mark")
      ->setValue("releaseInfoUrl", "https://127.0.0.1:1/release.txt");
}

// One window goes through both answers. "Later" has to come first, because "now" closes the window
// and the check that it is still visible would then fail.
TEST(UpdateDialogs, LaterStartsNothingNowStartsTheSetupAndQuits) {
  UiTestApp();
  QuietStartupCheck();
  qem::testing::TempFolder folder("install");
  const fs::path mark = folder.path() / "started.txt";
  QFileInfo setup(QString::fromStdString(MakeSetup(folder, mark).string()));
  MainWindow window;
  window.show();

  DialogScript::Activate(DialogScript({DialogStep{"installNewVersion", {}, "updateLater"}}));
  window.installNewVersion(&setup, tenmark::VersionNumber(4, 8, 3, 2133));
  EXPECT_TRUE(DialogScript::Failures().empty());
  // An empty failure list would also result if no dialog had come up; zero steps left shows that
  // the question was really asked and answered.
  EXPECT_EQ(DialogScript::StepsLeft(), 0u);
  QApplication::processEvents();
  EXPECT_FALSE(fs::exists(mark));
  EXPECT_TRUE(window.isVisible());

  DialogScript::Activate(DialogScript({DialogStep{"installNewVersion", {}, "updateNow"}}));
  window.installNewVersion(&setup, tenmark::VersionNumber(4, 8, 3, 2133));
  EXPECT_TRUE(DialogScript::Failures().empty());
  // The setup is a process of its own and writes its mark some time after installNewVersion() has
  // returned, so the test waits for the file, 10000 at most.
  EXPECT_TRUE(ProcessUntil([&] { return fs::exists(mark); }, 10000)) << "the setup ran";
  EXPECT_FALSE(window.isVisible()) << "quit() closed the window";

  DialogScript::Activate(DialogScript({DialogStep{"notifyUpToDate", {}, "IDOK"}}));
  window.notifyUpToDate();
  EXPECT_TRUE(DialogScript::Failures().empty());
  EXPECT_EQ(DialogScript::StepsLeft(), 0u);
  // Takes the script away, so that dialogs of later tests in this process are not measured against
  // it.
  DialogScript::Deactivate();
}

TEST(UpdateDialogs, NewerVersionDialogTextsAndRedirectPage) {
  UiTestApp();
  VersionUpdateDialog dialog(nullptr, "5.0", "4.8.3.2132");
  EXPECT_EQ(dialog.objectName(), "VersionUpdateDialog");
  EXPECT_TRUE(dialog.isModal());
  EXPECT_EQ(dialog.windowTitle(), "ten-mark");
  // findChild() gives null when no label has this object name, so the names "message" and "link"
  // must be kept in the dialog or the test crashes here.
  const QString message = dialog.findChild<QLabel*>("message")->text();
  EXPECT_TRUE(message.contains("needs version 5.0 or higher"));
  EXPECT_TRUE(message.contains("ten-mark is 4.8.3.2132."));
  EXPECT_EQ(dialog.findChild<QLabel*>("link")->text(),
            QString::fromLatin1(tenmark::kDownloadPageUrl));
  EXPECT_FALSE(dialog.findChild<QLabel*>("link")->font().italic());

  const QString page = VersionUpdateDialog::redirectPage();
  // This is the content of an HTML refresh: the browser shows the page for one second and then
  // goes to the download address.
  EXPECT_TRUE(page.contains(QString("content=\"1; URL=") + tenmark::kDownloadPageUrl + "\""));
  EXPECT_TRUE(page.contains("<title>redirection to " + QUrl(tenmark::kDownloadPageUrl).host() +
                            "</title>"));
  EXPECT_TRUE(page.contains("\r\n"));
  EXPECT_TRUE(page.contains("You will be redirected immediately..."));

  // Nobody can make a folder under /proc, not even root, so writing the redirect page fails on
  // whatever account the tests run.
  dialog.setWorkFolder("/proc/no-such-folder");
  dialog.linkClicked();  // cannot be written: nothing opened, no message
}

TEST(UpdateDialogs, OnlyWebAddressesAreHandedToTheBrowser) {
  for (const char* link : {"file:///bin/sh", "/usr/bin/xterm", "javascript:alert(1)",
                           "mailto:a@b.test", "ftp://host/x", "https://", ""}) {
    SCOPED_TRACE(link);
    EXPECT_FALSE(gui_util::openWebAddress(QUrl(QString::fromLatin1(link))));
  }
}

// Qt's print dialog comes from its module when a printer is first chosen; without the module no
// printer is chosen, and that is said once.
TEST(PrintDialogModule, TheDialogComesFromItsModuleAndItsAbsenceIsSaidOnce) {
  UiTestApp();
  struct ModuleCase {
    const char* module;
    bool present;
  };
  const ModuleCase kCases[] = {
      {tenmark::kPrintDialogModule, true},
      {"tenmark_print_dialog_missing", false},
  };
  for (const ModuleCase& c : kCases) {
    SCOPED_TRACE(c.module);
    int dialogs = 0;
    QTimer poll;
    // The modal dialog holds up the call that opened it, so this timer closes it from inside the
    // dialog's own event loop and counts it. Other modal widgets are left alone.
    QObject::connect(&poll, &QTimer::timeout, [&dialogs] {
      QWidget* modal = QApplication::activeModalWidget();
      if (!modal || !modal->inherits("QPrintDialog")) return;
      ++dialogs;
      modal->close();
    });
    poll.start(10);
    ::testing::internal::CaptureStderr();
    QString printer = "unchanged";
    EXPECT_FALSE(tenmark::choosePrinterFrom(c.module, nullptr, printer));
    // The second call is the point of the test: a present module must show its dialog again, two
    // in all, while a missing one must not repeat its message.
    EXPECT_FALSE(tenmark::choosePrinterFrom(c.module, nullptr, printer));
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(dialogs, c.present ? 2 : 0);
    // Closing the dialog counts as choosing nothing, so the caller's printer name must survive
    // both calls.
    EXPECT_EQ(printer, "unchanged");
    const std::string why = std::string("tenmark: ") + c.module + ".so could not be loaded";
    const auto first = said.find(why);
    // Two truth values are compared: the message must be found exactly when the module is not
    // present.
    EXPECT_EQ(first != std::string::npos, !c.present) << said;
    if (first != std::string::npos) {
      EXPECT_EQ(said.find(why, first + 1), std::string::npos) << said;
    }
  }
}

}  // namespace
