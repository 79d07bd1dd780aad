// The banking dialog: the bank signature's state line by status, "Signatur erzeugen" and
// "Abbrechen" answered by the dialog script, and the printed page read back by pdftotext.
#include <gtest/gtest.h>

#include <QPrinter>

#include "core/base/result_codes.h"
#include "kernel/dialogs/banking_sign_dialog.h"
#include "kernel/dialogs/tests/dialog_test_support.h"
#include "platform/suite/ctl/controls.h"
#include "platform/ui/qt/dialog_script.h"
#include "testing/command.h"
#include "testing/files.h"

namespace {

using platform::ui::DialogScript;
using platform::ui::DialogStep;

TEST(BankingSignState, FollowsTheBankSignaturesStatus) {
  const struct {
    DWORD status;
    UINT text;
    int icon;
    bool allowed;
  } kCases[] = {
      {1, 5300, 0x21F, true},
      {0x08000001u, 5301, 0x21E, true},
      {0xC0000000u, 5301, 0x21E, true},
      {0x80000001u, 5300, 0x21F, true},
      {0, 5301, 0x21E, false},
      {0x21002FFFu, 5301, 0x21E, false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.status);
    const CqemBankSignatureState state = CqemBankStateOf(c.status);
    EXPECT_EQ(state.text, c.text);
    EXPECT_EQ(state.icon, c.icon);
    EXPECT_EQ(state.signingAllowed, c.allowed);
  }
}

class BankingDialog : public DialogTest {
 protected:
  void TearDown() override {
    DialogScript::Deactivate();
    DialogTest::TearDown();
  }
  static constexpr const char* kData = "Ueberweisung\t100,00 EUR\nan DE02120300000000202051";
};

TEST_F(BankingDialog, SignsOrCancelsAsTheUserAnswers) {
  const struct {
    const char* button;
    DWORD result;
  } kCases[] = {{"IDOK", QEM_S_OK}, {"IDCANCEL", 0xE100FFF5u}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.button);
    DialogScript::Activate(DialogScript({DialogStep{"dialog538", {}, c.button}}));
    CqemBankingSignDialog dialog(nullptr);
    dialog.m_data = kData;
    dialog.m_dwBankStatus = 1;
    EXPECT_EQ(dialog.Request(), c.result);
    EXPECT_TRUE(DialogScript::Failures().empty());
    EXPECT_EQ(DialogScript::StepsLeft(), 0u);
    EXPECT_EQ(dialog.DataField()->toPlainText(), QString::fromUtf8(kData));
  }
}

TEST_F(BankingDialog, AnUncheckedBankSignatureCannotBeSigned) {
  CqemBankingSignDialog dialog(nullptr);
  dialog.m_data = kData;
  ASSERT_TRUE(dialog.OnInitDialog());
  EXPECT_FALSE(dialog.SignButton()->isEnabled());
  EXPECT_EQ(dialog.StateLine()->text(), German(5301));
}

TEST_F(BankingDialog, ThePrintedPageCarriesTheTransactionData) {
  CqemBankingSignDialog dialog(nullptr);
  dialog.m_data = kData;
  ASSERT_TRUE(dialog.OnInitDialog());
  const std::string pdf = qem::testing::TempPath("banking.pdf");
  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(QString::fromStdString(pdf));
  ASSERT_TRUE(dialog.PrintTo(printer));
  const auto text = qem::testing::RunCommand({"pdftotext", "-layout", pdf, "-"});
  ASSERT_EQ(text.exitCode, 0) << text.output;
  EXPECT_NE(text.output.find("Transaktionsdaten"), std::string::npos) << text.output;
  EXPECT_NE(text.output.find("100,00 EUR"), std::string::npos) << text.output;
  EXPECT_NE(text.output.find("DE02120300000000202051"), std::string::npos) << text.output;
}

}  // namespace
