// The configurator's parts without a desktop: qem0pfx.ini read and changed through the profile
// functions, the chooser and the save button's rule, and the restart of the starter.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/os/registry.h"
#include "tender/tools/kavr/file_chooser.h"
#include "tender/tools/kavr/restart_environment.h"
#include "tender/tools/kavr/select_dialog.h"
#include "tender/tools/kavr/soft_token_settings.h"
#include "testing/files.h"

namespace {

namespace fs = std::filesystem;

// Widgets need a QApplication and Qt allows one per process, so it is made on the first call and
// shared from then on. It is never deleted.
QApplication& configuratorApplication() {
  // QApplication keeps a reference to argc and uses argv for its whole life, so both must outlive
  // this call.
  static int argc = 1;
  static char name[] = "kavr_configurator_tests";
  static char* argv[] = {name, nullptr};
  static QApplication* application = [] {
    // Must come before the constructor, which picks the platform plugin; offscreen needs no
    // display.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    return new QApplication(argc, argv);
  }();
  return *application;
}

// Permission bits without the file type; 0 when stat fails, so a missing file cannot pass for
// 0600.
unsigned fileMode(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? (st.st_mode & 0777) : 0;
}

// `text` is the whole settings file, `path` what currentPath() must answer for it.
struct ReadCase {
  const char* name;
  const char* text;
  const char* path;
};

// The expected paths are absolute or empty, so currentPath() returns them as read, without putting
// the settings file's folder in front.
const ReadCase kReadCases[] = {
    {"blanks around the value go", "[qem0pfx.dll]\r\nName = /home/a/erika.p12 \r\nPIN=123456\r\n",
     "/home/a/erika.p12"},
    {"an '=' in the path stays", "[qem0pfx.dll]\nName=/home/a/x=y/erika.p12\nPIN=1\n",
     "/home/a/x=y/erika.p12"},
    {"no Name line", "[qem0pfx.dll]\nPIN=1\n", ""},
    {"another section's Name", "[other]\nName=/a.p12\n", ""},
};

TEST(SoftTokenSettings, ReadsTheChosenFile) {
  qem::testing::TempFolder folder("kavr_settings_read");
  for (const ReadCase& c : kReadCases) {
    SCOPED_TRACE(c.name);
    qem::testing::WriteWholeFile(folder.File("qem0pfx.ini"), std::string(c.text));
    EXPECT_EQ(kavr::SoftTokenSettings(folder.File("qem0pfx.ini")).currentPath(), c.path);
  }
  EXPECT_EQ(kavr::SoftTokenSettings(folder.File("missing.ini")).currentPath(), "");
}

TEST(SoftTokenSettings, ChangesOnlyNameAndKeepsThePinAndTheMode) {
  qem::testing::TempFolder folder("kavr_settings_write");
  const std::string ini = folder.File("qem0pfx.ini");
  qem::testing::WriteWholeFile(ini, std::string("; chosen by setup\n[qem0pfx.dll]\nName=/old/erika.p12\n"
                                                "PIN=123456\n\n[qem0pfx.log]\nLevel=2\n"));
  // Fixes the starting mode, so the 0600 checked after setPath() shows that replacing the value
  // kept it.
  ASSERT_EQ(chmod(ini.c_str(), 0600), 0);
  const kavr::SoftTokenSettings settings(ini);
  ASSERT_TRUE(settings.setPath("/new/a=b/max.pfx"));
  // The whole file is compared: the leading comment, the PIN line, the blank line and the other
  // section must come back byte for byte.
  EXPECT_EQ(qem::testing::ReadWholeFile(ini),
            "; chosen by setup\n[qem0pfx.dll]\nName=/new/a=b/max.pfx\nPIN=123456\n\n[qem0pfx.log]\nLevel=2\n");
  EXPECT_EQ(fileMode(ini), 0600u);
  EXPECT_EQ(settings.currentPath(), "/new/a=b/max.pfx");

  // Without the file: made private, holding the section and the Name line.
  const std::string fresh = folder.File("fresh.ini");
  // Here setPath() creates the file itself, so the mode checked next is the one it asked for, not
  // one it preserved.
  ASSERT_TRUE(kavr::SoftTokenSettings(fresh).setPath("/new/max.pfx"));
  EXPECT_EQ(fileMode(fresh), 0600u);
  EXPECT_EQ(kavr::SoftTokenSettings(fresh).currentPath(), "/new/max.pfx");
  // A missing folder or a path with a line break writes nothing.
  EXPECT_FALSE(kavr::SoftTokenSettings(folder.File("no/such/qem0pfx.ini")).setPath("/a.p12"));
  // The failed call must not have created the parent folders either.
  EXPECT_FALSE(fs::exists(folder.File("no")));
  // Written out as it is, the part after the line break would become a PIN line of its own. The
  // read that follows shows that the refusal left the earlier value in place.
  EXPECT_FALSE(settings.setPath("/a.p12\nPIN=000000"));
  EXPECT_EQ(settings.currentPath(), "/new/a=b/max.pfx");
}

// A chooser whose dialog answers what the test says.
class AnsweringChooser final : public kavr::FileChooser {
 public:
  // Empty until a test sets it, which stands for a cancelled file dialog.
  QString answer;
  // Shows that chooseFile() really asked, even when nothing changes afterwards.
  int asked = 0;

 protected:
  QString askForFile() override {
    ++asked;
    return answer;
  }
};

TEST(SelectDialog, SaveIsEnabledOnlyForAnotherPath) {
  configuratorApplication();
  // Not deleted here, since the dialog takes ownership of it.
  auto* chooser = new AnsweringChooser;
  kavr::SelectDialog dialog("/old/erika.p12", "Zertifikatsdateien (*.pfx *.p12)", nullptr, chooser);
  EXPECT_EQ(dialog.windowTitle(), "KAVR DazaDuvo");
  EXPECT_EQ(dialog.saveButton()->text(), "&Speichern");
  EXPECT_EQ(dialog.cancelButton()->text(), "&Abbrechen");
  EXPECT_TRUE(dialog.saveButton()->isDefault());
  EXPECT_FALSE(dialog.saveButton()->isEnabled());
  EXPECT_EQ(chooser->filter(), "Zertifikatsdateien (*.pfx *.p12)");
  // The parts are looked up by object name, so renaming them in the chooser breaks this test.
  auto* edit = chooser->findChild<QLineEdit*>("filechooser_lineedit");
  ASSERT_NE(edit, nullptr);
  ASSERT_NE(chooser->findChild<QPushButton*>("filechooser_button"), nullptr);
  EXPECT_EQ(edit->text(), "/old/erika.p12");

  // A cancelled file dialog changes nothing.
  QSignalSpy changes(chooser, &kavr::FileChooser::fileNameChanged);
  chooser->chooseFile();
  EXPECT_EQ(chooser->asked, 1);
  EXPECT_EQ(changes.count(), 0);
  EXPECT_FALSE(dialog.saveButton()->isEnabled());

  // A chosen file: the text, two signals (the edit's change and the chooser's own), save on.
  chooser->answer = "/new/max.pfx";
  chooser->chooseFile();
  EXPECT_EQ(dialog.fileName(), "/new/max.pfx");
  EXPECT_EQ(changes.count(), 2);
  EXPECT_TRUE(dialog.saveButton()->isEnabled());

  // Typing the current path again disables it.
  edit->setText("/old/erika.p12");
  EXPECT_FALSE(dialog.saveButton()->isEnabled());
  // One trailing blank is enough to make it another path.
  edit->setText("/old/erika.p12 ");
  EXPECT_TRUE(dialog.saveButton()->isEnabled());
}

TEST(RestartEnvironment, StartsTheStarterOfTheInstallationInItsFolder) {
  qem::testing::TempFolder folder("kavr_restart");
  // The trailing '/' is what installationFolder() would otherwise append, so the value comes back
  // unchanged and the equality checks hold.
  const std::string install = folder.path().string() + "/";
  const std::string record = folder.File("started.txt");
  // A stand-in starter that notes its folder and its arguments.
  qem::testing::WriteWholeFile(folder.File("qemSEMr"),
                               std::string("#!/bin/sh\necho \"$(pwd) $#\" > '") + record + "'\n");
  // The script can only be started once its owner may execute it.
  fs::permissions(folder.File("qemSEMr"), fs::perms::owner_all);
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Quillbox", &key), ERROR_SUCCESS);
  // Points installationFolder(), and with it the settings file and the starter, at the temporary
  // folder. The size includes the terminating zero, as REG_SZ data needs.
  RegSetValueExA(key, "InstallDir", 0, REG_SZ, reinterpret_cast<const BYTE*>(install.c_str()),
                 static_cast<DWORD>(install.size() + 1));
  EXPECT_EQ(kavr::installationFolder(), install);
  EXPECT_EQ(kavr::SoftTokenSettings::installed().file(), install + "qem0pfx.ini");
  ASSERT_TRUE(kavr::restartEnvironment());
  // restartEnvironment() returns without waiting for the starter, so the record is polled: at most
  // 100 times 50 ms, about five seconds.
  for (int i = 0; i < 100 && qem::testing::ReadFileOrEmpty(record).empty(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  // The folder is made canonical in case the temporary path runs through a symbolic link; " 0" is
  // the script's argument count.
  EXPECT_EQ(qem::testing::ReadFileOrEmpty(record), fs::canonical(folder.path()).string() + " 0\n");

  // Without a starter there: no start.
  fs::remove(folder.File("qemSEMr"));
  // InstallDir is still set, so it is the missing program that makes the start fail.
  EXPECT_FALSE(kavr::restartEnvironment());
  // Removed so that later calls of installationFolder() do not get this test's folder.
  RegDeleteValueA(key, "InstallDir");
  RegCloseKey(key);
}

}  // namespace
