// Branding defaults and the design object; the dialog base's caption and guard; the about box.
#include "kernel/dialogs/branding.h"

#include <gtest/gtest.h>

#include <QFontMetrics>

#include <QApplication>
#include <QTest>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "kernel/base/ui_hooks.h"
#include "kernel/cards/card_layer.h"
#include "kernel/dialogs/about_dialog.h"
#include "kernel/dialogs/caption_dialog.h"
#include "kernel/dialogs/cert_select_dialog.h"
#include "kernel/dialogs/kernel_dialogs_install.h"
#include "kernel/dialogs/pin_dialog.h"
#include "kernel/dialogs/tests/dialog_test_support.h"
#include "platform/automation/bstr.h"
#include "platform/automation/variant.h"
#include "platform/os/library.h"
#include "platform/os/version_record.h"
#include "platform/suite/ctl/caption.h"
#include "platform/suite/ctl/controls.h"
#include "platform/suite/ctl/text_enabler.h"
#include "platform/ui/message.h"
#include "platform/ui/qt/dialog_script.h"
#include "testing/files.h"

namespace {

using platform::ui::DialogScript;
using platform::ui::DialogStep;

// The length comes from the BSTR itself, so a text with an embedded null would be compared whole.
// Another variant type gives an empty string.
std::u16string TextOf(const VARIANT& value) {
  return value.vt == VT_BSTR ? std::u16string(value.bstrVal, SysStringLen(value.bstrVal))
                             : std::u16string();
}

TEST(Branding, WithoutADesignObjectTheDefaultsAnswer) {
  CqemBranding branding;
  // A folder without a design library is no error: the load answers with the success code and the
  // built-in values stay in force.
  EXPECT_EQ(branding.LoadDesignFrom("/nonexistent/"), 0x21000001u);
  EXPECT_EQ(branding.Colour(201), 0x48AF41u);
  EXPECT_EQ(branding.Colour(202), 0u);
  EXPECT_EQ(branding.Colour(205), 0xFFFFFFu);
  EXPECT_TRUE(branding.ProductName().IsEmpty());

  struct Case {
    LONG id;
    VARTYPE type;
    std::u16string text;
    DWORD number;
    LONG result;
  };
  // Each row gives the id, the variant type expected afterwards, the text or number to compare,
  // and the result code. Id 311 is known but has no value, so it must come back as VT_EMPTY with
  // success, while the unknown id 114 leaves the variant as it was.
  const Case kCases[] = {
      {301, VT_BSTR, u"Varentek Quillbox", 0, 0x21000001},
      {305, VT_BSTR, u"Varentek Quillbox Viewer", 0, 0x21000001},
      {311, VT_EMPTY, u"", 0, 0x21000001},
      {207, VT_UI4, u"", 0xAFAFAF, 0x21000001},
      {104, VT_UI4, u"", 0, 0x21000001},
      {114, VT_I2, u"", 0, static_cast<LONG>(0xE100FFFC)},  // untouched: still the marker
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.id);
    VARIANT value;
    VariantInit(&value);
    value.vt = VT_I2;  // a marker the look-up must replace, or leave for an unknown id
    LONG result = 0;
    // The return value is 0 in every row, also for the unknown id; whether the id was known shows
    // in the separate result.
    EXPECT_EQ(branding.GetValue(c.id, &value, &result), 0);
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(value.vt, c.type);
    // Just the member that belongs to the type is read, since the others of the variant's union
    // would hold no meaning.
    if (c.type == VT_BSTR) {
      EXPECT_EQ(TextOf(value), c.text);
    }
    if (c.type == VT_UI4) {
      EXPECT_EQ(value.ulVal, c.number);
    }
    // Frees the BSTR of the text rows before the next round sets up a new variant.
    VariantClear(&value);
  }
}

TEST(Branding, ADesignObjectThatFailsTheEndColourKeepsItsDefault) {
  {
    // The inner block ends the branding's life before the living design objects are counted below.
    CqemBranding branding;
    EXPECT_EQ(branding.LoadDesignFrom(QEM_DESIGN_FIXTURE_DIR), 0x21000001u);
    // The fixture's value replaces the default 0x48AF41, whereas 202, which the fixture fails,
    // stays at the default 0.
    EXPECT_EQ(branding.Colour(201), 0x112233u);
    EXPECT_EQ(branding.Colour(202), 0u);
    EXPECT_EQ(branding.Colour(209), 0xFFB060u);
    EXPECT_STREQ(branding.ProductName().GetText(), "Testmarke");
    VARIANT value;
    VariantInit(&value);
    LONG result = 0;
    // Colour hides the object's failure behind a default, but GetValue hands the negative code on
    // to its caller.
    EXPECT_LT(branding.GetValue(202, &value, &result), 0);  // forwarded unchanged
  }
  // The record released its object and the library.
  const HMODULE fixture = LoadLibraryA((std::string(QEM_DESIGN_FIXTURE_DIR) + "qemDsgn.dll").c_str());
  ASSERT_TRUE(fixture);
  const auto alive = reinterpret_cast<long (*)()>(GetProcAddress(fixture, "DesignObjectsAlive"));
  ASSERT_TRUE(alive);
  // A reference that the branding had failed to release would keep this count above zero.
  EXPECT_EQ(alive(), 0);
  FreeLibrary(fixture);
}

using CaptionDialogTest = DialogTest;

TEST_F(CaptionDialogTest, TheCaptionTakesTheBrandingAndTextsNeedAnEnabler) {
  CqemCaptionDialog dialog(999, nullptr);
  // OnInitDialog is called directly, which builds the caption without entering a modal loop.
  ASSERT_TRUE(dialog.OnInitDialog());
  ASSERT_TRUE(dialog.Caption());
  EXPECT_EQ(dialog.Caption()->Background().Start(), CqemGetBranding().Colour(201));
  EXPECT_EQ(dialog.Caption()->Background().End(), CqemGetBranding().Colour(202));
  EXPECT_EQ(dialog.Caption()->TextAttributes().ActiveColor(), 0xFFFFFFu);
  EXPECT_EQ(dialog.Caption()->TextAttributes().InactiveColor(), -1);

  // Without an enabler the call reports false and leaves the title empty.
  EXPECT_FALSE(dialog.SetWindowText("fremd"));
  EXPECT_TRUE(dialog.windowTitle().isEmpty());
  ASSERT_TRUE(dialog.WindowHandle());
  // The same guard covers the message route: WM_SETTEXT answers -1 and changes nothing.
  EXPECT_EQ(SendMessageA(dialog.WindowHandle(), WM_SETTEXT, 0, reinterpret_cast<LPARAM>("x")), -1);
  EXPECT_TRUE(dialog.windowTitle().isEmpty());
  {
    // Text is accepted while this object lives; the block keeps that span down to the single call.
    CqemCtlTextEnabler enabled;
    EXPECT_TRUE(dialog.SetWindowText("eigen"));
  }
  EXPECT_EQ(dialog.windowTitle(), "eigen");
}

TEST_F(CaptionDialogTest, ALongTitleFitsItsWindow) {
  CqemAboutDialog dialog(nullptr);
  const QString title = QStringLiteral("Varentek Quillbox Signaturanforderung mit einem langen Zusatz");
  {
    // The title would be refused without the enabler, and the width check would then measure an
    // unchanged window.
    CqemCtlTextEnabler enabled;
    ASSERT_TRUE(dialog.SetWindowText(title));
  }
  dialog.show();
  // The title is measured in a bold copy of the dialog's font, and the window, once shown, has to
  // be wider than that measure.
  QFont bold = dialog.font();
  bold.setBold(true);
  EXPECT_GT(dialog.width(), QFontMetrics(bold).horizontalAdvance(title)) << "the title is not cut off";
  dialog.hide();
}

TEST_F(CaptionDialogTest, TheKernelsLanguageGivesQtsOwnDialogsTheirTexts) {
  // The kernel chooses its language at start-up; Qt's save and message dialogs follow it, not
  // the locale (C.UTF-8 here).
  CqemInstallKernelDialogs();
  // The hook exists after the install; the test calls it directly in place of the kernel's
  // start-up.
  ASSERT_NE(CqemGetUiHooks().languageChosen, nullptr);
  CqemGetUiHooks().languageChosen("deu");
  EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel").toStdString(), "Abbrechen");
  // Switching back shows that the German texts do not stick once another language is chosen.
  CqemGetUiHooks().languageChosen("eng");
  EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel").toStdString(), "Cancel");
  CqemRemoveKernelDialogs();
}

TEST_F(CaptionDialogTest, TheAboutBoxShowsTheVersionAndCloses) {
  CqemAboutDialog about(nullptr);
  DialogStep close;
  close.button = "IDOK";
  // The script has to be active before DoModal, which blocks until the step presses the button.
  DialogScript::Activate(DialogScript({close}));
  EXPECT_EQ(about.DoModal(), kDialogOk);
  EXPECT_TRUE(DialogScript::Failures().empty());
  // The version is the record of the file holding the kernel: the staged kernel's is what its
  // files carry; a file without a record (this test program) keeps the literal.
  EXPECT_EQ(about.Version()->text(), German(831) + " " + CqemAboutDialog::FileVersion());
  EXPECT_EQ(CqemAboutDialog::FileVersionOf(std::string(std::getenv("QEM_STAGE_DIR")) + "/qemSEMk.so"), "4.0.0.0");
  // A path that cannot be read falls back to the literal instead of giving an empty version.
  EXPECT_EQ(CqemAboutDialog::FileVersionOf("/nonexistent"), CqemAboutDialog::kFileVersion);
  EXPECT_EQ(about.Close()->text(), German(108));
  EXPECT_FALSE(about.Notice()->text().isEmpty());
  // Its notice and button in the language chosen.
  const struct {
    const char* code;
    const char* notice;
    const char* close;
  } kLanguages[] = {
      {"deu", "Signaturanwendungskomponente für qualifizierte elektronische Signaturen.",
       "Schließen"},
      {"eng", "Signature application component for qualified electronic signatures.", "Close"},
  };
  for (const auto& language : kLanguages) {
    SCOPED_TRACE(language.code);
    // Chosen before the dialog is made and initialised, so that its texts are fetched in this
    // language. A fresh dialog is built per round for the same reason.
    const ChosenLanguage chosen(language.code);
    CqemAboutDialog shown(nullptr);
    ASSERT_TRUE(shown.OnInitDialog());
    EXPECT_EQ(shown.Notice()->text(), language.notice);
    EXPECT_EQ(shown.Close()->text(), language.close);
  }
}

TEST_F(CaptionDialogTest, F1CallsTheHelpLibraryWithTheDialogsTopic) {
  const std::string log = (qem::testing::TestTempDir() / "help.log").string();
  // The log is compared line for line at the end, so lines of an earlier run would break the
  // comparison.
  std::filesystem::remove(log);
  setenv("QEM_HELP_LOG", log.c_str(), 1);
  // The stand-in shows nothing (no help is installed), so each F1 says so in a box.
  DialogStep said;
  said.button = "IDOK";
  // Two steps, one for each of the two key presses below.
  DialogScript::Activate(DialogScript({said, said}));
  CqemPinEntry entry;
  CqemPinDialog pin(nullptr);
  // The entry is attached before initialisation, and the dialog merely points to it, so it is
  // declared first and outlives the dialog.
  pin.m_pPinEntry = &entry;
  ASSERT_TRUE(pin.OnInitDialog());
  QTest::keyClick(pin.PinEdit(), Qt::Key_F1);  // the PIN edit passes it on
  // The key must not count as PIN input: the secret is still empty after F1 has gone through the
  // edit.
  EXPECT_EQ(pin.PinEdit()->Secret(), "");
  CqemAboutDialog about(nullptr);
  ASSERT_TRUE(about.OnInitDialog());
  QTest::keyClick(&about, Qt::Key_F1);
  EXPECT_EQ(DialogScript::StepsLeft(), 0u) << "each F1 said that no help is installed";
  EXPECT_TRUE(DialogScript::Failures().empty());
  DialogScript::Deactivate();
  CqemCertSelectDialog select(nullptr);
  // An explicit topic replaces the dialog's own; the call without an argument then logs 240, the
  // dialog's default.
  EXPECT_EQ(select.OnHelp(77), 0) << "the stand-in's answer: nothing shown";
  EXPECT_EQ(select.OnHelp(), 0);
  unsetenv("QEM_HELP_LOG");

  std::vector<std::string> lines;
  std::ifstream in(log);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  CqemString language;  // option 2 as the dialogs read it
  static_cast<void>(CqemGetOptionsClient().GetString(2, language));
  const auto call = [&](const CqemCaptionDialog& dialog, unsigned context) {
    return "qemHelp " + std::to_string(reinterpret_cast<std::uintptr_t>(dialog.WindowHandle())) +
           "|28|" + language.GetText() + "|context " + std::to_string(context);
  };
  // The order matters as well: PIN dialog, about box, then the two direct calls with 77 and the
  // default.
  EXPECT_EQ(lines, (std::vector<std::string>{call(pin, 230), call(about, 0), call(select, 77),
                                             call(select, 240)}));
}

}  // namespace
