// The manager's sheets over the staged options server in the test's registry: the algorithm
// page with options of either usage, the installed components page over a folder of staged
// binaries, and both sheet commands answered by the dialog script.
#include "kernel/dialogs/manager_sheet.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QComboBox>
#include <QFontMetrics>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>

#include <filesystem>
#include <fstream>
#include <string>

#include "core/base/result_codes.h"
#include "core/config/language_dlls.h"
#include "core/config/options_client.h"
#include "kernel/base/kernel_texts.h"
#include "kernel/dialogs/algorithm_page.h"
#include "kernel/dialogs/components_page.h"
#include "kernel/dialogs/reader_pages.h"
#include "kernel/dialogs/settings_pages.h"
#include "kernel/dialogs/dialog_texts.h"
#include "kernel/cards/card_layer.h"
#include "kernel/cards/module_list.h"
#include "kernel/cards/token_entry.h"
#include "testing/pki/test_pki.h"
#include "kernel/dialogs/tests/dialog_test_support.h"
#include "platform/automation/apartment.h"
#include "platform/os/folders.h"
#include "platform/os/registry.h"
#include "platform/os/version_record.h"
#include "platform/ui/qt/dialog_script.h"
#include "platform/ui/qt/tests/title_fit.h"
#include "platform/suite/ctl/property_sheet.h"
#include "testing/command.h"
#include "testing/files.h"
#include "testing/german_words.h"

namespace {

namespace fs = std::filesystem;
using platform::ui::DialogScript;
using platform::ui::DialogStep;

// Runs the manager's property pages over options in the test's registry and checks what they show,
// enable and write back. The option helpers write records under HKEY_LOCAL_MACHINE, Reload has the
// server read them, a page is built over a client, and after OnApply the Read helpers ask through
// another client what was stored. The order matters, since the server does not notice a changed
// store by itself. The reader pages work on ReaderFixture instead, a card filled in memory. Sheets
// and message boxes are answered by DialogScript steps.
constexpr char kOptionsKey[] = "SOFTWARE\\Quillbox\\Options";

// RegCreateKeyA opens a key that exists already, so several calls for one option fill the same
// key. A failing ASSERT leaves this helper alone; the caller runs on with the failure recorded.
void SetMachineDword(const std::string& key, const char* value, DWORD data) {
  HKEY handle = nullptr;
  ASSERT_EQ(RegCreateKeyA(HKEY_LOCAL_MACHINE, key.c_str(), &handle), ERROR_SUCCESS);
  RegSetValueExA(handle, value, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&data), sizeof data);
  RegCloseKey(handle);
}

// The id becomes eight upper-case hex digits: 0x57 gives the subkey 0x00000057. FileOptions names
// its sections in the same form.
std::string OptionKey(DWORD id) {
  char name[16];
  std::snprintf(name, sizeof name, "0x%08X", static_cast<unsigned>(id));
  return std::string(kOptionsKey) + "\\" + name;
}

// A number option of the store: VT_I4, the value, the same usage for administrator and user.
void NumberOption(DWORD id, DWORD value, DWORD usage) {
  SetMachineDword(OptionKey(id), "Type", 3);
  SetMachineDword(OptionKey(id), "Value", value);
  // Bit 0 of the usage says whether the option may be changed. The tests pass 1 for a changeable
  // option and 0 for a locked one.
  SetMachineDword(OptionKey(id), "Admin", usage);
  SetMachineDword(OptionKey(id), "User", usage);
}

void BoolOption(DWORD id, bool value, DWORD usage) {
  SetMachineDword(OptionKey(id), "Type", 11);  // VT_BOOL
  // True is stored as 1, not as the -1 that a VT_BOOL variant has in memory.
  SetMachineDword(OptionKey(id), "Value", value ? 1 : 0);
  SetMachineDword(OptionKey(id), "Admin", usage);
  SetMachineDword(OptionKey(id), "User", usage);
}

void TextOption(DWORD id, const std::string& value, DWORD usage) {
  SetMachineDword(OptionKey(id), "Type", 8);  // VT_BSTR
  HKEY handle = nullptr;
  ASSERT_EQ(RegCreateKeyA(HKEY_LOCAL_MACHINE, OptionKey(id).c_str(), &handle), ERROR_SUCCESS);
  // The value itself is a REG_SZ, so SetMachineDword cannot write it. The size includes the
  // closing null: "/crl/" is stored as 6 bytes.
  RegSetValueExA(handle, "Value", 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                 static_cast<DWORD>(value.size() + 1));
  RegCloseKey(handle);
  SetMachineDword(OptionKey(id), "Admin", usage);
  SetMachineDword(OptionKey(id), "User", usage);
}

// Four algorithm options are the common starting store. A test that needs others writes them after
// SetUp and calls Reload before it builds a page.
class ManagerSheet : public DialogTest {
 protected:
  static void SetUpTestSuite() {
    // Done once, before the suite's first test: the server's program registers itself in a child
    // process, and an exit code other than 0 fails the suite's set-up with that program's output.
    const auto run = qem::testing::RunCommand({QEM_OPTIONS_SERVER_PATH, "-RegServer"});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    platform::RegistryReset();
  }
  void SetUp() override {
    DialogTest::SetUp();
    // SUCCEEDED also accepts S_FALSE, which CoInitialize returns when the thread is initialized
    // already. That call too has to be matched by the CoUninitialize in TearDown.
    ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
    // Both hives are emptied. A value that a page saved for the user in an earlier test would
    // otherwise win over the machine value written here.
    RegDeleteTreeA(HKEY_LOCAL_MACHINE, kOptionsKey);
    RegDeleteTreeA(HKEY_CURRENT_USER, kOptionsKey);
    SetMachineDword(kOptionsKey, "Admin", 0);
    SetMachineDword(kOptionsKey, "User", 0);
    // Option 0x57 decides whether the digest can be chosen: 1 gives the algorithm page its digest
    // list, 0 a single disabled entry.
    NumberOption(0x57, 1, 1);
    NumberOption(0x50, 1215, 1);     // MD5: no longer offered
    NumberOption(0x51, 1330, 0);     // locked by the administrator
    NumberOption(0x52, 1404, 1);
    fs::create_directories(m_clientFolder.path());
    Reload();
  }
  // The server reads the store once per process: it is asked to read it again.
  void Reload() { EXPECT_TRUE(CqemSucceeded(Client().LoadOptions())); }
  void TearDown() override {
    DialogScript::Deactivate();
    // The client goes before CoUninitialize, because an interface it may still hold has to be
    // released while the apartment exists.
    m_client.reset();
    CoUninitialize();
    DialogTest::TearDown();
  }
  // A client in server mode (no registry script in its folder); a fresh one asks anew.
  CqemOptionsClient& Client() {
    CqemOptionsPlaces places;
    places.libraryFolder.SetText((m_clientFolder.path().string() + "/").c_str());
    places.programFile.SetText("/nonexistent/manager_sheet_tests");
    m_client = std::make_unique<CqemOptionsClient>(places);
    return *m_client;
  }
  // Like ReadText and Read, this asks through a fresh client, so the answer comes from the store
  // and not from what a page or an earlier client holds. A failed read is reported with the
  // option's id in hex and does not end the test.
  bool ReadBool(DWORD id) {
    CqemOptionsClient& client = Client();
    bool value = false;
    EXPECT_TRUE(CqemSucceeded(client.GetBool(id, value))) << std::hex << id;
    return value;
  }
  std::string ReadText(DWORD id) {
    CqemOptionsClient& client = Client();
    CqemString value;
    EXPECT_TRUE(CqemSucceeded(client.GetString(id, value))) << std::hex << id;
    return value.GetText();
  }
  DWORD Read(DWORD id) {
    CqemOptionsClient& client = Client();
    DWORD value = 0;
    EXPECT_TRUE(CqemSucceeded(client.GetDword(id, value))) << std::hex << id;
    return value;
  }

  qem::testing::TempFolder m_clientFolder{"client"};
  std::unique_ptr<CqemOptionsClient> m_client;
};

TEST_F(ManagerSheet, TheAlgorithmPageShowsUsageAndWritesOnlyWhatTheUserMayChange) {
  CqemDlgPpPropAlgs page(nullptr, &Client());
  // The store holds 1215. The page turns it into 1212 while loading, so applying changes 0x50
  // although nobody touches the combo.
  EXPECT_EQ(page.DigestCombo()->currentData().toUInt(), 1212u) << "MD5 shows as SHA-1";
  EXPECT_TRUE(page.DigestCombo()->isEnabled());
  EXPECT_EQ(page.CipherCombo()->currentData().toUInt(), 1330u);
  EXPECT_FALSE(page.CipherCombo()->isEnabled()) << "usage bit 0 clear";
  EXPECT_EQ(page.ModeCombo()->currentData().toUInt(), 1404u);
  EXPECT_TRUE(page.ModeCombo()->isEnabled());

  // The locked cipher's combo changed anyway (before a refresh): it is still not written.
  page.CipherCombo()->setCurrentIndex(2);  // AES-256
  page.ModeCombo()->setCurrentIndex(3);    // OFB
  page.OnApply();
  EXPECT_EQ(Read(0x50), 1212u) << "written back as SHA-1";
  EXPECT_EQ(Read(0x51), 1330u) << "the locked option is never written";
  // What is stored is the number attached to the entry, not its position: index 3 was written as
  // 1408.
  EXPECT_EQ(Read(0x52), 1408u);
}

TEST_F(ManagerSheet, TheAlgorithmPagesRulesForChoicesNotOfferedAndTripleDes) {
  NumberOption(0x57, 0, 1);
  NumberOption(0x51, 1304, 1);
  // SetUp has already made the server read the store, so the two options above count only from
  // here on.
  Reload();
  CqemDlgPpPropAlgs page(nullptr, &Client());
  EXPECT_EQ(page.DigestCombo()->count(), 1) << "only the entry that offers no choice";
  EXPECT_FALSE(page.DigestCombo()->isEnabled());
  // 0x52 still holds 1404 from SetUp; the cipher's rule goes before the stored mode.
  EXPECT_EQ(page.ModeCombo()->currentData().toUInt(), 1402u) << "triple DES forces CBC";
  EXPECT_FALSE(page.ModeCombo()->isEnabled());
  page.CipherCombo()->setCurrentIndex(0);
  // Called directly, so the check on the mode combo does not depend on which signal
  // setCurrentIndex sends.
  page.OnCipherChanged();
  EXPECT_TRUE(page.ModeCombo()->isEnabled());
  page.OnApply();
  // In the test before, 1215 was replaced on applying. Here the single entry stands for no choice,
  // so the stored digest stays as it is, while the cipher picked at index 0 is written as 1330.
  EXPECT_EQ(Read(0x50), 1215u) << "no digest is written when the choice is not offered";
  EXPECT_EQ(Read(0x51), 1330u);
}

TEST_F(ManagerSheet, TheComponentsPageListsEveryFileWithAVersionRecord) {
  qem::testing::TempFolder folder("installation");
  fs::create_directories(folder.path());
  for (const char* file : {"qemSEMk.so", "qemTray", "qemTrayLib.so"})
    fs::copy_file(std::string(QEM_STAGE) + "/" + file, folder.path() / file);
  // Two files that must not be listed: one that is no binary at all, and below it a binary that
  // has no version record.
  std::ofstream(folder.File("readme.txt")) << "not a component\n";
  fs::copy_file("/bin/true", folder.path() / "foreign");  // an ELF file without a record
  CqemDlgPpPropQem page(nullptr, folder.path().string());
  // ASSERT, because the loop below dereferences the rows, and topLevelItem gives null beyond the
  // count. The names array also fixes the order in which the rows must stand.
  ASSERT_EQ(page.List()->topLevelItemCount(), 3);
  const char* names[] = {"qemSEMk.so", "qemTray", "qemTrayLib.so"};
  for (int row = 0; row < 3; ++row) {
    SCOPED_TRACE(names[row]);
    const QTreeWidgetItem* item = page.List()->topLevelItem(row);
    EXPECT_EQ(item->text(0).toStdString(), names[row]);
    // The expected version is read from the copied file itself, so the test holds no version
    // number that would have to follow a new build.
    const auto record = platform::ReadVersionRecord(folder.File(names[row]));
    ASSERT_TRUE(record.has_value());
    EXPECT_EQ(item->text(1).toStdString(), record->values.at("FileVersion"));
  }
  // A filled list starts with its first row current; the empty folder below must leave no current
  // row.
  EXPECT_EQ(page.List()->currentItem(), page.List()->topLevelItem(0));
  qem::testing::TempFolder empty("empty");
  fs::create_directories(empty.path());
  CqemDlgPpPropQem none(nullptr, empty.path().string());
  EXPECT_EQ(none.List()->topLevelItemCount(), 0);
  EXPECT_EQ(none.List()->currentItem(), nullptr);
}

// Each sheet as it is shown: whether it is as wide as its title.
struct ShownSheets final : QObject {
  std::vector<std::string> tooNarrow;
  int shown = 0;
  // A filter on the application sees the events of windows created later too, which is needed here
  // since the sheets are made inside CqemShowManagerSheet.
  ShownSheets() { qApp->installEventFilter(this); }
  ~ShownSheets() override { qApp->removeEventFilter(this); }
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Show)
      if (auto* sheet = dynamic_cast<CqemPropertySheet*>(watched)) {
        ++shown;
        // The message is kept instead of failing here, so the test can report it once the sheets
        // have closed.
        if (const auto fits = WideAsItsTitle(*sheet); !fits) tooNarrow.push_back(fits.message());
      }
    // False passes the event on; true would keep the sheet from handling its own showing.
    return false;
  }
};

TEST_F(ManagerSheet, TheSheetCommandsRunTheirSheetsAndOkApplies) {
  const ShownSheets sheets;
  DialogScript::Activate(DialogScript({DialogStep{"", {}, "IDOK"}}));
  EXPECT_EQ(CqemShowManagerSheet(nullptr, 0x1700, &Client()), 1);
  EXPECT_TRUE(DialogScript::Failures().empty());
  // Nothing was changed in the sheet. The step from 1215 to 1212 is the trace that OK reached the
  // page's OnApply.
  EXPECT_EQ(Read(0x50), 1212u) << "OK applied the algorithm page";

  // The product information sheet: its components page over the kernel's folder.
  DialogScript::Activate(DialogScript({DialogStep{"", {}, "IDOK"}}));
  EXPECT_EQ(CqemShowManagerSheet(nullptr, 0x1600, &Client()), 1);
  EXPECT_TRUE(DialogScript::Failures().empty());
  // No step is left in the script for this command: it has to return 0 without a dialog, and the
  // count of shown sheets stays at 2.
  EXPECT_EQ(CqemShowManagerSheet(nullptr, 0x1900, &Client()), 0) << "no sheet";
  EXPECT_EQ(sheets.shown, 2);
  // The streamed text is evaluated only when the expectation fails, so front() is not called on an
  // empty vector.
  EXPECT_TRUE(sheets.tooNarrow.empty()) << sheets.tooNarrow.front();
}

// A card with two PINs and three key entries, one of them with a usable certificate.
struct ReaderFixture {
  std::shared_ptr<CqemTokenEntry> reader = std::make_shared<CqemTokenEntry>();
  CqemCardEntry card;
  CqemCardModuleEntry application;
  ReaderFixture() {
    reader->m_strDisplayName.SetText("QemSim Reader 00");
    // Reader and card point to each other, and the card to the module entry, all by the addresses
    // of this object's members. A copy or a moved fixture would still refer to the first one, so
    // it is used in place.
    reader->m_pCard = &card;
    card.m_pTokenEntry = reader;
    application.m_strFileName.SetText("qem2sim.so");
    card.m_pCardAppModule = &application;
    card.m_strSerialData.SetText("4711");
    card.m_pins.Add(std::make_unique<CqemPinEntry>());
    card.m_pins.Add(std::make_unique<CqemPinEntry>());
    CqemPinEntry* signature = card.m_pins.GetAt(0);
    signature->m_strName.SetText("PIN.QES");
    signature->m_lMinLength = 6;
    signature->m_lMaxLength = 8;
    signature->m_lPinType = 1;
    signature->m_dwPinFunctions = 0x02;  // may be changed only
    CqemPinEntry* global = card.m_pins.GetAt(1);
    global->m_strName.SetText("PIN.CH");
    global->m_dwPinFunctions = 0x1F;
    const auto bytes = qem::testing::ReadPkiFile(qem::testing::kSignerCertDer);
    CqemCardKeyEntry* usable = card.m_keys.AddNew();
    EXPECT_EQ(usable->m_certificate.m_der.SetBytes(bytes.data(), static_cast<DWORD>(bytes.size())), 1u);
    EXPECT_EQ(usable->m_certificate.Decode(), 1u);
    usable->m_strContainerName.SetText("Karte;SIG");
    CqemCardKeyEntry* unusable = card.m_keys.AddNew();
    EXPECT_EQ(unusable->m_certificate.m_der.SetBytes(bytes.data(), static_cast<DWORD>(bytes.size())), 1u);
    // This entry has the same bytes as the usable one, but it is not decoded and is marked -1. The
    // certificates page must leave it out, like the bare entry added after it.
    unusable->m_lCertificateMark = -1;
    card.m_keys.AddNew();  // no certificate at all
  }
};

TEST_F(ManagerSheet, TheReaderPagesShowTheReaderTheCardItsPinsAndCertificates) {
  ReaderFixture fixture;
  struct AccessCase {
    LONG flags;
    const char* expected;  // language text or the reader's own text
  };
  fixture.reader->m_strCapabilities.SetText("CT-API");
  // The flags count in combination: 0x02 alone gives text 5063, with 0x10 added (0x12) it is 5062,
  // and 0x11 gives 5064. 0x04 takes the reader's own m_strCapabilities, and 0 leaves the field
  // empty.
  const AccessCase cases[] = {{0x12, "5062"}, {0x02, "5063"}, {0x11, "5064"}, {0x04, "own"},
                              {0x00, ""}};
  for (const AccessCase& c : cases) {
    SCOPED_TRACE(c.flags);
    fixture.reader->m_lCapabilities = c.flags;
    CqemDlgPpPropSct page(*fixture.reader, nullptr);
    EXPECT_EQ(page.ReaderName()->text(), "QemSim Reader 00");
    // std::stoul throws on text without a number, so "own" and the empty string are sorted out
    // before it is called.
    const QString expected = std::string(c.expected) == "own" ? QString("CT-API")
                             : *c.expected ? German(static_cast<unsigned>(std::stoul(c.expected)))
                                           : QString();
    EXPECT_EQ(page.AccessMethod()->text(), expected);
  }

  CqemDlgPpPropSc card(fixture.card, nullptr);
  EXPECT_EQ(card.CardName()->text(), "qem2sim.so") << "no card name: the application module's";
  EXPECT_EQ(card.CardNumber()->text(), "4711");
  EXPECT_EQ(card.CardOs()->text(), "");
  {
    // A long card name is shown whole, from its start.
    fixture.card.m_strCardName.SetText("Varentek Quillbox Signaturkarte QES Generation 3 (Testkarte 0042)");
    CqemDlgPpPropSc named(fixture.card, nullptr);
    // The field has its real width only after the page was given the size it asks for, was shown
    // and had its layout events processed. Measured earlier, width() would say nothing about the
    // finished page.
    named.resize(named.sizeHint());
    named.show();
    QApplication::processEvents();
    const QLineEdit* field = named.CardName();
    EXPECT_EQ(field->cursorPosition(), 0) << "the value's start is cut";
    EXPECT_GE(field->width(), field->fontMetrics().horizontalAdvance(field->text()) + 8);
    named.hide();
    // Takes the name away again, so the card is back to the nameless state in which the fixture
    // made it.
    static_cast<void>(fixture.card.m_strCardName.Free());
  }

  CqemDlgPpPropScCerts certificates(fixture.card, nullptr, false);
  // One of the three key entries remains. ASSERT, because item(0) is dereferenced in the lines
  // below.
  ASSERT_EQ(certificates.List()->count(), 1) << "only the entry with a usable certificate";
  EXPECT_TRUE(certificates.List()->item(0)->text().contains("Erika"));
  EXPECT_FALSE(certificates.Details()->isEnabled());
  certificates.List()->item(0)->setSelected(true);
  EXPECT_TRUE(certificates.Details()->isEnabled());
  EXPECT_FALSE(certificates.Description()->toPlainText().isEmpty());
  EXPECT_FALSE(certificates.Description()->toPlainText().contains("Container"));
  // The last argument switches the diagnostic lines on; the container's name may appear only then.
  CqemDlgPpPropScCerts diagnostic(fixture.card, nullptr, true);
  diagnostic.List()->item(0)->setSelected(true);
  EXPECT_TRUE(diagnostic.Description()->toPlainText().contains("Container: Karte;SIG"));

  CqemDlgPpPropScPins pins(fixture.card, nullptr, false);
  ASSERT_EQ(pins.List()->count(), 2);
  EXPECT_EQ(pins.List()->item(0)->text(), "PIN.QES");
  pins.List()->item(0)->setSelected(true);
  // The description counts one part for each line, so 3 is its length without the diagnostic
  // lines, which CqemPinDescription adds below when its second argument is true.
  EXPECT_EQ(pins.Description()->toPlainText().split('\n').size(), 3)
      << pins.Description()->toPlainText().toStdString();
  // The first PIN's functions are 0x02, the change alone. So button 4 is enabled, while 532
  // (activate), 5 (unblock), 534 and 533 are not, and the last two are hidden besides.
  EXPECT_TRUE(pins.Button(4)->isEnabled()) << "change";
  for (int id : {532, 5, 534, 533}) EXPECT_FALSE(pins.Button(id)->isEnabled()) << id;
  EXPECT_TRUE(pins.Button(534)->isHidden());
  EXPECT_TRUE(pins.Button(533)->isHidden());
  EXPECT_NE(CqemPinDescription(*fixture.card.m_pins.GetAt(0), true).find(German(5232).toStdString() + ": 1"),
            std::string::npos) << "the diagnostic lines";
}

// The PIN page: names as a person reads them (the list's closing separator left off), the
// buttons in the language chosen.
TEST_F(ManagerSheet, ThePinPageShowsNamesWithoutTheirSeparatorAndButtonsInTheLanguageChosen) {
  ReaderFixture fixture;
  // Closing semicolons go, however many there are: "SigG;;" gives "SigG", and ";" alone gives an
  // empty name. A point or hyphen inside a name stays.
  const struct {
    const char* name;
    const char* shown;
  } names[] = {{"PIN;", "PIN"},        {"QES-PIN;", "QES-PIN"}, {"PIN.home;", "PIN.home"},
               {"PIN.QES", "PIN.QES"}, {"SigG;;", "SigG"},      {";", ""}};
  for (const auto& n : names) {
    SCOPED_TRACE(n.name);
    fixture.card.m_pins.GetAt(0)->m_strName.SetText(n.name);
    CqemDlgPpPropScPins pins(fixture.card, nullptr, false);
    EXPECT_EQ(pins.List()->item(0)->text(), n.shown);
    pins.List()->item(0)->setSelected(true);
    // The description starts with the name as well, so the separator has to be gone there just as
    // in the list.
    EXPECT_EQ(pins.Description()->toPlainText().split('\n').front(), n.shown);
  }

  // Gives the PIN a stored length, one of the lines whose label the English pass looks for.
  fixture.card.m_pins.GetAt(0)->m_lStoredLength = 8;
  const std::string english = std::string(QEM_STAGE) + "/engSEMk.so";
  // English goes into slot 2 beside the German module in slot 1, so both stay loaded and
  // SelectLanguage can switch between them.
  ASSERT_EQ(CqemKernelLanguageDlls().LoadModule(english.c_str(), 2), QEM_S_OK);
  // Captions are compared as UTF-8, with the umlauts written as bytes: \xC3\x84 is the capital A
  // umlaut. The lines text is searched for as one piece, so it checks the order of its lines too.
  const struct {
    const char* code;
    const char* activate;
    const char* change;
    const char* unblock;
    const char* lines;  // the description's with the diagnostic lines
  } languages[] = {{"deu", "Freischalten", "\xC3\x84ndern", "Entsperren",
                    "\r\nMinimale L\xC3\xA4nge: 6\r\nMaximale L\xC3\xA4nge: 8\r\nPIN-Typ: 1"},
                   {"eng", "Activate", "Change", "Unblock",
                    "\r\nMinimum length: 6\r\nMaximum length: 8\r\nPIN type: 1"}};
  for (const auto& language : languages) {
    SCOPED_TRACE(language.code);
    ASSERT_TRUE(CqemSucceeded(CqemKernelLanguageDlls().SelectLanguage(language.code)));
    // Built after the language was selected, and anew in each pass, so the captions come from the
    // language under test.
    CqemDlgPpPropScPins pins(fixture.card, nullptr, false);
    EXPECT_EQ(pins.Button(532)->text().toStdString(), language.activate);
    EXPECT_EQ(pins.Button(4)->text().toStdString(), language.change);
    EXPECT_EQ(pins.Button(5)->text().toStdString(), language.unblock);
    EXPECT_EQ(pins.windowTitle(), "PINs");
    // The reader page's PIN description, its diagnostic lines too, with every label's name.
    const std::string description = CqemPinDescription(*fixture.card.m_pins.GetAt(0), true);
    EXPECT_NE(description.find(language.lines), std::string::npos) << description;
    if (std::string(language.code) == "eng") {
      // GermanWordIn gives the German word it found, so an empty result means that no label was
      // left untranslated.
      EXPECT_EQ(qem::testing::GermanWordIn(description), "") << description;
      for (const char* label : {"Stored length", "PIN functions", "Key", "PUK key", "Reference", "Format",
                                "Restricted usage"})
        EXPECT_NE(description.find(std::string("\r\n") + label + ": "), std::string::npos) << label;
    }
  }
  // LoadGermanTexts works once per process and would not bring German back, so the language is
  // chosen again for the tests that follow.
  ASSERT_TRUE(CqemSucceeded(CqemKernelLanguageDlls().SelectLanguage("deu")));
}

TEST_F(ManagerSheet, TheGeneralPageKeepsLockedOptionsAndPacksTheSigningOption) {
  BoolOption(0x01, false, 0);                    // locked
  // Format 0x100 with the OCSP bit. (A value with bit 31 set, the time stamp, does not reach
  // the page: the options client refuses a negative VT_I4 as a number.)
  NumberOption(0x10001, 0x40000100u, 1);
  Reload();
  CPropPage1 page(nullptr, &Client(), false);
  EXPECT_FALSE(page.Check(426)->isEnabled());
  EXPECT_FALSE(page.Check(426)->isChecked());
  // The low part of the stored number, 0x100, selects entry 2; bit 30 (0x40000000) is what checks
  // box 445.
  EXPECT_EQ(page.FormatCombo()->currentIndex(), 2);
  EXPECT_TRUE(page.FormatCombo()->isEnabled());
  EXPECT_TRUE(page.Check(445)->isChecked());
  EXPECT_FALSE(page.Check(442)->isChecked());
  EXPECT_TRUE(page.Check(442)->isHidden()) << "no time-stamp front module";
  page.Check(426)->setChecked(true);  // before a refresh: still never written
  page.Check(441)->setChecked(true);
  page.OnApply();
  EXPECT_FALSE(ReadBool(0x01));
  // The parts add up: 0x40000000 from box 445, still checked, 0x20000000 from box 441, checked
  // above, and 0x101 for entry 2 give 0x60000101. The format read as 0x100 is thus not written
  // back in the same form.
  EXPECT_EQ(Read(0x10001), 0x60000101u) << "index 2 as 0x101, the hidden time stamp bit kept clear";

  RegDeleteTreeA(HKEY_CURRENT_USER, kOptionsKey);  // the value saved above would win
  NumberOption(0x10001, 5, 1);
  Reload();
  // The last argument says whether there is a time-stamp module: box 442 is hidden for false above
  // and shown for true here.
  CPropPage1 other(nullptr, &Client(), true);
  EXPECT_EQ(other.FormatCombo()->currentIndex(), 0);
  EXPECT_FALSE(other.Check(442)->isHidden());
  other.OnApply();
  EXPECT_EQ(Read(0x10001), 0u) << "format 5 is written back as 0";
}

// The autostart box shows what a log-on does: the machine's autostart entry and the option
// together; it can be changed only where the entry exists, and a change is kept in the option
// (read again by a new page as after a restart).
TEST_F(ManagerSheet, TheAutostartBoxShowsWhatALogOnDoesAndKeepsAChange) {
  const std::string entry = platform::MachineAutostartFolder() + platform::kStarterAutostartName + ".desktop";
  const struct {
    const char* name;
    bool entry;
    int option;  // -1: not set
    bool checked, enabled;
  } kCases[] = {{"entry, option on", true, 1, true, true},
                {"entry, option off", true, 0, false, true},
                {"entry, option not set", true, -1, false, false},
                {"no entry, option on", false, 1, false, false}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    fs::remove(entry);
    if (c.entry) {
      fs::create_directories(platform::MachineAutostartFolder());
      std::ofstream(entry) << "[Desktop Entry]\nType=Application\nExec=\"qemSEMr\" \"-a\"\n";
    }
    // The option is deleted in both hives for each case. Otherwise the change saved for the user
    // in "entry, option off" would still be found in "entry, option not set".
    RegDeleteTreeA(HKEY_CURRENT_USER, OptionKey(0x01).c_str());
    RegDeleteTreeA(HKEY_LOCAL_MACHINE, OptionKey(0x01).c_str());
    // With -1 nothing is written. A missing option leaves the box unchecked like one that is off,
    // but disabled as well.
    if (c.option >= 0) BoolOption(0x01, c.option != 0, 1);
    Reload();
    CPropPage1 page(nullptr, &Client(), false);
    EXPECT_EQ(page.Check(426)->isChecked(), c.checked);
    EXPECT_EQ(page.Check(426)->isEnabled(), c.enabled);
    // Applied without a change, also with the box disabled: what a new page shows afterwards must
    // be the same as before.
    page.OnApply();
    Reload();
    EXPECT_EQ(CPropPage1(nullptr, &Client(), false).Check(426)->isChecked(), c.checked) << "unchanged";
    // The rest is about a change by the user, which a disabled box does not allow.
    if (!c.enabled) continue;
    CPropPage1 changed(nullptr, &Client(), false);
    changed.Check(426)->setChecked(!c.checked);
    changed.OnApply();
    Reload();
    EXPECT_EQ(CPropPage1(nullptr, &Client(), false).Check(426)->isChecked(), !c.checked) << "the change kept";
  }
  // The entry is a file, so deleting the option keys in SetUp does not reach it. Left behind, it
  // would count for box 426 in later tests.
  fs::remove(entry);
}

TEST_F(ManagerSheet, TheFolderPinAndCertificatePagesWriteOnlyChangeableOptions) {
  // Option 0x30 belongs to field 243 and 0x31 to field 244. The second has usage 0: its field is
  // disabled, and the text set in code below must not be stored.
  TextOption(0x30, "/crl/", 1);
  TextOption(0x31, "/pkd/", 0);
  Reload();
  CPropPage2 folders(nullptr, &Client());
  EXPECT_EQ(folders.Edit(243)->text(), "/crl/");
  EXPECT_FALSE(folders.Edit(244)->isEnabled());
  folders.Edit(243)->setText("/new-crl/");
  folders.Edit(244)->setText("/new-pkd/");
  folders.OnApply();
  EXPECT_EQ(ReadText(0x30), "/new-crl/");
  EXPECT_EQ(ReadText(0x31), "/pkd/");
  {
    // Each folder field shows its whole path, a short one in a field of a usual path's width.
    const std::string longPath = "/home/erika.mustermann/Quillbox/Sperrlisten/zwischengespeichert/2024/";
    TextOption(0x30, longPath.c_str(), 1);
    Reload();
    // At the size the page asks for, as the sheet gives it.
    CPropPage2 shown(nullptr, &Client());
    shown.resize(shown.sizeHint());
    shown.show();
    QApplication::processEvents();
    const QFontMetrics metrics(shown.Edit(243)->font());
    // The first check alone would let a field without text shrink to 8 pixels. The second asks for
    // at least half the long path's width, whatever the field holds.
    for (int id : {243, 244, 245, 246, 247}) {
      SCOPED_TRACE(id);
      const QLineEdit* edit = shown.Edit(id);
      EXPECT_GE(edit->width(), metrics.horizontalAdvance(edit->text()) + 8) << edit->text().toStdString();
      EXPECT_GE(edit->width(), metrics.horizontalAdvance(QString::fromStdString(longPath)) / 2);
    }
    // The text grows after the page was laid out, so the size hint has to be asked for again; the
    // check is that it follows the new text.
    shown.Edit(244)->setText(QString::fromStdString(longPath + "noch/tiefer/"));
    shown.resize(shown.sizeHint());
    QApplication::processEvents();
    EXPECT_GE(shown.Edit(244)->width(), metrics.horizontalAdvance(shown.Edit(244)->text()) + 8)
        << "a chosen folder fits too";
  }

  BoolOption(0x20, true, 1);
  NumberOption(0x40, 2, 1);
  NumberOption(0x41, 1, 0);
  Reload();
  CPropPage3 pin(nullptr, &Client());
  EXPECT_EQ(pin.Combo(420)->currentIndex(), 2);
  EXPECT_TRUE(pin.Combo(420)->isEnabled());
  EXPECT_FALSE(pin.Combo(419)->isEnabled());
  // On this page the entry's index is the option's value: index 1 in combo 420 is read back as 1
  // from 0x40. The 2 set in the locked combo 419 is dropped, and 0x41 keeps its 1.
  pin.Combo(420)->setCurrentIndex(1);
  pin.Combo(419)->setCurrentIndex(2);
  pin.OnApply();
  EXPECT_EQ(Read(0x40), 1u);
  EXPECT_EQ(Read(0x41), 1u);
  pin.Check(431)->setChecked(false);
  // Enable goes by the box as it stands now, before anything is applied, so combo 420 is disabled
  // although its option may be changed.
  pin.Enable();
  EXPECT_FALSE(pin.Combo(420)->isEnabled()) << "the combos need the open card";

  BoolOption(0x10, true, 1);
  BoolOption(0x11, true, 1);
  BoolOption(0x12, false, 1);
  Reload();
  CPropPage4 certificates(nullptr, &Client(), false);
  // Options 0x10 and 0x11 are stored as true and may be changed. With false as the page's last
  // argument these two boxes are unchecked and disabled all the same.
  for (int id : {439, 440}) {
    SCOPED_TRACE(id);
    EXPECT_FALSE(certificates.Check(id)->isEnabled()) << "no Quillbox CSP";
    EXPECT_FALSE(certificates.Check(id)->isChecked());
  }
  EXPECT_TRUE(certificates.Check(435)->isEnabled());
  // The test stores no option for this box. It is then shown checked, unlike the autostart box on
  // the general page, which is unchecked when its option is missing.
  EXPECT_TRUE(certificates.Check(436)->isChecked()) << "unreadable: shown checked";
  EXPECT_FALSE(certificates.Check(436)->isEnabled());
  certificates.Check(435)->setChecked(true);
  certificates.OnApply();
  EXPECT_TRUE(ReadBool(0x12));
  // Had the unchecked box been written on applying, 0x10 would now read false.
  EXPECT_TRUE(ReadBool(0x10)) << "not written";
}

TEST_F(ManagerSheet, TheResetDeletesTheUsersSettingsOnlyAfterAYes) {
  HKEY user = nullptr;
  // Makes sure that there is something to delete. The key alone is enough, so its handle is closed
  // at once.
  ASSERT_EQ(RegCreateKeyA(HKEY_CURRENT_USER, "Software\\Quillbox\\Viewer", &user), ERROR_SUCCESS);
  RegCloseKey(user);
  CPropPage1 page(nullptr, &Client(), true);

  DialogScript::Activate(DialogScript({DialogStep{"", {}, "IDNO"}}));
  page.OnResetConfiguration();
  EXPECT_TRUE(DialogScript::Failures().empty());
  // Opening serves as the test for existence: here it must succeed, and the handle has to be
  // closed again. After the Yes below it must fail, and then there is no handle to close.
  EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Quillbox", 0, KEY_READ, &user), ERROR_SUCCESS)
      << "No keeps the settings";
  RegCloseKey(user);

  DialogScript::Activate(DialogScript({DialogStep{"", {}, "IDYES"}, DialogStep{"", {}, "IDOK"}}));
  page.OnResetConfiguration();
  EXPECT_TRUE(DialogScript::Failures().empty());
  EXPECT_EQ(DialogScript::StepsLeft(), 0u) << "the question and the done message";
  EXPECT_NE(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Quillbox", 0, KEY_READ, &user), ERROR_SUCCESS);

  // Nothing left to delete: text 5298.
  BoxTexts shown;
  DialogScript::Activate(DialogScript({DialogStep{"", {}, "IDYES"}, DialogStep{"", {}, "IDOK"}}));
  page.OnResetConfiguration();
  EXPECT_EQ(DialogScript::StepsLeft(), 0u);
  ASSERT_EQ(shown.texts.size(), 2);
  EXPECT_EQ(shown.texts.back(),
            CqemDialogText(5298, "Es sind keine eigenen Einstellungen vorhanden."));
}

// Every text a page shows, with whether it is a combo's entry: its caption, labels, buttons,
// group titles and choices.
std::vector<std::pair<QString, bool>> PageTexts(const QWidget& page) {
  // The caption comes first. Only combo entries are paired with true, so that the caller can hold
  // choices and labels against different fallback numbers.
  std::vector<std::pair<QString, bool>> texts{{page.windowTitle(), false}};
  // findChildren searches the whole tree below the page, so labels inside group boxes are found as
  // well. The same goes for the other searches here.
  for (const QLabel* label : page.findChildren<QLabel*>()) texts.emplace_back(label->text(), false);
  for (const QAbstractButton* button : page.findChildren<QAbstractButton*>())
    texts.emplace_back(button->text(), false);
  // Groups without a title are left out, because the caller expects each text it gets to be
  // non-empty.
  for (const QGroupBox* group : page.findChildren<QGroupBox*>())
    if (!group->title().isEmpty()) texts.emplace_back(group->title(), false);
  for (const QComboBox* combo : page.findChildren<QComboBox*>())
    for (int i = 0; i < combo->count(); ++i) texts.emplace_back(combo->itemText(i), true);
  return texts;
}

// The installation's own option store (stage_options.reg) with the staged language modules:
// every control a person would change is enabled, and no label or choice falls back to a
// number, in German and in English.
TEST_F(ManagerSheet, TheInstallationsOptionsMakeThePagesChangeableAndNamedInBothLanguages) {
  // The options written by SetUp go first, so that they cannot mix with those of the imported
  // file.
  RegDeleteTreeA(HKEY_LOCAL_MACHINE, kOptionsKey);
  ASSERT_TRUE(platform::RegImportFile(QEM_STAGE_OPTIONS));
  // With the installation's autostart entry, as its set-up writes it.
  const std::string entry = platform::MachineAutostartFolder() + platform::kStarterAutostartName + ".desktop";
  fs::create_directories(platform::MachineAutostartFolder());
  // Box 426 is enabled only where this entry exists, and the loop below expects it to be enabled.
  std::ofstream(entry) << "[Desktop Entry]\nType=Application\nExec=\"qemSEMr\" \"-a\"\n";
  Reload();
  const std::string english = std::string(QEM_STAGE) + "/engSEMk.so";
  ASSERT_EQ(CqemKernelLanguageDlls().LoadModule(english.c_str(), 2), QEM_S_OK);
  struct Language {
    const char* code;
    std::vector<QString> titles;
  };
  // The titles stand in the order of the pages array below and are matched by index, so a page
  // added or moved there has to be added or moved here for both languages.
  const Language kLanguages[] = {
      {"deu", {"Allgemein", "Verzeichnisse", "PIN - Abfrage", "Zertifikate", "Algorithmen"}},
      {"eng", {"General", "Folders", "PIN query", "Certificates", "Algorithms"}},
  };
  // What a missing text shows instead: a label its option's number, a choice its text's.
  std::vector<QString> labelFallbacks, choiceFallbacks;
  // These are option ids in decimal, the form in which a label would show them: 48 is 0x30, 64 is
  // 0x40 and 16 is 0x10.
  for (UINT number : {48u, 49u, 50u, 51u, 53u, 64u, 65u, 66u, 67u, 68u, 16u, 17u, 18u, 19u})
    labelFallbacks.push_back(QString::number(number));
  for (UINT number : {12u, 13u, 5487u, 4128u, 4129u, 4130u})
    choiceFallbacks.push_back(QString::number(number));
  for (UINT number = 4813; number <= 4826; ++number)
    choiceFallbacks.push_back(QString::number(number));
  for (const Language& language : kLanguages) {
    SCOPED_TRACE(language.code);
    ASSERT_TRUE(CqemSucceeded(CqemKernelLanguageDlls().SelectLanguage(language.code)));
    CPropPage1 general(nullptr, &Client(), true);
    CPropPage2 folders(nullptr, &Client());
    CPropPage3 pin(nullptr, &Client());
    CPropPage4 certificates(nullptr, &Client(), true);
    CqemDlgPpPropAlgs algorithms(nullptr, &Client());
    pin.Check(431)->setChecked(true);  // the PIN modes and limits follow the open card
    pin.Enable();
    const QWidget* pages[] = {&general, &folders, &pin, &certificates, &algorithms};
    for (std::size_t i = 0; i < std::size(pages); ++i) {
      const QWidget& page = *pages[i];
      SCOPED_TRACE(page.objectName().toStdString());
      EXPECT_EQ(page.windowTitle(), language.titles[i]);
      for (const auto& [text, choice] : PageTexts(page)) {
        EXPECT_FALSE(text.trimmed().isEmpty());
        const std::vector<QString>& fallbacks = choice ? choiceFallbacks : labelFallbacks;
        EXPECT_TRUE(std::find(fallbacks.begin(), fallbacks.end(), text) == fallbacks.end())
            << text.toStdString();
      }
      for (QWidget* control : page.findChildren<QWidget*>()) {
        // Buttons of any kind, combos and line edits are what a person operates; other widgets,
        // such as labels and group boxes, are passed over.
        if (!qobject_cast<QAbstractButton*>(control) && !qobject_cast<QComboBox*>(control) &&
            !qobject_cast<QLineEdit*>(control))
          continue;
        // Not offered in this installation: the digest choice; triple DES has CBC only.
        const bool locked = &page == &algorithms && (control->objectName() == "538" ||
                                                     control->objectName() == "420");
        // The two exceptions are tied to the algorithm page because numbers repeat between pages:
        // the PIN page has a combo 420 too, and that one must be enabled.
        EXPECT_EQ(control->isEnabled(), !locked) << control->objectName().toStdString();
      }
    }
    // One entry for each loaded module, German in slot 1 and English in slot 2, whichever of them
    // is selected.
    EXPECT_EQ(general.LanguageCombo()->count(), 2) << "Deutsch and English";
  }
  fs::remove(entry);
  ASSERT_TRUE(CqemSucceeded(CqemKernelLanguageDlls().SelectLanguage("deu")));
}

}  // namespace
