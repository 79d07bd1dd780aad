// The recipient dialog: the cipher and mode choice from the options with the triple-DES rule,
// the rows from the encryption-certificate component (a fixture module), the cards and the
// job, their moves between the lists, the address book's take-over, a ".cer" file, and the
// widget answered by the dialog script.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QTimer>
#include <QTreeWidget>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "core/base/result_codes.h"
#include "core/cert/certificate.h"
#include "kernel/base/ui_hooks.h"
#include "kernel/base/wrap_iqem_job.h"
#include "kernel/cards/card_layer.h"
#include "kernel/cards/token_entry.h"
#include "kernel/base/kernel_statics.h"
#include "kernel/dialogs/kernel_dialogs_install.h"
#include "kernel/dialogs/pin_job.h"
#include "kernel/dialogs/recipient_dialog.h"
#include "kernel/dialogs/tests/dialog_test_support.h"
#include "platform/automation/bstr.h"
#include "platform/automation/variant.h"
#include "platform/suite/ctl/controls.h"
#include "platform/ui/qt/dialog_script.h"
#include "testing/files.h"
#include "testing/pki/test_pki.h"

namespace {

using platform::ui::DialogScript;
using platform::ui::DialogStep;
using Side = CqemRecipientSelection::Side;
constexpr Side kLeft = CqemRecipientSelection::kCandidates, kRight = CqemRecipientSelection::kRecipients;
constexpr std::string_view kTender = "tender_ext.der";  // digitalSignature and keyEncipherment

std::string Pki(std::string_view name) { return qem::testing::ReadWholeFile(qem::testing::PkiFile(name)); }

CqemString Bytes(const std::string& bytes) {
  CqemString out;
  static_cast<void>(out.SetBytes(bytes.data(), static_cast<DWORD>(bytes.size())));
  return out;
}

bool Is(const CqemCertificate* certificate, std::string_view name) {
  const std::string der = Pki(name);
  return certificate && certificate->m_der.GetLength() == der.size() &&
         std::memcmp(der.data(), certificate->m_der.GetData(), der.size()) == 0;
}

std::string Names(const CqemRecipientSelection& selection, Side side) {
  std::string out;
  for (const CqemCertificate* row : selection.Rows(side)) {
    const char* name = "?";
    for (std::string_view known : {qem::testing::kEncryptionCertDer, qem::testing::kCardCertDer, kTender})
      if (Is(row, known)) name = known.data();
    out += std::string(out.empty() ? "" : " ") + name;
  }
  return out;
}

std::string Hex(DWORD value) {
  char text[16];
  std::snprintf(text, sizeof text, "dword:%08x", static_cast<unsigned>(value));
  return text;
}

class RecipientDialog : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    // The user's card: Erika's encryption key.
    auto card = std::make_shared<CqemCardEntry>();
    card->m_pTokenEntry = std::make_shared<CqemTokenEntry>();
    card->m_pTokenEntry->m_lTokenKind = 8;
    card->m_strAtrText.SetText("3B8F80");
    card->m_strCardName.SetText("Testkarte");
    CqemCardKeyEntry* key = card->m_keys.AddNew();
    const std::string der = Pki(qem::testing::kEncryptionCertDer);
    ASSERT_EQ(key->m_certificate.m_der.SetBytes(der.data(), static_cast<DWORD>(der.size())), 1u);
    ASSERT_EQ(key->m_certificate.Decode(), 1u);
    key->m_lCertificateMark = 0x10000;
    key->m_lKeyKind = 1;  // exchange
    key->m_strSelectPath.SetText("ENC");
    ASSERT_EQ(m_cards.AddCard(card), QEM_S_OK);
    m_sources.cards = &m_cards;
    m_sources.componentFolder.SetText(QEM_ENCR_CERTS_FIXTURE_DIR);
    m_options = FileOptions({{0x51, Hex(1333)}, {0x52, Hex(1404)}}, "recipient-options");
    m_sources.options = m_options.get();
  }
  void TearDown() override {
    unsetenv("QEM_ENCR_CERTS");
    DialogScript::Deactivate();
    DialogTest::TearDown();
  }
  // The component lists Erika's encryption certificate (also on the card) and the card holder's.
  static void OfferCandidates() {
    setenv("QEM_ENCR_CERTS",
           (qem::testing::PkiFile(qem::testing::kEncryptionCertDer) + ";" +
            qem::testing::PkiFile(qem::testing::kCardCertDer))
               .c_str(),
           1);
  }
  static void AddJobCertificate(CqemWrapIqemJob& job, DWORD n, const std::string& text) {
    VARIANT value;
    VariantInit(&value);
    value.vt = VT_BSTR;
    const std::u16string wide(text.begin(), text.end());
    value.bstrVal = SysAllocString(wide.c_str());
    ASSERT_EQ(job.AddItem(0x80000010u + n, value), QEM_S_OK);
    VariantClear(&value);
  }
  static std::string Base64(const std::string& bytes, DWORD lineLength = 0) {
    CqemString text;
    static_cast<void>(text.Base64Encode(Bytes(bytes), nullptr, lineLength));
    return std::string(text.GetText(), text.GetLength());
  }

  CqemCardLayer m_cards;
  std::unique_ptr<CqemOptionsClient> m_options;
  CqemRecipientSelection::Sources m_sources;
};

TEST_F(RecipientDialog, CipherAndModeFollowTheOptionsAndTripleDesForcesCbc) {
  struct Case {
    const char* name;
    std::vector<std::pair<unsigned, std::string>> options;
    DWORD cipher, mode;
    bool modeEnabled;
  };
  const Case kCases[] = {
      {"options unreadable", {}, 1304, 1402, false},
      {"Serpent 128 in CFB", {{0x51, Hex(1333)}, {0x52, Hex(1404)}}, 1333, 1404, true},
      {"a cipher not offered", {{0x51, Hex(1340)}, {0x52, Hex(1408)}}, 1304, 1402, false},
      {"ECB is not offered", {{0x51, Hex(1332)}, {0x52, Hex(1401)}}, 1332, 1402, true},
      {"triple DES with OFB", {{0x51, Hex(1304)}, {0x52, Hex(1408)}}, 1304, 1402, false},
  };
  int n = 0;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    auto options = FileOptions(c.options, "cipher-" + std::to_string(++n));
    CqemRecipientSelection selection;
    m_sources.options = options.get();
    selection.Load(m_sources);
    EXPECT_EQ(selection.m_dwChosenCipher, c.cipher);
    EXPECT_EQ(selection.m_dwChosenMode, c.mode);
    EXPECT_EQ(selection.ModeEnabled(), c.modeEnabled);
  }
  for (const auto& mode : CqemRecipientSelection::Modes()) EXPECT_NE(mode.id, 1401u) << "ECB offered";
  m_sources.options = m_options.get();

  CqemRecipientSelection selection;
  selection.Load(m_sources);
  selection.SelectMode(2);  // OFB
  selection.SelectCipher(3);  // triple DES
  EXPECT_EQ(selection.m_dwChosenMode, 1402u);
  EXPECT_FALSE(selection.ModeEnabled());
  selection.SelectMode(2);
  EXPECT_EQ(selection.m_dwChosenMode, 1402u) << "the mode combo is disabled";
  selection.SelectCipher(6);  // Serpent 256
  selection.SelectMode(2);
  EXPECT_EQ(selection.m_dwChosenCipher, 1335u);
  EXPECT_EQ(selection.m_dwChosenMode, 1408u);
}

// The component is not part of the delivery: without it there are no candidates, but the
// card's own certificate and the caller's recipients (a package's openers) stand, so the
// recipient road works out of the box; a certificate file adds more.
TEST_F(RecipientDialog, WithoutTheComponentTheOwnAndTheJobsRecipientsStandAndAFileAddsMore) {
  CqemWrapIqemJob job;
  AddJobCertificate(job, 0, Base64(Pki(kTender)));
  CqemRecipientSelection selection;
  selection.m_pJob = &job;
  EXPECT_FALSE(selection.Load(m_sources)) << "QEM_ENCR_CERTS unset: the component refuses";
  CqemRecipientSelection::Sources missing = m_sources;
  missing.componentFolder.SetText("/nonexistent/");
  CqemRecipientSelection none;
  none.m_pJob = &job;
  EXPECT_FALSE(none.Load(missing));
  for (const CqemRecipientSelection* s : {&selection, &none}) {
    EXPECT_TRUE(s->Rows(kLeft).empty());
    EXPECT_EQ(Names(*s, kRight), "erika_enc.der tender_ext.der");
    EXPECT_TRUE(s->OkEnabled());
  }
  job.m_lFlags = static_cast<LONG>(0x80000000u);
  EXPECT_TRUE(selection.ClosesAtOnce()) << "the caller's recipients are taken without a question";
  using Outcome = CqemRecipientSelection::FileOutcome;
  struct Case {
    const char* name;
    std::string bytes;
    Outcome outcome;
  };
  const Case kCases[] = {
      {"an encryption certificate", Pki(qem::testing::kEncryptionCertDer), Outcome::kAdded},
      {"the same as PEM", Pki(qem::testing::kEncryptionCert), Outcome::kAdded},
      {"a signature certificate", Pki(qem::testing::kCardCertDer), Outcome::kNotForEncryption},
      {"no certificate", "kein Zertifikat", Outcome::kNoCertificate},
      {"an empty file", "", Outcome::kNoCertificate},
  };
  std::size_t rows = 2;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(selection.AddFromFile(Bytes(c.bytes)), c.outcome);
    rows += c.outcome == Outcome::kAdded ? 1 : 0;
    EXPECT_EQ(selection.Rows(kRight).size(), rows);
  }
  EXPECT_TRUE(selection.OkEnabled());
  EXPECT_EQ(selection.Finish().size(), 4u);
}

TEST_F(RecipientDialog, RowsComeFromTheComponentTheCardsAndTheJob) {
  OfferCandidates();
  CqemWrapIqemJob job;
  // n = 0 lacks key encipherment, n = 1 is wrapped in lines, n = 2 does not decode, n = 3 is
  // missing: n = 4 is never read.
  AddJobCertificate(job, 0, Base64(Pki(qem::testing::kCardCertDer)));
  AddJobCertificate(job, 1, Base64(Pki(kTender), 64));
  AddJobCertificate(job, 2, "@@@@");
  AddJobCertificate(job, 4, Base64(Pki(qem::testing::kEncryptionCertDer)));
  CqemRecipientSelection selection;
  selection.m_pJob = &job;
  ASSERT_TRUE(selection.Load(m_sources));
  EXPECT_EQ(Names(selection, kLeft), "card.der") << "the card's own certificate left the candidates";
  EXPECT_EQ(Names(selection, kRight), "erika_enc.der tender_ext.der");
  EXPECT_TRUE(selection.OkEnabled());
  EXPECT_FALSE(selection.ClosesAtOnce());
  job.m_lFlags = static_cast<LONG>(0x80000000u);
  EXPECT_TRUE(selection.ClosesAtOnce());
}

TEST_F(RecipientDialog, RowsMoveBetweenTheListsAndTheAddressBookTakesOver) {
  OfferCandidates();
  CqemRecipientSelection selection;
  ASSERT_TRUE(selection.Load(m_sources));
  ASSERT_EQ(Names(selection, kRight), "erika_enc.der");

  selection.Select(kLeft, {0});
  EXPECT_TRUE(selection.AddEnabled());
  EXPECT_FALSE(selection.RemoveEnabled());
  EXPECT_TRUE(Is(selection.Detailed(), qem::testing::kCardCertDer));
  EXPECT_TRUE(selection.Add());
  EXPECT_FALSE(selection.AddEnabled()) << "the pressed button is disabled";
  EXPECT_EQ(Names(selection, kRight), "erika_enc.der card.der");
  EXPECT_EQ(selection.Detailed(), nullptr);

  selection.Select(kRight, {0, 1});
  EXPECT_EQ(selection.Detailed(), nullptr) << "two rows selected";
  EXPECT_FALSE(selection.DoubleClick(kRight, 0)) << "a double click needs one selected row";
  selection.Select(kRight, {0});
  EXPECT_TRUE(selection.DoubleClick(kRight, 0));
  EXPECT_EQ(Names(selection, kLeft), "erika_enc.der");
  EXPECT_EQ(Names(selection, kRight), "card.der");
  selection.Select(kRight, {0});
  EXPECT_TRUE(selection.Remove());
  EXPECT_FALSE(selection.OkEnabled());

  // The address book offers Erika (a candidate: its row moves), the tender certificate (new)
  // and Erika once more (now on the right: dropped).
  CqemCertList offered;
  for (std::string_view name : {qem::testing::kEncryptionCertDer, kTender, qem::testing::kEncryptionCertDer}) {
    auto certificate = std::make_unique<CqemCertificate>();
    const std::string der = Pki(name);
    ASSERT_EQ(certificate->m_der.SetBytes(der.data(), static_cast<DWORD>(der.size())), 1u);
    ASSERT_EQ(certificate->Decode(), 1u);
    ASSERT_EQ(offered.Add(std::move(certificate)), QEM_S_OK);
  }
  EXPECT_EQ(selection.AddRecipients(offered), QEM_S_OK);
  EXPECT_EQ(offered.GetCount(), 0u);
  EXPECT_EQ(Names(selection, kLeft), "card.der");
  EXPECT_EQ(Names(selection, kRight), "erika_enc.der tender_ext.der");
  CqemCertList empty;
  EXPECT_EQ(selection.AddRecipients(empty), 0u);
  const std::vector<CqemString> chosen = selection.Finish();
  ASSERT_EQ(chosen.size(), 2u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(chosen[1].GetData()), chosen[1].GetLength()), Pki(kTender));
}

TEST_F(RecipientDialog, TheWidgetAnswersWithTheRecipientsAndTheCipher) {
  OfferCandidates();
  const struct {
    const char* button;
    int code;
  } kCases[] = {{"IDOK", kDialogOk}, {"IDCANCEL", kDialogCancel}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.button);
    DialogScript::Activate(DialogScript({DialogStep{"dialog418", {}, c.button}}));
    CqemRecipientDialog dialog(nullptr);
    dialog.m_sources = m_sources;
    EXPECT_EQ(dialog.DoModal(), c.code);
    EXPECT_TRUE(DialogScript::Failures().empty());
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Varentek Quillbox - Empfänger auswählen"));
    EXPECT_EQ(dialog.Candidates()->topLevelItemCount(), 1);
    ASSERT_EQ(dialog.Recipients()->topLevelItemCount(), 1);
    EXPECT_EQ(dialog.CipherCombo()->currentText(), German(853));
    EXPECT_EQ(dialog.ModeCombo()->currentText(), German(858));
    EXPECT_EQ(dialog.m_result.size(), c.code == kDialogOk ? 1u : 0u);
    if (c.code != kDialogOk) continue;
    EXPECT_TRUE(Is(dialog.m_selection.Rows(kRight).front(), qem::testing::kEncryptionCertDer));
    EXPECT_EQ(dialog.m_selection.m_dwChosenCipher, 1333u);
    EXPECT_EQ(dialog.m_selection.m_dwChosenMode, 1404u);
  }

  // A click on a candidate enables add and shows its summary; triple DES disables the mode.
  CqemRecipientDialog dialog(nullptr);
  dialog.m_sources = m_sources;
  ASSERT_TRUE(dialog.OnInitDialog());
  dialog.Candidates()->topLevelItem(0)->setSelected(true);
  EXPECT_TRUE(dialog.AddButton()->isEnabled());
  EXPECT_TRUE(dialog.DetailsButton()->isEnabled());
  EXPECT_FALSE(dialog.DetailsText()->toPlainText().isEmpty());
  EXPECT_FALSE(dialog.RemoveButton()->isEnabled());
  dialog.AddButton()->click();
  EXPECT_EQ(dialog.Recipients()->topLevelItemCount(), 2);
  EXPECT_FALSE(dialog.AddButton()->isEnabled());
  emit dialog.CipherCombo()->activated(3);
  EXPECT_FALSE(dialog.ModeCombo()->isEnabled());
  EXPECT_EQ(dialog.ModeCombo()->currentIndex(), 0);
  EXPECT_TRUE(dialog.AddFile(QString::fromStdString(qem::testing::PkiFile(kTender))));
  EXPECT_EQ(dialog.Recipients()->topLevelItemCount(), 3);
  {
    // A file that adds nothing says why, naming it; the list stays as it was.
    const qem::testing::TempFolder folder("recipient_files");
    qem::testing::WriteWholeFile(folder.path() / "notiz.cer", "kein Zertifikat");
    const struct {
      std::string path;
      unsigned text;
    } kFiles[] = {{folder.File("notiz.cer"), 10452},
                  {qem::testing::PkiFile(qem::testing::kCardCertDer), 10453},
                  {folder.File("fehlt.cer"), 10451}};
    for (const auto& f : kFiles) {
      SCOPED_TRACE(f.path);
      DialogScript::Activate(DialogScript(std::vector<DialogStep>(1)));
      BoxTexts boxes;
      EXPECT_FALSE(dialog.AddFile(QString::fromStdString(f.path)));
      ASSERT_EQ(boxes.texts.size(), 1);
      const QString said = boxes.texts.front();
      EXPECT_TRUE(said.startsWith(German(f.text).section(QStringLiteral("%1"), 0, 0))) << said.toStdString();
      EXPECT_TRUE(said.contains(QString::fromStdString(f.path))) << said.toStdString();
      EXPECT_FALSE(said.contains(QStringLiteral("%2"))) << said.toStdString();
      EXPECT_EQ(dialog.Recipients()->topLevelItemCount(), 3);
      EXPECT_TRUE(DialogScript::Failures().empty());
    }
    DialogScript::Deactivate();
  }
  dialog.OnOK();
  EXPECT_EQ(dialog.m_result.size(), 3u);
  EXPECT_EQ(dialog.m_selection.m_dwChosenCipher, 1304u);
  EXPECT_EQ(dialog.m_selection.m_dwChosenMode, 1402u);
}

TEST_F(RecipientDialog, TheEnvelopeHookHandsTheDialogItsJob) {
  // The installed hook the envelope job calls: the dialog gets the job, so its certificates
  // and its close-at-once flag can act.
  CqemInstallKernelDialogs();
  CqemWrapIqemJob job;
  const CqemWrapIqemJob* seen = nullptr;
  QTimer::singleShot(0, [&seen] {
    for (QWidget* widget : QApplication::topLevelWidgets())
      if (auto* dialog = dynamic_cast<CqemRecipientDialog*>(widget)) seen = dialog->m_selection.m_pJob;
  });
  DialogScript::Activate(DialogScript({DialogStep{"dialog418", {}, "IDCANCEL"}}));
  std::vector<CqemString> certificates;
  DWORD choice = 0, mode = 0;
  EXPECT_EQ(CqemGetUiHooks().chooseRecipients(nullptr, "Angebot", &job, certificates, choice, mode), 2);
  EXPECT_TRUE(DialogScript::Failures().empty());
  EXPECT_EQ(seen, &job);
  CqemRemoveKernelDialogs();
}

TEST_F(RecipientDialog, JobRegisterCerts2WritesEveryChosenCertificate) {
  // The card's own certificate and the component's two other candidates, both added by the
  // user: three recipients. (Preselected job certificates use the same ids as the answer.)
  setenv("QEM_ENCR_CERTS",
         (qem::testing::PkiFile(qem::testing::kEncryptionCertDer) + ";" +
          qem::testing::PkiFile(qem::testing::kCardCertDer) + ";" + qem::testing::PkiFile(kTender))
             .c_str(),
         1);
  CqemWrapIqemJob job;
  QTimer::singleShot(0, [] {
    for (QWidget* widget : QApplication::topLevelWidgets())
      if (auto* dialog = dynamic_cast<CqemRecipientDialog*>(widget)) {
        for (int row = 0; row < dialog->Candidates()->topLevelItemCount(); ++row)
          dialog->Candidates()->topLevelItem(row)->setSelected(true);
        dialog->AddButton()->click();
      }
  });
  DialogScript::Activate(DialogScript({DialogStep{"dialog418", {}, "IDOK"}}));
  CqemPinJob choose(CqemKernel(), 3, 0);
  choose.m_recipientSources = m_sources;
  EXPECT_EQ(choose.Run(&job), 0x21000001u);
  EXPECT_TRUE(DialogScript::Failures().empty());
  // In the order of the right list: the own certificate, then the added rows as listed.
  const std::string_view expected[] = {qem::testing::kEncryptionCertDer,
                                       qem::testing::kCardCertDer, kTender};
  for (DWORD n = 0; n < 3; ++n) {
    SCOPED_TRACE(n);
    CqemString text;
    ASSERT_EQ(job.GetString(0x80000010u + n, text), 0x21000001u);
    CqemString der;
    ASSERT_TRUE(CqemSucceeded(der.Base64Decode(text)));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(der.GetData()), der.GetLength()),
              Pki(expected[n]));
  }
  EXPECT_EQ(job.FindItem(0x80000013u), nullptr);

  DialogScript::Activate(DialogScript({DialogStep{"dialog418", {}, "IDCANCEL"}}));
  CqemWrapIqemJob cancelled;
  CqemPinJob cancel(CqemKernel(), 3, 0);
  cancel.m_recipientSources = m_sources;
  EXPECT_EQ(cancel.Run(&cancelled), 0xE100FFF5u);
  EXPECT_EQ(cancelled.FindItem(0x80000010u), nullptr);

  // Nothing usable for signing in the kernel's cards and store, and flag bit 31: no dialog.
  DialogScript::Activate(DialogScript(std::vector<DialogStep>{}));
  CqemWrapIqemJob quiet;
  CqemPinJob none(CqemKernel(), 3, static_cast<LONG>(CqemPinJob::kQuiet));
  none.m_recipientSources = m_sources;
  EXPECT_EQ(none.Run(&quiet), 0u);
  EXPECT_TRUE(DialogScript::Failures().empty());
}

}  // namespace
