// The recent-files list: its order and length in the settings, the numbered menu entries, the
// choice of an entry and the shortened menu texts.
#include <QAction>
#include <QMenu>
#include <QSettings>

#include <filesystem>
#include <string>

#include "tender/signer/ui/recent_files.h"
#include "tender/signer/ui/tests/ui_test_app.h"
#include "testing/files.h"

#include <gtest/gtest.h>

namespace {

QStringList RecentMenuTexts(QMenu& menu) {
  // The signal is emitted by hand because the menu is never shown; the list refreshes its entries
  // on it. Reading stops at the first separator, so "Exit" is not among the texts, and a disabled
  // entry is marked to tell the empty list's placeholder from a file.
  menu.aboutToShow();
  QStringList texts;
  for (QAction* action : menu.actions()) {
    if (action->isSeparator()) break;
    texts << action->text() + (action->isEnabled() ? "" : " (disabled)");
  }
  return texts;
}

TEST(RecentFiles, AFifthFilePushesOutTheOldestAndAReopenedOneMovesToTheTop) {
  UiTestApp();
  qem::testing::TempFolder folder("recent");
  QSettings settings(QString::fromStdString(folder.File("settings.ini")), QSettings::IniFormat);
  QMenu menu;
  QAction* separator = menu.addSeparator();
  menu.addAction("Exit");
  RecentFiles recent(&menu, separator, settings, 4, 60);
  EXPECT_EQ(RecentMenuTexts(menu), QStringList{"Recent Files (disabled)"});

  for (const char* name : {"/b/one.tenmark", "/b/two.tenmark", "/b/three.tenmark",
                           "/b/four.tenmark", "/b/five.tenmark"}) {
    // This object ends with the loop's turn and update() gets its address, so the list has to keep
    // a copy for the checks below to hold.
    const QFileInfo file(name);
    recent.update(&file);
  }
  // Five files go into four places, so the first one, one.tenmark, is gone and the newest has
  // number 0.
  EXPECT_EQ(RecentMenuTexts(menu),
            (QStringList{"&0 /b/five.tenmark", "&1 /b/four.tenmark", "&2 /b/three.tenmark",
                         "&3 /b/two.tenmark"}));
  const QFileInfo again("/b/three.tenmark");
  recent.update(&again);
  // The reopened file moves from place 2 to 0 and is not entered twice; five and four each go down
  // one place, and two.tenmark stays last.
  EXPECT_EQ(RecentMenuTexts(menu),
            (QStringList{"&0 /b/three.tenmark", "&1 /b/five.tenmark", "&2 /b/four.tenmark",
                         "&3 /b/two.tenmark"}));
  EXPECT_EQ(menu.actions().last()->text(), "Exit") << "the entries stay before the separator";

  // Stored by position; a new list reads the same order.
  settings.sync();
  EXPECT_EQ(settings.value("/recent files/0").toString(), "/b/three.tenmark");
  // A list without menu and separator works on the settings alone.
  RecentFiles read(nullptr, nullptr, settings, 4, 60);
  ASSERT_EQ(read.files().size(), 4u);
  EXPECT_EQ(read.files()[3].absoluteFilePath(), "/b/two.tenmark");

  // Choosing an entry asks for that file.
  QString chosen;
  QObject::connect(&recent, &RecentFiles::selected,
                   [&](const QFileInfo* file) { chosen = file->absoluteFilePath(); });
  // Action 1 is five.tenmark after the reordering above. The handler takes the path out of the
  // pointer at once and does not keep the pointer.
  menu.actions()[1]->trigger();
  EXPECT_EQ(chosen, "/b/five.tenmark");
}

TEST(RecentFiles, WorkingCopiesInAPackagesPrivateFolderAreNotListed) {
  UiTestApp();
  qem::testing::TempFolder folder("recent_working");
  QSettings settings(QString::fromStdString(folder.File("settings.ini")), QSettings::IniFormat);
  RecentFiles recent(nullptr, nullptr, settings, 4, 60);
  const std::string working = folder.File("tenmark1234");
  std::filesystem::create_directories(working + "/sign");
  // Marks the folder as a package's private one. One path lies directly in it and one in its
  // subfolder, and both must be left out; the third lies beside it and is listed. None of the
  // three files is created, so update() cannot depend on their existence.
  qem::testing::WriteWholeFile(working + "/.tenmark-owner", std::string("1234"));
  for (const std::string& path : {working + "/Angebot_sign.tenmark", working + "/sign/Angebot.psp7",
                                  folder.File("Angebot.tenmark")}) {
    const QFileInfo file(QString::fromStdString(path));
    recent.update(&file);
  }
  ASSERT_EQ(recent.files().size(), 1u);
  EXPECT_EQ(recent.files()[0].fileName(), "Angebot.tenmark");
}

TEST(RecentFiles, LongPathsLoseTheParentThenTheMiddleThenTheirEnd) {
  UiTestApp();
  qem::testing::TempFolder folder("recent_names");
  QSettings settings(QString::fromStdString(folder.File("settings.ini")), QSettings::IniFormat);
  RecentFiles recent(nullptr, nullptr, settings, 4, 30);
  // The middle path has 50 characters. Up to 35, dropping its last folder is enough, as the result
  // has 32; for 30 that is still too long, and only "/.../" and the name remain. The long file
  // name then has its end cut so that the text with its dots fills exactly 30.
  const struct {
    const char* path;
    unsigned max;
    const char* shown;
  } cases[] = {
      {"/bids/2024/Bid.tenmark", 30, "/bids/2024/Bid.tenmark"},
      {"/bids/2024/roads/bridge-over-the-river/Bid.tenmark", 35, "/bids/2024/roads/.../Bid.tenmark"},
      {"/bids/2024/roads/bridge-over-the-river/Bid.tenmark", 30, "/.../Bid.tenmark"},
      {"/b/a-file-name-far-too-long-for-the-menu.tenmark", 30, "/.../a-file-name-far-too-lo..."},
  };
  for (const auto& c : cases) {
    const QString shown = recent.displayName(QFileInfo(c.path), c.max);
    EXPECT_EQ(shown.toStdString(), c.shown) << c.path;
    EXPECT_LE(shown.size(), static_cast<qsizetype>(c.max));
  }
}

}  // namespace
