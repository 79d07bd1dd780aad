// The banking dialog: the bank signature's state line by status, "Signatur erzeugen" and
// "Abbrechen" answered by the dialog script, the printed page read back by pdftotext, the card,
// reader, PIN and certificate lines of the job's key, and the window watcher placing and closing
// the print dialog.
#include <gtest/gtest.h>

#include <QDialog>
#include <QFormLayout>
#include <QLabel>
#include <QGuiApplication>
#include <QPrinter>
#include <QScreen>
#include <QTest>

#include <atomic>
#include <memory>

#include "core/base/result_codes.h"
#include "core/config/module_job_ids.h"
#include "kernel/base/kernel_statics.h"
#include "kernel/base/wrap_iqem_job.h"
#include "kernel/cards/card_layer.h"
#include "kernel/cards/token_entry.h"
#include "kernel/dialogs/banking_sign_dialog.h"
#include "kernel/dialogs/tests/dialog_test_support.h"
#include "kernel/dialogs/window_watcher.h"
#include "platform/automation/bstr.h"
#include "platform/automation/variant.h"
#include "platform/suite/ctl/controls.h"
#include "platform/ui/qt/dialog_script.h"
#include "testing/command.h"
#include "testing/files.h"
#include "testing/pki/test_pki.h"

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
    // The trace prints the status in decimal, so a failure for 0x08000001 reads 134217729.
    SCOPED_TRACE(c.status);
    const CqemBankSignatureState state = CqemBankStateOf(c.status);
    EXPECT_EQ(state.text, c.text);
    EXPECT_EQ(state.icon, c.icon);
    EXPECT_EQ(state.signingAllowed, c.allowed);
  }
}

// Adds the script's cleanup and one shared transaction text to the common dialog fixture.
class BankingDialog : public DialogTest {
 protected:
  void TearDown() override {
    // The active script is static state. Switching it off here also covers a test left early by a
    // failed ASSERT, so its unused steps cannot answer a dialog of the next test.
    DialogScript::Deactivate();
    DialogTest::TearDown();
  }
  // The tab and the line break are deliberate: the data field must return this text unchanged,
  // while the print test looks for fragments only, since spacing on a page may differ.
  static constexpr const char* kData = "Ueberweisung\t100,00 EUR\nan DE02120300000000202051";
};

TEST_F(BankingDialog, SignsOrCancelsAsTheUserAnswers) {
  const struct {
    const char* button;
    DWORD result;
  } kCases[] = {{"IDOK", QEM_S_OK}, {"IDCANCEL", 0xE100FFF5u}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.button);
    // Activated before Request(), which returns only the final code: the step names the dialog and
    // the button that answers it.
    DialogScript::Activate(DialogScript({DialogStep{"dialog538", {}, c.button}}));
    CqemBankingSignDialog dialog(nullptr);
    dialog.m_data = kData;
    // Status 1 permits signing. With the status left as constructed the sign button is disabled,
    // as the next test shows, and "IDOK" could not be answered.
    dialog.m_dwBankStatus = 1;
    EXPECT_EQ(dialog.Request(), c.result);
    EXPECT_TRUE(DialogScript::Failures().empty());
    // No step left over means that the scripted dialog really appeared, so the result did not come
    // from an early return.
    EXPECT_EQ(DialogScript::StepsLeft(), 0u);
    EXPECT_EQ(dialog.DataField()->toPlainText(), QString::fromUtf8(kData));
  }
}

// The bank status is left as constructed, which must give the same text 5301 and the same refusal
// as the table's row for 0. Calling OnInitDialog() directly fills the widgets without waiting for
// an answer, so no script is needed.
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
  // Printing to a PDF file needs no physical printer and leaves a page whose text can be extracted
  // again.
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(QString::fromStdString(pdf));
  ASSERT_TRUE(dialog.PrintTo(printer));
  // The final "-" sends the extracted text to standard output, where RunCommand collects it.
  const auto text = qem::testing::RunCommand({"pdftotext", "-layout", pdf, "-"});
  ASSERT_EQ(text.exitCode, 0) << text.output;
  EXPECT_NE(text.output.find("Transaktionsdaten"), std::string::npos) << text.output;
  EXPECT_NE(text.output.find("100,00 EUR"), std::string::npos) << text.output;
  // The account number stands after the line break in kData, so finding it shows that printing
  // goes past the first line.
  EXPECT_NE(text.output.find("DE02120300000000202051"), std::string::npos) << text.output;
}

// The key of the job's container on a card of the kernel's list: its lines, the certificate's
// marked as qualified, both certificate buttons; "Daten anzeigen" after the test viewer's check
// of the data in shared memory, not without data.
TEST_F(BankingDialog, ShowsTheCardReaderPinAndCertificateOfTheContainer) {
  // The card is completed with its token, names and key before it joins the kernel's list, where
  // the dialog finds it through the container item of the job.
  auto card = std::make_shared<CqemCardEntry>();
  card->m_pTokenEntry = std::make_shared<CqemTokenEntry>();
  card->m_pTokenEntry->m_lTokenKind = 8;
  card->m_pTokenEntry->m_strReaderName.SetText("Bankleser");
  card->m_strAtrText.SetText("3BEF00");
  card->m_strCardName.SetText("Sparkassenkarte");
  // The key named by its own container, as the card list and the banking context name it.
  const std::string container = "3BEF00;Sparkassenkarte;00A4020C02C000";
  CqemCardKeyEntry* key = card->m_keys.AddNew();
  // This path, the ATR text and the card name are the three parts of the container string, joined
  // by semicolons. Changing one of them means changing the string as well.
  key->m_strSelectPath.SetText("00A4020C02C000");
  key->m_strContainerName.SetText(container.c_str());
  const auto bytes = qem::testing::ReadPkiFile(qem::testing::kCardCertDer);
  // SetBytes reports success as 1, not as QEM_S_OK.
  ASSERT_EQ(key->m_certificate.m_der.SetBytes(bytes.data(), static_cast<DWORD>(bytes.size())), 1u);
  ASSERT_EQ(CqemKernelCardLayer().AddCard(card), QEM_S_OK);

  CqemWrapIqemJob job;
  VARIANT value;
  VariantInit(&value);
  value.vt = VT_BSTR;
  // Widening character by character is correct only because the container name is plain ASCII.
  const std::u16string wide(container.begin(), container.end());
  value.bstrVal = SysAllocString(wide.c_str());
  ASSERT_EQ(job.AddItem(QEMJOB_NP_TOKEN_CONTAINER, value), QEM_S_OK);
  // The VARIANT owns the string allocated with SysAllocString, and clearing it releases that
  // string.
  VariantClear(&value);

  CqemBankingSignDialog dialog(nullptr);
  dialog.m_data = kData;
  dialog.m_dwBankStatus = 1;
  // The dialog holds a plain pointer, so the job is declared first and is destroyed after the
  // dialog.
  dialog.m_pJob = &job;
  // The three stubs answer "nothing set, no time stamp, no OCSP answer", which keeps the
  // certificate line independent of the machine's configuration and of the network.
  dialog.m_sources.readOption = [](DWORD, DWORD&, DWORD&) { return 0u; };
  dialog.m_sources.timeStampService = [](CqemWrapIqemJob*) { return false; };
  dialog.m_sources.ocspAnswer = [](CqemWrapIqemJob*, const CqemCertificate&) { return false; };
  const auto bank = qem::testing::ReadPkiFile("bank.der");
  ASSERT_EQ(dialog.m_bankCertificate.m_der.SetBytes(bank.data(), static_cast<DWORD>(bank.size())), 1u);
  // The bank's certificate is decoded here by the test, while the key's is handed over as DER
  // bytes alone.
  ASSERT_EQ(dialog.m_bankCertificate.Decode(), 1u);
  ASSERT_TRUE(dialog.OnInitDialog());
  EXPECT_EQ(dialog.CardField()->text(), QStringLiteral("Sparkassenkarte"));
  EXPECT_EQ(dialog.ReaderField()->text(), QStringLiteral("Bankleser"));
  EXPECT_TRUE(dialog.CertificateField()->text().contains(QStringLiteral("Karla Kartenfrau")))
      << dialog.CertificateField()->text().toStdString();
  // The mark has to close the line, after the holder's name checked above.
  EXPECT_TRUE(dialog.CertificateField()->text().endsWith(QStringLiteral(" (qualified)")));
  EXPECT_TRUE(dialog.CertificateButton()->isEnabled());
  EXPECT_TRUE(dialog.BankCertificateButton()->isEnabled());
  EXPECT_TRUE(dialog.ShowDataButton()->isEnabled()) << "the test viewer took the data in shared memory";
  // The list belongs to the kernel and outlives this test, so the card is taken out again before
  // the second dialog is built.
  CqemKernelCardLayer().Clear();

  // The counterpart without data, job or bank certificate: initialisation still succeeds, and the
  // fields stay empty and the buttons disabled.
  CqemBankingSignDialog bare(nullptr);
  ASSERT_TRUE(bare.OnInitDialog());
  EXPECT_FALSE(bare.ShowDataButton()->isEnabled()) << "no data to show";
  EXPECT_TRUE(bare.CardField()->text().isEmpty());
  EXPECT_FALSE(bare.CertificateButton()->isEnabled());
  EXPECT_FALSE(bare.BankCertificateButton()->isEnabled());
}

// The key's lines and the buttons in the language chosen.
TEST_F(BankingDialog, ItsLinesAndButtonsSpeakTheLanguageChosen) {
  const struct {
    const char* code;
    const char* card;
    const char* reader;
    const char* certificate;
    const char* showCertificate;
    const char* sign;
    const char* cancel;
  } kLanguages[] = {
      {"deu", "Verwendete Karte", "Kartenleser", "Zertifikat", "Zertifikat anzeigen",
       "Signatur erzeugen", "Abbrechen"},
      {"eng", "Card used", "Card reader", "Certificate", "View certificate", "Create signature",
       "Cancel"},
  };
  for (const auto& language : kLanguages) {
    SCOPED_TRACE(language.code);
    // Created before the dialog and alive for the whole pass, so the constructor and
    // OnInitDialog() both run in the chosen language.
    const ChosenLanguage chosen(language.code);
    CqemBankingSignDialog dialog(nullptr);
    ASSERT_TRUE(dialog.OnInitDialog());
    auto* lines = dialog.findChild<QFormLayout*>();
    ASSERT_NE(lines, nullptr);
    // Finds the caption through the form layout's pairing with its field. A missing caption gives
    // an empty string, which fails the comparison instead of dereferencing null.
    const auto label = [&](QWidget* field) {
      auto* shown = qobject_cast<QLabel*>(lines->labelForField(field));
      return shown ? shown->text() : QString();
    };
    EXPECT_EQ(label(dialog.CardField()), language.card);
    EXPECT_EQ(label(dialog.ReaderField()), language.reader);
    EXPECT_EQ(label(dialog.CertificateField()), language.certificate);
    EXPECT_EQ(dialog.CertificateButton()->text(), language.showCertificate);
    EXPECT_EQ(dialog.BankCertificateButton()->text(), language.showCertificate);
    EXPECT_EQ(dialog.SignButton()->text(), language.sign);
    // The cancel button is found by its object name, which does not change with the language.
    EXPECT_EQ(dialog.findChild<CqemButton*>(QStringLiteral("IDCANCEL"))->text(), language.cancel);
  }
}

TEST(BankingWindowWatcher, PlacesAtTheLowerRightCorner) {
  const QRect desktop(0, 0, 1920, 1080);
  // 1920 - 400 = 1520 and 1080 - 300 = 680. The sums use width and height, because QRect::right()
  // and bottom() are one less than the edge (1919 and 1079).
  EXPECT_EQ(CqemWindowWatcher::Placement(desktop, QSize(400, 300)), QPoint(1520, 680));
  EXPECT_EQ(CqemWindowWatcher::Placement(QRect(100, 50, 800, 600), QSize(800, 100)), QPoint(100, 450));
}

// A shown window is moved once and the watcher ends when it is hidden; with the banking
// dialog's flag cleared, the watcher closes the window.
TEST_F(BankingDialog, TheWatcherPlacesThePrintDialogAndClosesItOnCancel) {
  // Declared outside both blocks so that it outlives each watcher. It stays true through the first
  // block and is cleared only in the second.
  std::atomic<bool> watching{true};
  {
    QDialog print;
    print.resize(300, 200);
    // Declared after the dialog and therefore destroyed before it, so the pointer given to Start()
    // stays valid for the watcher's whole life.
    CqemWindowWatcher watcher(watching);
    watcher.Start(&print);
    print.show();
    const QRect screen = print.screen()->geometry();
    // Computed after show() and from the frame's size, since the window's frame counts towards the
    // space needed in the corner.
    const QPoint wanted = CqemWindowWatcher::Placement(screen, print.frameGeometry().size());
    // The move does not happen inside show(), so the check keeps processing events for up to five
    // seconds.
    QTRY_VERIFY_WITH_TIMEOUT(print.frameGeometry().topLeft() == wanted, 5000);
    EXPECT_TRUE(watcher.Placed());
    // Placing the window does not end the watch; hiding it does.
    EXPECT_FALSE(watcher.Ended());
    print.hide();
    QTRY_VERIFY_WITH_TIMEOUT(watcher.Ended(), 5000);
  }
  {
    QDialog print;
    CqemWindowWatcher watcher(watching);
    watcher.Start(&print);
    print.show();
    // Waiting for the placement first makes sure that the flag falls while the watcher already
    // follows a visible window.
    QTRY_VERIFY_WITH_TIMEOUT(watcher.Placed(), 5000);
    watching = false;  // the banking dialog was cancelled
    QTRY_VERIFY_WITH_TIMEOUT(!print.isVisible(), 5000);
    EXPECT_TRUE(watcher.Ended());
  }
}

}  // namespace
