// CqemLanguageDlls over real language modules: the staged German one and compiled fixtures.
#include "core/config/language_dlls.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "core/base/result_codes.h"
#include "platform/os/library.h"
#include "testing/files.h"

namespace {

namespace fs = std::filesystem;

std::string Fixture(const std::string& file) {
  return std::string(QEM_CONFIG_FIXTURES) + "/" + file;
}

// A folder of language modules and the code module whose folder LoadAll searches; removed with
// the owner.
class LanguageFolder {
 public:
  explicit LanguageFolder(const std::string& name) : m_folder(name), m_dir(m_folder.path()) {
    fs::copy_file(Fixture("qemtestfull.so"), m_dir / "qemtestanchor.so");
  }
  ~LanguageFolder() {
    if (m_anchor) FreeLibrary(m_anchor);
  }
  LanguageFolder(const LanguageFolder&) = delete;
  LanguageFolder& operator=(const LanguageFolder&) = delete;

  void Add(const std::string& from, const std::string& as) { fs::copy_file(from, m_dir / as); }
  HMODULE Anchor() {
    if (!m_anchor) m_anchor = LoadLibraryA((m_dir / "qemtestanchor.so").c_str());
    return m_anchor;
  }

 private:
  qem::testing::TempFolder m_folder;
  const fs::path& m_dir;
  HMODULE m_anchor = nullptr;
};

std::string StagedGerman() {
  return (fs::path(std::getenv("QEM_STAGE_DIR")) / "deuSEMk.so").string();
}

std::string Find(CqemLanguageDlls& set, UINT number, DWORD expected = QEM_S_OK) {
  CqemString text;
  EXPECT_EQ(set.FindText(number, text), expected) << number;
  return text.GetText();
}

std::string FileOf(HMODULE module) {
  return fs::path(platform::ModulePath(module)).filename().string();
}

TEST(LanguageDlls, LoadsTheFolderAndFindsTextsInAnyModule) {
  LanguageFolder folder("languages");
  folder.Add(StagedGerman(), "deuSEMk.so");
  folder.Add(Fixture("engSEMk.so"), "engSEMk.so");
  folder.Add(Fixture("abcSEMk.so"), "abcSEMk.so");  // listed first, refused: its slot goes on
  folder.Add(Fixture("qemSEMk.so"), "qemSEMk.so");  // the kernel's prefix: never loaded
  ASSERT_TRUE(folder.Anchor());

  CqemLanguageDlls set;
  EXPECT_EQ(CqemLanguageDlls::SlotCount(), 10);
  ASSERT_EQ(set.LoadAll(folder.Anchor()), QEM_S_OK);
  EXPECT_EQ(static_cast<DWORD>(set.GetSlotStatus(0)), QEM_S_OK);
  EXPECT_EQ(FileOf(set.GetSlotModule(1)), "deuSEMk.so");
  EXPECT_EQ(FileOf(set.GetSlotModule(2)), "engSEMk.so");
  EXPECT_EQ(set.GetSlotModule(3), nullptr);
  EXPECT_EQ(set.GetSlotModule(0), set.GetSlotModule(1)) << "the first accepted module is current";

  EXPECT_EQ(Find(set, 5220), "Währung");
  EXPECT_EQ(Find(set, 4001), "only in English") << "a text only the other module has";
  EXPECT_EQ(Find(set, 9999, 0), "");

  struct Case {
    int slot;
    BOOL displayName;
    DWORD status;
    std::string text;
  };
  const Case kCases[] = {
      {0, TRUE, QEM_S_OK, "Deutsch"},           {1, FALSE, QEM_S_OK, "deu"},
      {2, TRUE, QEM_S_OK, "English"},           {3, FALSE, QEM_E_MODULE_INCOMPLETE, ""},
      {10, FALSE, QEM_E_MODULE_INCOMPLETE, ""}, {-1, FALSE, QEM_E_MODULE_INCOMPLETE, ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.slot);
    CqemString text("stale");
    EXPECT_EQ(set.GetText(c.slot, c.displayName, text), c.status);
    EXPECT_EQ(std::string(text.GetText()), c.text);
  }

  EXPECT_EQ(set.SelectLanguage("ENG"), QEM_S_OK) << "codes compare in lower case";
  EXPECT_EQ(set.GetSlotModule(0), set.GetSlotModule(2));
  EXPECT_EQ(Find(set, 2), "eng");
  EXPECT_EQ(Find(set, 5220), "Währung") << "still found in the module that is not current";
  EXPECT_EQ(set.SelectLanguage("fra"), QEM_E_MODULE_INCOMPLETE);
  EXPECT_EQ(set.GetSlotModule(0), set.GetSlotModule(2)) << "a failed switch keeps the language";
  EXPECT_EQ(set.SelectLanguage(nullptr), 0u);

  set.Unload();
  for (int slot = 0; slot < CqemLanguageDlls::SlotCount(); ++slot)
    EXPECT_EQ(set.GetSlotModule(slot), nullptr);
  EXPECT_EQ(Find(set, 5220, 0), "");
}

TEST(LanguageDlls, StopsAfterNineAndReportsAnEmptyFolder) {
  LanguageFolder full("ten_languages");
  for (char c = 'a'; c <= 'j'; ++c) full.Add(Fixture("engSEMk.so"), std::string(3, c) + "SEMk.so");
  CqemLanguageDlls set;
  ASSERT_EQ(set.LoadAll(full.Anchor()), QEM_S_OK);
  for (int slot = 1; slot <= 9; ++slot) {
    EXPECT_EQ(FileOf(set.GetSlotModule(slot)),
              std::string(3, static_cast<char>('a' + slot - 1)) + "SEMk.so");
  }

  LanguageFolder empty("no_languages");
  CqemLanguageDlls none;
  EXPECT_EQ(none.LoadAll(empty.Anchor()), QEM_E_MODULE_INCOMPLETE);
  EXPECT_EQ(static_cast<DWORD>(none.GetSlotStatus(0)), QEM_E_MODULE_INCOMPLETE);
  EXPECT_EQ(Find(none, 2, 0), "");

  EXPECT_EQ(none.LoadModule(Fixture("engSEMk.so").c_str(), 10), QEM_E_INVALID_PARAMETER);
  EXPECT_EQ(none.LoadModule(Fixture("absentSEMk.so").c_str(), 1), QEM_S_OK);
  EXPECT_EQ(static_cast<DWORD>(none.GetSlotStatus(1)), QEM_E_WIN32_BASE | 126)
      << "the load's last error";
  EXPECT_EQ(none.LoadModule(Fixture("abcSEMk.so").c_str(), 1), QEM_S_OK);
  EXPECT_EQ(static_cast<DWORD>(none.GetSlotStatus(1)), QEM_E_MODULE_INCOMPLETE)
      << "two-letter code";
  EXPECT_EQ(none.GetSlotModule(1), nullptr);
}

TEST(LanguageDlls, DefaultLoaderCutsAndReportsTheFullLength) {
  const HMODULE english =
      LoadLibraryExA(Fixture("engSEMk.so").c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_TRUE(english);
  WCHAR buffer[256];
  EXPECT_EQ(CqemLoadStringResource(english, 4002, buffer, 256), 300);
  EXPECT_EQ(std::u16string(buffer), std::u16string(255, u'x'));
  buffer[0] = u'?';
  EXPECT_EQ(CqemLoadStringResource(english, 4003, buffer, 256), 0);
  EXPECT_EQ(buffer[0], 0) << "a missing text leaves an empty buffer";

  CqemLanguageDlls set;
  CqemWString text;
  EXPECT_EQ(set.LoadText(english, 4002, text), QEM_S_OK);
  EXPECT_EQ(text.GetLength(), 300u) << "the work buffer holds the whole text";
  EXPECT_EQ(set.LoadText(english, 4003, text), QEM_E_WIN32_BASE | 1814)
      << "ERROR_RESOURCE_NAME_NOT_FOUND";
  EXPECT_TRUE(FreeLibrary(english));
}

TEST(LanguageDlls, LoaderFaultsCountAsMissingTexts) {
  CqemLanguageDlls set;
  ASSERT_EQ(set.LoadModule(Fixture("engSEMk.so").c_str(), 1), QEM_S_OK);
  ASSERT_GT(set.GetSlotStatus(1), 0);
  set.SetTextLoader(
      [](HMODULE, UINT, WCHAR*, int) -> int { throw std::runtime_error("loader fault"); });
  EXPECT_EQ(Find(set, 4001, 0), "");
  set.SetTextLoader(nullptr);
  EXPECT_EQ(Find(set, 4001, QEM_E_EXCEPTION), "");
  set.SetTextLoader(&CqemLoadStringResource);
  EXPECT_EQ(Find(set, 4001), "only in English");
}

}  // namespace
