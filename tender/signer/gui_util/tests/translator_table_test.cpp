// The language table over lrelease-made catalogues in a private language folder and the
// settings in the test program's private registry.
#include <gtest/gtest.h>

#include <filesystem>

#include <QAction>
#include <QCoreApplication>
#include <QMenu>

#include "platform/os/registry.h"
#include "tender/signer/gui_util/tests/gui_test_app.h"
#include "tender/signer/gui_util/language_action.h"
#include "tender/signer/gui_util/translator_table.h"
#include "testing/files.h"

namespace {

constexpr const char* kTenmarkKey = "Software\\pelmoware\\ten-mark";

// A language folder holding copies of the named catalogues.
struct LanguageFolder {
  qem::testing::TempFolder folder;
  // copy_file throws when a catalogue is missing from TEST_CATALOGUES, so the test stops in its
  // setup instead of failing later on a shorter menu.
  explicit LanguageFolder(std::initializer_list<const char*> catalogues) : folder("language") {
    for (const char* name : catalogues)
      std::filesystem::copy_file(std::filesystem::path(TEST_CATALOGUES) / name,
                                 folder.path() / name);
  }
  QString path() const { return QString::fromStdString(folder.path().string()); }
};

// The value, "<none>" when it is missing.
std::string StoredText(HKEY root, const char* value) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(root, kTenmarkKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return "<none>";
  char buffer[64] = {};
  DWORD size = sizeof buffer;
  const LONG status =
      RegQueryValueExA(key, value, nullptr, nullptr, reinterpret_cast<BYTE*>(buffer), &size);
  RegCloseKey(key);
  return status == ERROR_SUCCESS ? std::string(buffer) : "<none>";
}

void StoreText(HKEY root, const char* value, const char* text) {
  HKEY key = nullptr;
  ASSERT_EQ(
      RegCreateKeyExA(root, kTenmarkKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
      ERROR_SUCCESS);
  // The terminator counts in a REG_SZ size: "de" is written as 3 bytes.
  RegSetValueExA(key, value, 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                 static_cast<DWORD>(std::strlen(text) + 1));
  RegCloseKey(key);
}

// Both roots go, since a value left in either would be picked up by the next table's initLanguage.
void ClearStored() {
  RegDeleteTreeA(HKEY_CURRENT_USER, kTenmarkKey);
  RegDeleteTreeA(HKEY_LOCAL_MACHINE, kTenmarkKey);
}

QString Open() { return QCoreApplication::translate("MainWindow", "Open"); }

struct Table {
  TranslatorTable table{"ten-mark"};
  QMenu menu;
  explicit Table(const QString& folder) {
    table.setLanguageFolder(folder);
    // Order matters: only tenmark files add menu entries, and tenmark's translator is installed
    // last, so it is asked first.
    table.modules() << "tenmark"
                    << "guiutil";
  }
};

TEST(TranslatorTable, MenuListsLanguagesThenSeparatorThenDefault) {
  GuiTestApp();
  ClearStored();
  const LanguageFolder folder(
      {"tenmark_it.qm", "tenmark_de.qm", "tenmark_en.qm", "guiutil_de.qm", "guiutil_it.qm"});
  Table t(folder.path());
  t.table.initLanguage(&t.menu);
  const QList<QAction*> items = t.menu.actions();
  // Three tenmark files, the separator and the default entry make 5; the guiutil files add none.
  ASSERT_EQ(items.size(), 5);
  EXPECT_EQ(items[0]->text(), "Deutsch");
  EXPECT_EQ(items[1]->text(), "en") << "no guiutil_en: the code is the name";
  EXPECT_EQ(items[2]->text(), "Italiano");
  EXPECT_TRUE(items[3]->isSeparator());
  EXPECT_EQ(items[4]->text(), "Default");
  EXPECT_EQ(t.table.currentLanguage(), "") << "nothing stored";
  EXPECT_EQ(Open(), "Open");

  t.table.updateLanguageActions();
  EXPECT_TRUE(items[0]->isEnabled());
  EXPECT_FALSE(items[1]->isEnabled()) << "guiutil has no en file";
  EXPECT_TRUE(items[4]->isChecked());

  // The trigger goes through the action group to slotAction and on to setLanguage("de").
  items[0]->trigger();
  EXPECT_EQ(t.table.currentLanguage(), "de");
  EXPECT_EQ(Open(), QString::fromUtf8("Öffnen")) << "the first module wins";
  EXPECT_EQ(QCoreApplication::translate("MainWindow", "Close"), QString::fromUtf8("Schließen"));
  EXPECT_EQ(StoredText(HKEY_CURRENT_USER, "language"), "de");

  // Default stores an empty text instead of removing the value. The untranslated results need
  // systemLanguage() to be empty: with a system locale of de_DE both modules have files, and
  // German would load again.
  items[4]->trigger();
  EXPECT_EQ(t.table.currentLanguage(), "");
  EXPECT_EQ(Open(), "Open");
  EXPECT_EQ(QCoreApplication::translate("MainWindow", "Close"), "Close");
  EXPECT_EQ(StoredText(HKEY_CURRENT_USER, "language"), "");
  EXPECT_EQ(QLocale().name(), QLocale::c().name());
}

TEST(TranslatorTable, StoredFullCodeLoadsTheMajorFilesAndWritesNothingBack) {
  GuiTestApp();
  ClearStored();
  // Set under the machine's root only, so a value found later under the user's root could only
  // come from the table.
  StoreText(HKEY_LOCAL_MACHINE, "language", "de");
  StoreText(HKEY_LOCAL_MACHINE, "language_minor", "DE");
  const LanguageFolder folder({"tenmark_de.qm", "guiutil_de.qm"});
  {
    Table t(folder.path());
    t.table.initLanguage(&t.menu);
    // There is no tenmark_de_DE.qm, so loadModule falls back to tenmark_de.qm, while the current
    // code keeps its full form.
    EXPECT_EQ(t.table.currentLanguage(), "de_DE");
    EXPECT_EQ(Open(), QString::fromUtf8("Öffnen"));
    // initLanguage sets the current code before it calls setLanguage, which therefore sees no
    // change and skips the write.
    EXPECT_EQ(StoredText(HKEY_CURRENT_USER, "language"), "<none>") << "the code did not change";
    t.table.updateLanguageActions();
    EXPECT_FALSE(t.table.languageActions()[0]->isChecked()) << "de is not de_DE";
  }
  EXPECT_EQ(Open(), "Open") << "the table's end takes its translations out";
  ClearStored();
}

TEST(TranslatorTable, BrokenCatalogueTranslatesNothingAndActionTexts) {
  GuiTestApp();
  ClearStored();
  const LanguageFolder folder({"guiutil_de.qm"});
  // The files exist but do not load: loadTranslationFile installs their translators yet returns
  // false, so setLanguage counts none and falls back to the empty code.
  qem::testing::WriteWholeFile(folder.folder.path() / "tenmark_xx.qm",
                               std::string("not a catalogue"));
  qem::testing::WriteWholeFile(folder.folder.path() / "guiutil_xx.qm",
                               std::string("\x3c\xb8\x64\x18 short", 10));
  Table t(folder.path());
  t.table.setLanguage("xx");
  EXPECT_EQ(Open(), "Open");
  t.table.setLanguage("fr");  // no files at all: no language
  EXPECT_EQ(t.table.currentLanguage(), "");

  QAction action(nullptr);
  TranslatorTable::setActionTexts(&action, "&Open", QKeySequence("Ctrl+O"), "Opens a package");
  EXPECT_EQ(action.iconText(), "Open");
  EXPECT_EQ(action.text(), "&Open");
  EXPECT_EQ(action.shortcut(), QKeySequence("Ctrl+O"));
  EXPECT_EQ(action.toolTip(), "Opens a package");
  // A null action returns at once; the call only has to come back.
  TranslatorTable::setActionTexts(nullptr, "&Open", QKeySequence(), QString());

  QMenu menu;
  QAction* made = TranslatorTable::createAction(&menu, nullptr, &menu, QIcon());
  EXPECT_EQ(made->parent(), &menu);
  EXPECT_EQ(made->text(), "menuText");
  EXPECT_EQ(made->iconText(), "text");
  EXPECT_EQ(menu.actions().size(), 1);
  ClearStored();
}

}  // namespace
