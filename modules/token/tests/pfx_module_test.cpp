// qem0pfx as the kernel sees it: a private copy of the staged module beside its qem0pfx.ini and
// Data/qemSO.ini, erika.p12 (and a file with two key pairs) as the token, PIN prompts answered
// by the dialog script, signatures and cryptograms checked with openssl pkeyutl.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include "core/base/result_codes.h"
#include "modules/token/pin_prompt.h"
#include "modules/token/tests/soft_token_support.h"
#include "platform/automation/variant.h"
#include "platform/contract/soft_token_ids.h"
#include "platform/ui/qt/dialog_script.h"
#include "platform/ui/qt/tests/qt_test_app.h"
#include "testing/files.h"
#include "testing/pki/test_pki.h"

namespace {

using namespace softtoken_test;
using namespace std::chrono_literals;
using platform::ui::DialogScript;
using platform::ui::DialogStep;

// Items read through Get with a token handle. Deciphering works on the data and certificate
// identifier set before for the same handle.
constexpr DWORD kDecipher = 0x01000209;
constexpr DWORD kSerial = 0x80001230, kCertIdLast = 0x80001321;
constexpr DWORD kSetting = 0x80001322;
// A handle chosen by the tests. Neighbours such as kToken + 1 stand for other tokens and show that
// inputs are kept per handle.
constexpr LONG kToken = 41;

// The bytes of the text without a terminating zero.
Bytes Text(const std::string& text) { return Bytes(text.begin(), text.end()); }

// Each test works on a module copy in its own folder, so it can write its own ini files. The usual
// way is Configure, Load, job 0x4102 to open the token, and then Get and SetBytes with a token
// handle.
class PfxModule : public QtTest {
 protected:
  void SetUp() override {
    QtTest::SetUp();
    m_copy = std::make_unique<ModuleCopy>("qem0pfx", "pfx_module");
    m_p12 = m_copy->Folder() / "Data" / "erika.p12";
    // Copied into the private folder, so the shared test file stays as it is.
    fs::copy_file(qem::testing::PkiFile(qem::testing::kSignerP12), m_p12);
  }
  void TearDown() override {
    // The module goes before the Qt part of the fixture, since its prompts need the application.
    m_copy.reset();
    QtTest::TearDown();
  }

  // Replaces the whole ini file. An empty PIN makes the opening ask with the prompt, and an empty
  // name leaves no file to open.
  void Configure(const std::string& name, const std::string& pin) {
    std::ofstream(m_copy->Folder() / "qem0pfx.ini")
        << "[qem0pfx.dll]\nName=" << name << "\nPIN=" << pin << "\n";
  }
  // Configured with erika.p12 and its PIN, loaded and opened.
  void Open() {
    Configure(m_p12.string(), qem::testing::TestPin());
    m_copy->Load(m_window.Handle());
    // The ASSERT ends just this method, so a test that goes on after a failed Open sees follow-up
    // failures too.
    ASSERT_EQ(m_copy->Do(0x4102), static_cast<LONG>(QEM_S_OK));
  }
  // The signature of data with erika's certificate identifier; result and signature.
  LONG Sign(const Bytes& data, Bytes& signature, const std::string& id, LONG token = kToken) {
    // Data and identifier are stored for the token handle first, and reading kSign then makes the
    // signature from them. The result is returned unjudged, because several tests expect a
    // failure.
    EXPECT_EQ(m_copy->SetBytes(kData, token, data), QEM_S_OK);
    EXPECT_EQ(m_copy->SetBytes(kCertId, token, Text(id)), QEM_S_OK);
    return m_copy->Get(kSign, token, &signature);
  }
  // openssl pkeyutl -verify of signature over value with the certificate's key.
  int Verify(const Bytes& value, const Bytes& signature, const char* digest,
             std::string_view cert = qem::testing::kSignerCert) {
    // Returns the exit code of openssl, where 0 means verified. With a digest name, value is the
    // bare hash and openssl puts the DigestInfo around it. With an empty name the option is left
    // out and the signed block must equal value itself.
    const fs::path dir = m_copy->Folder();
    WriteBytes(dir / "value.bin", value);
    WriteBytes(dir / "sig.bin", signature);
    return Shell("openssl pkeyutl -verify -certin -inkey '" + qem::testing::PkiFile(cert) +
               "' -in '" + (dir / "value.bin").string() + "' -sigfile '" +
               (dir / "sig.bin").string() + "'" +
               (*digest ? std::string(" -pkeyopt digest:") + digest : ""));
  }
  // Why the reader holds no token, as the module answers it on its reader job.
  LONG ClosedCause() {
    VARIANT value;
    VariantInit(&value);
    LONG result = 0;
    EXPECT_EQ(m_copy->Binder().GetData(m_copy->Job(), Number(static_cast<LONG>(kQemSoftTokenClosedItem)),
                                       0, &value, &result),
              QEM_S_OK);
    EXPECT_EQ(value.vt, VT_I4);
    // The value -1 stands for an answer of the wrong type, so that it does not pass for cause 0.
    return value.vt == VT_I4 ? value.lVal : -1;
  }
  // Certificates are addressed by the SHA-1 of their DER file, written as text.
  std::string ErikaId() const { return IdOf(qem::testing::PkiFile(qem::testing::kSignerCertDer)); }

  MessageWindow m_window;
  std::unique_ptr<ModuleCopy> m_copy;
  fs::path m_p12;
};

TEST_F(PfxModule, ConfiguredPinOpensWithoutADialogAndAWrongOneLeavesItClosed) {
  DialogScript::Activate(DialogScript(std::vector<DialogStep>{}));  // any dialog would be rejected and recorded
  Open();
  // A file opened with the right PIN is reported like a reader with a card put in, in the same
  // order of codes.
  EXPECT_EQ(m_window.Codes(2, 5s), (std::vector<DWORD>{kAttached, kInserted}));
  EXPECT_TRUE(DialogScript::Failures().empty());
  // The module's answers about itself and its one reader.
  CqemModule& binder = m_copy->Binder();
  LONG job = 0, result = 0;
  EXPECT_EQ(binder.SetJob(Number(0x4101), 0, &job, &result), 0u) << "one reader only";
  VARIANT value;
  VariantInit(&value);
  EXPECT_EQ(binder.GetData(m_copy->Job(), Number(0x4200), 0, &value, &result), QEM_S_OK);
  // There is no real card behind this reader, so the connect item answers with these four bytes
  // where a card would give its ATR.
  EXPECT_EQ(BytesOf(value), (Bytes{'P', 'F', 'X', 0}));
  EXPECT_EQ(binder.GetData(m_copy->Job(), Number(0x80001160), 0, &value, &result), QEM_S_OK);
  // The text has 29 characters. The count of 30 takes in the terminating zero, which is part of
  // the module's answer.
  EXPECT_EQ(BytesOf(value), Text(std::string("Personal Information Exchange", 30)));
  EXPECT_EQ(binder.GetData(m_copy->Job(), Number(0x80001110), 0, &value, &result), QEM_S_OK);
  EXPECT_EQ(TextOf(value), "Soft-Slot");
  // The return value is 0 although the text is delivered, so the value is checked on its own.
  EXPECT_EQ(binder.GetData(0, Number(0xC0000003), 0, &value, &result), 0u);
  EXPECT_EQ(TextOf(value), "PFX");
  VariantClear(&value);
  // The first copy is unloaded before a second one is made, so the two modules do not run side by
  // side.
  m_copy.reset();

  m_copy = std::make_unique<ModuleCopy>("qem0pfx", "pfx_module_wrong");
  // Six characters, long enough for a PIN, so what is tested is the refusal by the file and not
  // the length rule.
  Configure(m_p12.string(), "654321");
  m_copy->Load(m_window.Handle());
  EXPECT_EQ(ClosedCause(), 0) << "not tried yet";
  EXPECT_EQ(m_copy->Do(0x4102), 0);
  EXPECT_EQ(m_copy->Get(kCertificate, kToken), 0) << "no token, no certificate";
  EXPECT_EQ(ClosedCause(), kQemSoftTokenPinRefused);
  // The script is still active without steps. A prompt after the configured PIN was refused would
  // have been recorded here.
  EXPECT_TRUE(DialogScript::Failures().empty());
}

// The prompt's rules under the dialog script: five characters leave OK disabled, so the
// script's OK cannot be pressed and the open is cancelled; six open the file.
TEST_F(PfxModule, PromptKeepsOkDisabledAtFiveCharacters) {
  CqemPinPrompt prompt;
  for (char c : std::string("12345")) {
    // There is no dialog here, so the characters are fed in by hand. The mark is set again before
    // each one, including the sixth.
    prompt.Entry().MarkForHandling();
    prompt.Entry().OnChar(c);
  }
  CqemString pin;
  EXPECT_FALSE(prompt.CanConfirm());
  // Confirm applies the length rule itself and does not rely on a disabled button.
  EXPECT_FALSE(prompt.Confirm(pin));
  EXPECT_FALSE(prompt.ConfirmSecureEntry(pin)) << "these modules never enable it";
  prompt.Entry().MarkForHandling();
  prompt.Entry().OnChar('6');
  ASSERT_TRUE(prompt.Confirm(pin));
  EXPECT_EQ(std::string(pin.GetText(), pin.GetLength()), "123456");
  // Confirm moves the PIN out of the entry, so the prompt object holds no copy of it afterwards.
  EXPECT_TRUE(prompt.Entry().GetHiddenText().empty()) << "taken, not kept";
  pin.Wipe();

  Configure(m_p12.string(), "");
  m_copy->Load(m_window.Handle());
  // A step names the dialog, the texts for its fields and the button to press.
  DialogStep five{"dialog1000", {{"IDC_PIN", "12345"}}, "IDOK"};
  DialogScript::Activate(DialogScript({five}));
  EXPECT_EQ(m_copy->Do(0x4102), 0);
  ASSERT_EQ(DialogScript::Failures().size(), 1u);
  // The single failure must be about the button. Another cause, such as an unknown dialog name,
  // would also leave the token closed.
  EXPECT_NE(DialogScript::Failures()[0].find("cannot be pressed"), std::string::npos);
  EXPECT_EQ(ClosedCause(), kQemSoftTokenPinCancelled) << "the prompt was left without a PIN";

  DialogStep six{"dialog1000", {{"IDC_PIN", qem::testing::TestPin()}}, "IDOK"};
  DialogScript::Activate(DialogScript({six}));
  // The stop job comes between the two attempts, and it succeeds although no token was open.
  EXPECT_EQ(m_copy->Do(0x4103), static_cast<LONG>(QEM_S_OK));
  EXPECT_EQ(m_copy->Do(0x4102), static_cast<LONG>(QEM_S_OK));
  EXPECT_TRUE(DialogScript::Failures().empty());
  EXPECT_EQ(DialogScript::StepsLeft(), 0u);
  EXPECT_EQ(ClosedCause(), 0) << "opened";
  // The opening PIN checks, as a digest, per token handle.
  EXPECT_EQ(m_copy->SetBytes(kPin, kToken, Text(qem::testing::TestPin())), QEM_S_OK);
  // A second handle gets a different PIN of the same length. That the first handle still verifies
  // shows that the PINs are stored apart.
  EXPECT_EQ(m_copy->SetBytes(kPin, kToken + 1, Text("123457")), QEM_S_OK);
  EXPECT_EQ(m_copy->Get(kVerifyPin, kToken), static_cast<LONG>(QEM_S_OK));
  EXPECT_EQ(m_copy->Get(kVerifyPin, kToken + 1), 0) << "a wrong PIN is result 0";
  EXPECT_EQ(m_copy->Get(kVerifyPin, kToken + 2), 0) << "no PIN given for that token";
}

// The prompt blocks the window in front (window-modal to it, application-modal without one),
// and F1 in its PIN field asks the help library for context 1000.
TEST_F(PfxModule, PromptIsModalToTheForegroundWindowAndHelpsWithContext1000) {
  const std::string log = (m_copy->Folder() / "help.log").string();
  // Tells the help library where to log its calls. It has to be set before the first prompt,
  // because F1 is pressed while that prompt is open.
  setenv("QEM_HELP_LOG", log.c_str(), 1);
  QWidget foreground;
  foreground.setObjectName("foreground");
  foreground.show();
  QApplication::setActiveWindow(&foreground);
  // What the timer saw of the dialog. It is filled in while the prompt blocks and compared after
  // both prompts are closed.
  struct Seen {
    bool shown = false;
    QWidget* parent = nullptr;
    Qt::WindowModality modality = Qt::NonModal;
  };
  const auto ask = [](Seen& seen) {
    // The prompt blocks in its own event loop, so the look at it is queued beforehand and runs
    // once that loop turns. The reference to seen stays valid, as the caller's variable outlives
    // the prompt.
    QTimer::singleShot(0, [&seen] {
      auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      if (!dialog) return;
      seen = {true, dialog->parentWidget(), dialog->windowModality()};
      if (QWidget* field = dialog->findChild<QWidget*>("IDC_PIN")) {
        // The help library shows nothing (none is installed), so F1 says so in a box.
        DialogScript::Activate(DialogScript({DialogStep{"Hilfe", {}, "IDOK"}}));
        QKeyEvent press(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
        // sendEvent returns when the key has been handled, and by then the script has already
        // closed the help box. The steps can therefore be checked at once.
        QApplication::sendEvent(field, &press);
        EXPECT_EQ(DialogScript::StepsLeft(), 0u) << "F1 said that no help is installed";
        EXPECT_TRUE(DialogScript::Failures().empty());
        // Switched off again before the dialog is rejected, so that the script takes no part in
        // the second prompt.
        DialogScript::Deactivate();
      }
      // Ends the prompt's event loop. Without it the call to AskSoftTokenPin would not return.
      dialog->reject();
    });
    CqemPinPrompt prompt;
    // The slash is part of the value, which is used as a prefix for the file name.
    prompt.m_helpFolder = std::string(std::getenv("QEM_STAGE_DIR")) + "/";
    CqemString pin;
    EXPECT_FALSE(AskSoftTokenPin(prompt, pin)) << "cancelled";
  };
  Seen withWindow, without;
  ask(withWindow);
  // Hidden and no longer active, so the second prompt finds no window in front and must block the
  // whole application.
  foreground.hide();
  QApplication::setActiveWindow(nullptr);
  ask(without);
  // Done before the ASSERT below, so the variable does not leak into later tests when that one
  // fails.
  unsetenv("QEM_HELP_LOG");
  ASSERT_TRUE(withWindow.shown && without.shown);
  EXPECT_EQ(withWindow.parent, &foreground);
  EXPECT_EQ(withWindow.modality, Qt::WindowModal);
  EXPECT_EQ(without.parent, nullptr);
  EXPECT_EQ(without.modality, Qt::ApplicationModal);
  const std::string help = qem::testing::ReadFileOrEmpty(log);
  // Counts the log entries of context 1000. Two prompts with one F1 each give 2, and a key handled
  // twice would give more.
  std::size_t calls = 0;
  for (std::size_t at = help.find("|context 1000"); at != std::string::npos;
       at = help.find("|context 1000", at + 1))
    ++calls;
  EXPECT_EQ(calls, 2u) << help;
}

// The prompt speaks the chosen language throughout: labels, the PIN row, buttons, the box that
// F1 shows and the one that says a PIN was wrong; a language without a module of its own falls
// back to German.
TEST_F(PfxModule, PromptSpeaksTheChosenLanguage) {
  // The rows "eng" and "Eng" differ in case alone and expect the same texts, so the case of the
  // language name must not matter. The row "ita" expects the German ones.
  const struct {
    const char* language;
    QStringList labels;
    const char* secure;
    const char* cancel;
    const char* helpCaption;
    const char* wrongPin;
    const char* staysClosed;  // after the last attempt, %1 the reader
  } kCases[] = {
      {"eng",
       {"Card reader:", "Card:"},
       "Start secure PIN entry ...",
       "Cancel",
       "Help",
       "The PIN is wrong.",
       "The soft token in the reader \"%1\" is not open because its PIN was wrong. Restart the security kernel to enter the PIN again."},
      {"Eng",
       {"Card reader:", "Card:"},
       "Start secure PIN entry ...",
       "Cancel",
       "Help",
       "The PIN is wrong.",
       "The soft token in the reader \"%1\" is not open because its PIN was wrong. Restart the security kernel to enter the PIN again."},
      {"deu",
       {"Kartenleser:", "Karte:"},
       "Sichere PIN-Eingabe starten ...",
       "Abbrechen",
       "Hilfe",
       "Die PIN ist falsch.",
       "Das Soft-Token im Leser \u201e%1\u201c ist nicht ge\u00f6ffnet, weil die PIN falsch war. Starten Sie den Sicherheitskern neu, um die PIN erneut einzugeben."},
      {"ita",
       {"Kartenleser:", "Karte:"},
       "Sichere PIN-Eingabe starten ...",
       "Abbrechen",
       "Hilfe",
       "Die PIN ist falsch.",
       "Das Soft-Token im Leser \u201e%1\u201c ist nicht ge\u00f6ffnet, weil die PIN falsch war. Starten Sie den Sicherheitskern neu, um die PIN erneut einzugeben."},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.language);
    struct {
      QStringList labels;
      QString prompt, secure, cancel, ok;
      // Starts at 1, so that an F1 that was not pressed at all does not look like a box that was
      // answered.
      std::size_t helpStepsLeft = 1;
    } seen;
    QTimer::singleShot(0, [&seen] {
      auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      if (!dialog) return;
      // All labels are collected, in the order of the dialog's children. A label too many or an
      // untranslated one makes the comparison fail.
      for (const QLabel* label : dialog->findChildren<QLabel*>()) seen.labels << label->text();
      if (auto* prompt = dialog->findChild<QLineEdit*>("IDC_PROMPT")) seen.prompt = prompt->text();
      // Pairs each button with the string it fills. A missing button leaves its string empty, and
      // the check after the prompt reports it.
      for (const auto& [name, text] : {std::pair{"IDC_SECURE", &seen.secure}, std::pair{"IDCANCEL", &seen.cancel},
                                       std::pair{"IDOK", &seen.ok}})
        if (auto* button = dialog->findChild<QPushButton*>(name)) *text = button->text();
      dialog->reject();
    });
    CqemPinPrompt prompt;
    prompt.m_helpFolder = std::string(std::getenv("QEM_STAGE_DIR")) + "/";
    prompt.m_language = c.language;
    prompt.m_reader = "Soft-Token 1";
    CqemString pin;
    EXPECT_FALSE(AskSoftTokenPin(prompt, pin));
    EXPECT_EQ(seen.labels, c.labels);
    EXPECT_EQ(seen.prompt, "PIN:") << "no blank before the colon";
    EXPECT_EQ(seen.secure, c.secure);
    EXPECT_EQ(seen.cancel, c.cancel);
    EXPECT_EQ(seen.ok, "OK");

    // F1 without help installed: the box in the same language.
    QTimer::singleShot(0, [&seen, &c] {
      auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      if (!dialog) return;
      if (QWidget* field = dialog->findChild<QWidget*>("IDC_PIN")) {
        // The script looks for the box by its caption, so a box in the wrong language leaves the
        // step unused.
        DialogScript::Activate(DialogScript({DialogStep{c.helpCaption, {}, "IDOK"}}));
        QKeyEvent press(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
        QApplication::sendEvent(field, &press);
        // Read while the script is still active, and kept for the check after the prompt has
        // closed.
        seen.helpStepsLeft = DialogScript::StepsLeft();
        EXPECT_TRUE(DialogScript::Failures().empty());
        DialogScript::Deactivate();
      }
      dialog->reject();
    });
    // A fresh prompt with the same language and help folder. It has no reader name, since just the
    // F1 box matters here.
    CqemPinPrompt helped;
    helped.m_language = c.language;
    helped.m_helpFolder = prompt.m_helpFolder;
    EXPECT_FALSE(AskSoftTokenPin(helped, pin));
    EXPECT_EQ(seen.helpStepsLeft, 0u) << "the box's caption is " << c.helpCaption;

    // Both stay empty when no box appears, which the comparisons then report.
    QString wrong, wrongTitle;
    QTimer::singleShot(0, [&] {
      if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        wrong = box->text();
        wrongTitle = box->windowTitle();
        box->close();
      }
    });
    // Shows its box and waits for it to close. The timer above has been queued to read the texts
    // and close it.
    TellWrongSoftTokenPin(prompt);
    EXPECT_EQ(wrong, c.wrongPin);
    EXPECT_EQ(wrongTitle, "Quillbox") << "the prompt's title";
    // The last wrong PIN also says that the token stays closed, and why.
    QTimer::singleShot(0, [&] {
      if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        wrong = box->text();
        box->close();
      }
    });
    TellWrongSoftTokenPin(prompt, true);
    // The longer box is the short sentence, an empty line and the reason with the reader's name
    // put in for %1. If no second box came, wrong would still hold the short sentence and differ.
    EXPECT_EQ(wrong, QString(c.wrongPin) + "\n\n" + QString(c.staysClosed).arg(QString::fromStdString(prompt.m_reader)));
  }
}

// A wrong PIN at the start's prompt is said at once and asked again, up to three PINs in all;
// the right one opens the token, cancel ends as at the first prompt, the third wrong PIN leaves
// it closed as refused with no fourth prompt.
TEST_F(PfxModule, AWrongPinIsSaidAndAskedAgainUpToThreeTimes) {
  // Eight characters, enough for the OK button, so that the PIN reaches the file and is refused
  // there.
  const DialogStep wrong{"dialog1000", {{"IDC_PIN", "falsch99"}}, "IDOK"};
  const DialogStep right{"dialog1000", {{"IDC_PIN", qem::testing::TestPin()}}, "IDOK"};
  const DialogStep cancel{"dialog1000", {}, "IDCANCEL"};
  // The box that says the PIN was wrong, found by its title.
  const DialogStep said{"Quillbox", {}, "IDOK"};
  // The steps offered, then what has to come of them: the job's result, the cause, the number of
  // boxes and the steps not used. In "three wrong" seven steps are offered and one is left over,
  // the fourth prompt's, which shows that no fourth prompt came.
  const struct {
    const char* name;
    std::vector<DialogStep> steps;
    LONG opened;
    LONG cause;
    std::size_t saidWrong;
    std::size_t stepsLeft;
  } kCases[] = {
      {"wrong, right", {wrong, said, right}, static_cast<LONG>(QEM_S_OK), 0, 1, 0},
      {"wrong, wrong, right",
       {wrong, said, wrong, said, right},
       static_cast<LONG>(QEM_S_OK),
       0,
       2,
       0},
      {"wrong, cancel", {wrong, said, cancel}, 0, kQemSoftTokenPinCancelled, 1, 0},
      {"three wrong",
       {wrong, said, wrong, said, wrong, said, right},
       0,
       kQemSoftTokenPinRefused,
       3,
       1},
  };
  // The prompt's language module beside the module, as in an installation.
  fs::copy_file(fs::path(std::getenv("QEM_STAGE_DIR")) / "deu0soft.so",
                m_copy->Folder() / "deu0soft.so");
  // No PIN in the file, so each opening goes through the prompt.
  Configure(m_p12.string(), "");
  m_copy->Load(m_window.Handle());
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    DialogScript::Activate(DialogScript(c.steps));
    // The script logs the texts of the boxes it answers to stderr. They are captured per case, so
    // one case's boxes are not counted in the next.
    testing::internal::CaptureStderr();
    const LONG opened = m_copy->Do(0x4102);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(opened, c.opened);
    EXPECT_EQ(ClosedCause(), c.cause);
    EXPECT_TRUE(DialogScript::Failures().empty()) << log;
    EXPECT_EQ(DialogScript::StepsLeft(), c.stepsLeft) << log;
    std::size_t boxes = 0;
    // The leading quote ties the match to the start of a box's text, so the longer last box counts
    // once like the others.
    for (std::size_t at = log.find("\"Die PIN ist falsch."); at != std::string::npos;
         at = log.find("\"Die PIN ist falsch.", at + 1))
      ++boxes;
    EXPECT_EQ(boxes, c.saidWrong) << log;
    // Only the box after the last attempt says the token stays closed.
    EXPECT_EQ(log.find("ist nicht ge\xc3\xb6" "ffnet, weil die PIN falsch war") != std::string::npos,
              c.cause == kQemSoftTokenPinRefused && c.saidWrong == 3)
        << log;
    // Each case begins from a stopped module, with its three attempts unused, also after a case
    // that left the token open.
    EXPECT_EQ(m_copy->Do(0x4103), static_cast<LONG>(QEM_S_OK));
  }
  DialogScript::Deactivate();
}

TEST_F(PfxModule, SignsDigestInfosAndRawBlocksThatOpensslVerifies) {
  Open();
  // A fixed pattern of 20 bytes in place of a real hash, since the module signs what it is given
  // and does not compute the digest itself.
  Bytes hash(20);
  for (std::size_t i = 0; i < hash.size(); ++i) hash[i] = static_cast<unsigned char>(0xA0 + i);
  Bytes info = {0x30, 0x21, 0x30, 0x09, 0x06, 0x05, 0x2B, 0x0E, 0x03, 0x02, 0x1A, 0x05, 0x00, 0x04, 0x14};
  info.insert(info.end(), hash.begin(), hash.end());
  // The 15 bytes in front and the 20 of the hash make 35.
  ASSERT_EQ(info.size(), 35u);
  Bytes signature;
  ASSERT_EQ(Sign(info, signature, ErikaId()), static_cast<LONG>(QEM_S_OK));
  // A signature is as long as the RSA modulus, so 256 bytes mean a 2048-bit key.
  EXPECT_EQ(signature.size(), 256u);
  // The hash alone is given to openssl, which builds the DigestInfo for "sha1" again and compares
  // it with the signed block. This would fail if the module signed the bytes without their
  // structure.
  EXPECT_EQ(Verify(hash, signature, "sha1"), 0) << "SHA-1 DigestInfo";

  Bytes sha256 = {0x30, 0x31, 0x30, 0x0D, 0x06, 0x09, 0x60, 0x86, 0x48, 0x01,
                  0x65, 0x03, 0x04, 0x02, 0x01, 0x05, 0x00, 0x04, 0x20};
  const Bytes hash256(32, 0x5C);
  sha256.insert(sha256.end(), hash256.begin(), hash256.end());
  ASSERT_EQ(Sign(sha256, signature, ErikaId()), static_cast<LONG>(QEM_S_OK));
  EXPECT_EQ(Verify(hash256, signature, "sha256"), 0) << "SHA-256 DigestInfo";

  // Starts with 0 and rises by 3 up to 105, so it is not a DigestInfo and has to be recognised by
  // its length.
  Bytes raw(36);
  for (std::size_t i = 0; i < raw.size(); ++i) raw[i] = static_cast<unsigned char>(i * 3);
  ASSERT_EQ(Sign(raw, signature, ErikaId()), static_cast<LONG>(QEM_S_OK));
  EXPECT_EQ(Verify(raw, signature, ""), 0) << "36 raw bytes as a bare PKCS#1 block";

  struct Case {
    const char* name;
    Bytes data;
    std::string id;
    LONG result;
  };
  Bytes md5 = {0x30, 0x20, 0x30, 0x0C, 0x06, 0x08, 0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x02, 0x05, 0x05, 0x00, 0x04, 0x10};
  md5.resize(md5.size() + 16, 0x11);
  // Two kinds of refusal: a broken structure gives result 0, the other rows the exception code.
  // The last row is as long as the SHA-1 DigestInfo, 35 bytes, but has no such structure, so
  // length alone does not let it pass.
  const Case cases[] = {
      {"no certificate of that identifier", info, std::string(40, 'A'), static_cast<LONG>(QEM_E_EXCEPTION)},
      {"another digest", md5, ErikaId(), static_cast<LONG>(QEM_E_EXCEPTION)},
      {"a SEQUENCE without its inner SEQUENCE", {0x30, 0x03, 0x04, 0x01, 0x00}, ErikaId(), 0},
      {"raw data of another length", Bytes(35, 0x01), ErikaId(), static_cast<LONG>(QEM_E_EXCEPTION)},
  };
  for (const Case& c : cases) {
    // Emptied each time, since the buffer still holds the signature made before and could not
    // otherwise show that nothing was written.
    signature.clear();
    EXPECT_EQ(Sign(c.data, signature, c.id), c.result) << c.name;
    EXPECT_TRUE(signature.empty()) << c.name;
  }
  // Inputs belong to their token handle: another token's data and identifier are not these.
  EXPECT_EQ(m_copy->Get(kSign, kToken + 5, &signature), static_cast<LONG>(QEM_E_EXCEPTION));
}

TEST_F(PfxModule, DeciphersAnOpensslCryptogramAndNamesItsSerialAndCertificates) {
  Open();
  const fs::path dir = m_copy->Folder();
  WriteBytes(dir / "plain.bin", Text("a session key, 24 bytes!"));
  // Encrypted with the public key of the certificate, so reading it back needs the private key in
  // the file.
  ASSERT_EQ(Shell("openssl pkeyutl -encrypt -certin -inkey '" +
                qem::testing::PkiFile(qem::testing::kSignerCert) + "' -in '" +
                (dir / "plain.bin").string() + "' -out '" + (dir / "crypt.bin").string() + "'"),
            0);
  ASSERT_EQ(m_copy->SetBytes(kData, kToken, ReadBytes(dir / "crypt.bin")), QEM_S_OK);
  ASSERT_EQ(m_copy->SetBytes(kCertId, kToken, Text(ErikaId())), QEM_S_OK);
  Bytes plain;
  EXPECT_EQ(m_copy->Get(kDecipher, kToken, &plain), static_cast<LONG>(QEM_S_OK));
  EXPECT_EQ(plain, Text("a session key, 24 bytes!"));
  Bytes damaged = ReadBytes(dir / "crypt.bin");
  // A single flipped bit in the cryptogram is expected to end in an error and not in wrong plain
  // text.
  damaged[10] ^= 1;
  ASSERT_EQ(m_copy->SetBytes(kData, kToken, damaged), QEM_S_OK);
  EXPECT_EQ(m_copy->Get(kDecipher, kToken, &plain), static_cast<LONG>(QEM_E_EXCEPTION));

  Bytes serial;
  EXPECT_EQ(m_copy->Get(kSerial, kToken, &serial), static_cast<LONG>(QEM_S_OK));
  EXPECT_EQ(std::string(serial.begin(), serial.end()), IdOf(m_p12)) << "the file's SHA-1";
  Bytes last;
  EXPECT_EQ(m_copy->Get(kCertIdLast, kToken, &last), static_cast<LONG>(QEM_S_OK));
  // No certificate has been read yet at this point, and the item then gives the same text as the
  // serial.
  EXPECT_EQ(last, serial);

  // Erika with her container, then the chain; the cursor does not start again.
  std::vector<Bytes> certificates;
  // Each call hands out the next certificate and moves the cursor on. The loop ends with the first
  // answer that is not QEM_S_OK.
  for (Bytes der; m_copy->Get(kCertificate, kToken, &der) == static_cast<LONG>(QEM_S_OK);) {
    certificates.push_back(der);
    Bytes setting;
    // The setting belongs to the certificate read last, so it is asked for inside the loop, before
    // the cursor moves.
    EXPECT_EQ(m_copy->Get(kSetting, kToken, &setting), static_cast<LONG>(QEM_S_OK));
    // For the first certificate size() is 1 and the setting must not be empty; for the second and
    // third it must be.
    EXPECT_EQ(setting.empty(), certificates.size() > 1) << "only erika has a container";
  }
  ASSERT_EQ(certificates.size(), 3u);
  EXPECT_EQ(certificates[0], ReadBytes(qem::testing::PkiFile(qem::testing::kSignerCertDer)));
  // A further read still finds the end.
  EXPECT_EQ(m_copy->Get(kCertificate, kToken), 0);
}

TEST_F(PfxModule, IgnoredCertificateIsNeitherListedNorUsed) {
  std::ofstream(m_copy->Folder() / "Data" / "qemSO.ini")
      << "[Certificates]\n" << ErikaId() << "=IGNORE\n";
  // Opened after qemSO.ini is written, so the entry is in place when the token is read.
  Open();
  int count = 0;
  for (Bytes der; m_copy->Get(kCertificate, kToken, &der) == static_cast<LONG>(QEM_S_OK); ++count)
    EXPECT_NE(der, ReadBytes(qem::testing::PkiFile(qem::testing::kSignerCertDer)));
  // Of the three certificates in the file the two of the chain are left.
  EXPECT_EQ(count, 2);
  Bytes signature;
  // Thirty-six raw bytes are a length the module signs, so the failure comes from the ignored
  // identifier.
  EXPECT_EQ(Sign(Bytes(36, 1), signature, ErikaId()), static_cast<LONG>(QEM_E_EXCEPTION));
}

// The reader command opens another file (by name, after four bytes the kernel puts first) with
// a PIN from the prompt; both key pairs of a two-key file sign with their own keys.
TEST_F(PfxModule, ReaderCommandOpensATwoKeyFileByName) {
  Configure("", "");
  // Loaded with neither a name nor a PIN, so the file can come from the reader command alone.
  m_copy->Load(m_window.Handle());
  EXPECT_EQ(m_copy->Do(0x4102), 0) << "no file configured";
  EXPECT_EQ(ClosedCause(), 0) << "no PIN was asked for";
  const fs::path two = m_copy->Folder() / "two.p12";
  qem::testing::WriteTwoKeyP12(two.string());
  // Four zero bytes go in front of the file name. The name follows without a terminating zero.
  Bytes command = {0, 0, 0, 0};
  const std::string name = two.string();
  command.insert(command.end(), name.begin(), name.end());

  // Used for both attempts and freed after the second, since it owns the byte array.
  VARIANT value = ByteArray(command);
  LONG result = 0;
  DialogScript::Activate(DialogScript({DialogStep{"dialog1000", {}, "IDCANCEL"}}));
  m_copy->Binder().SetData(m_copy->Job(), Number(0x4203), value, 0, &result);
  // The outcome of the command stands in the result slot, so the return value of SetData is not
  // looked at.
  EXPECT_EQ(static_cast<DWORD>(result), 0xE100FFF5u) << "cancelled";
  EXPECT_EQ(ClosedCause(), kQemSoftTokenPinCancelled);
  DialogScript::Activate(
      DialogScript({DialogStep{"dialog1000", {{"IDC_PIN", qem::testing::TestPin()}}, "IDOK"}}));
  // The same command again: a cancelled prompt does not block a later attempt, and no stop job is
  // needed in between.
  m_copy->Binder().SetData(m_copy->Job(), Number(0x4203), value, 0, &result);
  VariantClear(&value);
  EXPECT_EQ(static_cast<DWORD>(result), QEM_S_OK);
  EXPECT_EQ(ClosedCause(), 0);
  EXPECT_TRUE(DialogScript::Failures().empty());
  // Exactly these two codes, so neither the failed start nor the cancelled command reported a
  // card.
  EXPECT_EQ(m_window.Codes(2, 5s), (std::vector<DWORD>{kAttached, kInserted}));

  const struct {
    // The DER file gives the identifier for the module, the PEM file the public key for openssl.
    std::string_view der, pem;
  } pairs[] = {{qem::testing::kSignerCertDer, qem::testing::kSignerCert},
               {qem::testing::kRevokedSignerCertDer, qem::testing::kRevokedSignerCert}};
  for (const auto& pair : pairs) {
    Bytes raw(36, 0x42), signature;
    ASSERT_EQ(Sign(raw, signature, IdOf(qem::testing::PkiFile(pair.der))),
              static_cast<LONG>(QEM_S_OK));
    // Verified against the certificate of the same pair, so a signature made with the other key
    // would fail.
    EXPECT_EQ(Verify(raw, signature, "", pair.pem), 0) << pair.pem;
  }
  // Short commands change nothing.
  value = ByteArray({1, 2, 3, 4});
  // Four bytes hold just the prefix and no name. The slot still held QEM_S_OK from the command
  // before, so the 0 was written by this call.
  m_copy->Binder().SetData(m_copy->Job(), Number(0x4203), value, 0, &result);
  VariantClear(&value);
  EXPECT_EQ(result, 0);
}

}  // namespace
