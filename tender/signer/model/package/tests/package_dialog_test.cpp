// The package's message boxes on the offscreen platform, answered by the dialog script: a
// damaged entry, a missing one, and a save that cannot replace the package.
#include <gtest/gtest.h>

#include <QApplication>
#include <QProgressBar>
#include <QWidget>

#include <filesystem>
#include <memory>
#include <string>

#include "platform/ui/qt/dialog_script.h"
#include "platform/ui/qt/tests/qt_test_app.h"
#include "tender/signer/model/package/tenmark_file.h"
#include "tender/signer/model/package/tests/package_test_support.h"
#include "tender/signer/model/window_services.h"
#include "testing/files.h"
#include "testing/zip_archives.h"

namespace {

namespace fs = std::filesystem;
using platform::ui::DialogScript;
using platform::ui::DialogStep;

// The main window as the package model sees it.
class StandInWindow final : public tenmark::WindowServices {
 public:
  void recordOperation(ALock*) override {}
  bool operationRunning() const override { return false; }
  void postToWindow(QEvent*) override {}
  // A real widget, so the message boxes of the package code have a parent.
  QWidget* dialogParent() override { return &window; }
  QProgressBar* progressBar() override { return &bar; }
  QFileInfo packageFileInfo() const override { return {}; }
  QString entryDisplayName(const QString& path) const override { return "shown " + path; }
  QWidget window;
  QProgressBar bar;
};

class PackageDialogTest : public QtTest {
 protected:
  void SetUp() override {
    QtTest::SetUp();
    window = std::make_unique<StandInWindow>();
    tenmark::setWindowServices(window.get());
    qem::testing::MakeZip(package, {{"content.xml", "<content/>"}, {"e.pdf", "payload bytes", false}});
  }
  // Runs in the reverse order: the package is closed while the window still exists, the window is
  // unregistered before it is destroyed, and the application goes last. The two checks make a test
  // fail if a box did not fit the script or a prepared answer was left unused.
  void TearDown() override {
    file.close(&operation);
    tenmark::setWindowServices(nullptr);
    window.reset();
    EXPECT_TRUE(DialogScript::Failures().empty());
    EXPECT_EQ(DialogScript::StepsLeft(), 0u);
    QtTest::TearDown();
  }
  static DialogStep Answer(const char* caption, const char* button) {
    DialogStep step;
    step.match = caption;
    step.button = button;
    return step;
  }

  std::unique_ptr<StandInWindow> window;  // after the application
  // Named after the running test, and declared before package, whose initializer uses it.
  qem::testing::TempFolder folder{::testing::UnitTest::GetInstance()->current_test_info()->name()};
  std::string package = folder.File("D.tenmark");
  tenmark::TenMarkFile& file = tenmark::TenMarkFile::instance();
  ALock operation{"test"};
  QString error;
};

TEST_F(PackageDialogTest, ADamagedOrMissingEntryShowsFatalError) {
  std::string raw = qem::testing::ReadWholeFile(package);
  // The data follows the 30 fixed bytes of the local header and the 5 of the name. Flipping the
  // lowest bit turns the p of "payload bytes" into a q, so the length is unchanged and the
  // checksum no longer fits.
  raw[qem::testing::LocalHeaderOffset(raw, 1) + 30 + 5] ^= 1;  // the first byte after "e.pdf"
  qem::testing::WriteWholeFile(package, raw);
  // Opening still succeeds, as the damage shows up when the entry is read.
  ASSERT_TRUE(file.open(&operation, package.c_str(), error)) << error.toStdString();
  // Two answers for three failing reads: the last one asks for a missing entry without showErrors
  // and must bring up no box.
  DialogScript::Activate(DialogScript({Answer("fatal error", "IDOK"), Answer("fatal error", "IDOK")}));
  QByteArray bytes;
  EXPECT_FALSE(file.readFile(&operation, "e.pdf", bytes, false)) << "a damaged entry is shown even so";
  EXPECT_TRUE(bytes.isEmpty());
  EXPECT_FALSE(file.readFile(&operation, "none.pdf", bytes, true));
  EXPECT_FALSE(file.readFile(&operation, "none.pdf", bytes, false)) << "no box without showErrors";
}

TEST_F(PackageDialogTest, ASaveThatCannotReplaceThePackageAsksUntilCancelled) {
  ASSERT_TRUE(file.open(&operation, package.c_str(), error));
  const std::string v = "changed";
  const auto* p = reinterpret_cast<const unsigned char*>(v.data());
  file.addOrReplaceFile(&operation, "e.pdf", p, p + v.size());
  const std::string before = qem::testing::ReadWholeFile(package);
  // A directory occupies the name under which the new package would be written, so strip fails
  // while the old package stays in place.
  fs::create_directory(package + "+");  // the new package cannot be written
  // Retry runs into the same directory and brings the second box; Cancel is on offer because the
  // package still exists.
  DialogScript::Activate(DialogScript({Answer("", "IDRETRY"), Answer("", "IDCANCEL")}));
  EXPECT_FALSE(file.strip(&operation, &window->window));
  EXPECT_EQ(qem::testing::ReadWholeFile(package), before);
  EXPECT_TRUE(file.isModified()) << "the package stays open with its changes";
  QByteArray bytes;
  // The reading returns the pending content, although the file on disk still holds the old bytes.
  ASSERT_TRUE(file.readFile(&operation, "e.pdf", bytes, false));
  EXPECT_EQ(bytes, "changed");

  // Once it can be written, the same call saves without a box.
  fs::remove(package + "+");
  // An empty script has no answers ready, so this save has to succeed at the first attempt.
  DialogScript::Activate(DialogScript());
  EXPECT_TRUE(file.strip(&operation, &window->window));
  EXPECT_EQ(tenmark::testing::PythonEntries(package).at("e.pdf"), "changed");
  EXPECT_FALSE(fs::exists(package + "+"));
  EXPECT_TRUE(file.isOpen());
}

}  // namespace
