// Dialogs and message boxes answered by a dialog script under the offscreen platform.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTextEdit>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <string>

#include "platform/ui/qt/dialog_script.h"
#include "platform/ui/qt/message_box.h"
#include "platform/ui/qt/tests/qt_test_app.h"

namespace {

using platform::ui::DialogScript;

// A PIN dialog as programs build them: OK is enabled once something is typed, the PIN field
// takes digits only.
class PinDialog final : public QDialog {
 public:
  explicit PinDialog(QLineEdit::EchoMode pinEcho = QLineEdit::Normal) {
    setObjectName("PinDialog");
    setWindowTitle("Enter PIN");
    auto* layout = new QVBoxLayout(this);
    m_name = new QLineEdit(this);
    m_name->setObjectName("IDC_NAME");
    m_pin = new QLineEdit(this);
    m_pin->setObjectName("IDC_PIN");
    m_pin->setEchoMode(pinEcho);
    m_pin->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]{0,12}"), m_pin));
    auto* hint = new QLabel("Insert the card", this);
    hint->setObjectName("IDC_HINT");
    auto* notes = new QTextEdit(this);
    notes->setObjectName("IDC_NOTES");
    notes->setHtml("<b>Lot 4</b><br>roofing &amp; gutters");
    notes->setReadOnly(true);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    m_ok = buttons->button(QDialogButtonBox::Ok);
    m_ok->setEnabled(false);
    auto* details = new QPushButton("Details", this);
    details->setObjectName("IDC_DETAILS");
    buttons->addButton(details, QDialogButtonBox::ActionRole);
    layout->addWidget(hint);
    layout->addWidget(notes);
    auto* files = new QComboBox(this);
    files->setObjectName("IDC_FILES");
    files->addItems({"a.pdf", "b.pdf"});
    files->setCurrentIndex(1);
    layout->addWidget(files);
    layout->addWidget(m_name);
    layout->addWidget(m_pin);
    layout->addWidget(buttons);
    connect(m_pin, &QLineEdit::textEdited, this,
            [this](const QString& text) { m_ok->setEnabled(!text.isEmpty()); });
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(details, &QPushButton::clicked, this, [this] { done(42); });
  }

  std::string Pin() const { return m_pin->text().toStdString(); }
  std::string Name() const { return m_name->text().toStdString(); }

 private:
  QLineEdit* m_name;
  QLineEdit* m_pin;
  QPushButton* m_ok;
};

// A choice as recipient dialogs make it: a row clicked on the left, "Add" moves it to the
// right, OK is enabled once the right holds a row; "Close" ends the dialog at once.
class ChoiceDialog final : public QDialog {
 public:
  ChoiceDialog() {
    setObjectName("ChoiceDialog");
    auto* layout = new QVBoxLayout(this);
    m_left = new QTreeWidget(this);
    m_left->setObjectName("455");
    m_left->setColumnCount(2);
    for (const char* name : {"Anna Opener", "Bernd Opener", "Carla Opener"})
      new QTreeWidgetItem(m_left, {name, QString(name).section(' ', 0, 0).toLower() + "@example.org"});
    m_right = new QTreeWidget(this);
    m_right->setObjectName("456");
    m_add = new QPushButton("Add", this);
    m_add->setObjectName("454");
    m_add->setEnabled(false);
    auto* close = new QPushButton("Close", this);
    close->setObjectName("IDCLOSE");
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    m_ok = buttons->button(QDialogButtonBox::Ok);
    m_ok->setEnabled(false);
    for (QWidget* widget : std::initializer_list<QWidget*>{m_left, m_add, m_right, close, buttons})
      layout->addWidget(widget);
    connect(m_left, &QTreeWidget::itemSelectionChanged, this,
            [this] { m_add->setEnabled(!m_left->selectedItems().isEmpty()); });
    connect(m_add, &QPushButton::clicked, this, [this] {
      for (QTreeWidgetItem* item : m_left->selectedItems())
        m_right->addTopLevelItem(m_left->takeTopLevelItem(m_left->indexOfTopLevelItem(item)));
      m_ok->setEnabled(m_right->topLevelItemCount() > 0);
    });
    connect(close, &QPushButton::clicked, this, [this] { done(QDialog::Rejected); });
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  }

  std::string Chosen() const {
    std::string names;
    for (int row = 0; row < m_right->topLevelItemCount(); ++row)
      names += (row ? ";" : "") + m_right->topLevelItem(row)->text(0).toStdString();
    return names;
  }

 private:
  QTreeWidget* m_left;
  QTreeWidget* m_right;
  QPushButton* m_add;
  QPushButton* m_ok;
};

std::string FailureText() {
  std::string text;
  for (const auto& failure : DialogScript::Failures()) text += failure + "\n";
  return text;
}

void Activate(const char* text) {
  std::string error;
  auto script = DialogScript::Parse(text, error);
  ASSERT_TRUE(script) << error;
  DialogScript::Activate(std::move(*script));
}

using DialogAnswer = QtTest;

TEST_F(DialogAnswer, ScriptFillsFieldsAndPressesButtons) {
  struct Case {
    const char* name;
    const char* script;
    int result;
    std::string pin;
    std::size_t failures;
    std::size_t stepsLeft;
  };
  const Case kCases[] = {
      {"text then IDOK", "[PinDialog]\nIDC_PIN=123456\nbutton=IDOK\n", QDialog::Accepted, "123456",
       0, 0},
      {"by caption, IDOK by default", "[Enter PIN]\nIDC_PIN = \"0042\"\n", QDialog::Accepted,
       "0042", 0, 0},
      {"next step in order", "[*]\nIDC_PIN=7\nbutton=1\n", QDialog::Accepted, "7", 0, 0},
      {"named step before an earlier unnamed one", "[]\nbutton=IDCANCEL\n[PinDialog]\nIDC_PIN=9",
       QDialog::Accepted, "9", 0, 1},
      {"cancel", "[PinDialog]\nbutton=IDCANCEL\n", QDialog::Rejected, "", 0, 0},
      {"button by object name", "[PinDialog]\nbutton=IDC_DETAILS\n", 42, "", 0, 0},
      {"no step for this dialog", "[OtherDialog]\nbutton=IDOK\n", QDialog::Rejected, "", 1, 1},
      {"field the dialog lacks", "[PinDialog]\nIDC_PUK=1\n", QDialog::Rejected, "", 1, 0},
      {"validator refuses the text", "[PinDialog]\nIDC_PIN=12ab\n", QDialog::Rejected, "", 1, 0},
      {"button the dialog lacks", "[PinDialog]\nIDC_PIN=1\nbutton=IDYES\n", QDialog::Rejected, "1",
       1, 0},
      {"disabled button (nothing typed)", "[PinDialog]\nbutton=IDOK\n", QDialog::Rejected, "", 1,
       0},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    Activate(c.script);
    PinDialog dialog;
    EXPECT_EQ(dialog.exec(), c.result);
    EXPECT_EQ(dialog.Pin(), c.pin);
    EXPECT_EQ(DialogScript::Failures().size(), c.failures) << FailureText();
    EXPECT_EQ(DialogScript::StepsLeft(), c.stepsLeft);
  }
}

TEST_F(DialogAnswer, ScriptClicksRowsAndButtonsAsAPersonDoes) {
  struct Case {
    const char* name;
    const char* script;
    int result;
    std::string chosen;
    std::size_t failures;
  };
  const Case kCases[] = {
      {"row, add, OK", "[ChoiceDialog]\n455=Bernd Opener\nclick=\"454\"\nbutton=IDOK\n",
       QDialog::Accepted, "Bernd Opener", 0},
      {"a row by its second column", "[ChoiceDialog]\n455=carla@example.org\nclick=\"454\"\n",
       QDialog::Accepted, "Carla Opener", 0},
      {"a row the list lacks", "[ChoiceDialog]\n455=Dora Opener\nclick=\"454\"\n", QDialog::Rejected, "", 1},
      {"a list the dialog lacks", "[ChoiceDialog]\n457=Anna Opener\n", QDialog::Rejected, "", 1},
      {"a disabled button (no row clicked)", "[ChoiceDialog]\nclick=\"454\"\n", QDialog::Rejected, "", 1},
      {"nothing chosen: OK disabled", "[ChoiceDialog]\n455=Anna Opener\n", QDialog::Rejected, "", 1},
      {"a click that ends the dialog", "[ChoiceDialog]\nclick=IDCLOSE\nbutton=IDOK\n",
       QDialog::Rejected, "", 1},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    Activate(c.script);
    ChoiceDialog dialog;
    testing::internal::CaptureStderr();
    const int result = dialog.exec();
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(dialog.Chosen(), c.chosen);
    EXPECT_EQ(DialogScript::Failures().size(), c.failures) << FailureText() << log;
  }
  Activate("[ChoiceDialog]\n455=Bernd Opener\nclick=\"454\"\n");
  ChoiceDialog dialog;
  testing::internal::CaptureStderr();
  dialog.exec();
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("455 row \"Bernd Opener\" click 454 -> IDOK"), std::string::npos) << log;
}

TEST_F(DialogAnswer, LogShowsTextButNeverHiddenText) {
  for (auto echo : {QLineEdit::Password, QLineEdit::PasswordEchoOnEdit, QLineEdit::NoEcho}) {
    SCOPED_TRACE(static_cast<int>(echo));
    Activate("[PinDialog]\nIDC_NAME=alice\nIDC_PIN=918273\nbutton=IDOK\n");
    PinDialog dialog(echo);
    testing::internal::CaptureStderr();
    const int result = dialog.exec();
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(result, QDialog::Accepted);
    EXPECT_EQ(dialog.Pin(), "918273");
    EXPECT_NE(log.find("IDC_NAME=\"alice\""), std::string::npos) << log;
    EXPECT_NE(log.find("IDC_PIN=***"), std::string::npos) << log;
    EXPECT_EQ(log.find("918273"), std::string::npos) << log;
  }
}

// What a field shows goes into the answer's line, so a test reads what a dialog of another
// process told the user; a hidden field stays hidden.
TEST_F(DialogAnswer, ShownFieldsAreLoggedWithTheAnswer) {
  struct Case {
    const char* name;
    const char* script;
    const char* logged;  // "" for a rejected step
  };
  const Case kCases[] = {
      {"a label", "[PinDialog]\nshow=IDC_HINT\nbutton=IDCANCEL\n", "IDC_HINT shows \"Insert the card\""},
      {"a line as typed", "[PinDialog]\nIDC_NAME=alice\nshow=IDC_NAME\nbutton=IDCANCEL\n",
       "IDC_NAME=\"alice\" IDC_NAME shows \"alice\" ->"},
      {"a hidden field", "[PinDialog]\nIDC_PIN=918273\nshow=IDC_PIN\nshow=IDC_HINT\n",
       "IDC_PIN shows *** IDC_HINT shows \"Insert the card\" -> IDOK"},
      {"a text box, without its markup", "[PinDialog]\nshow=IDC_NOTES\nbutton=IDCANCEL\n",
       "IDC_NOTES shows \"Lot 4\nroofing & gutters\" ->"},
      {"a combo box, every row", "[PinDialog]\nshow=IDC_FILES\nbutton=IDCANCEL\n",
       "IDC_FILES shows \"a.pdf | b.pdf\" ->"},
      {"a field the dialog lacks", "[PinDialog]\nshow=IDC_NONE\nbutton=IDCANCEL\n", ""},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    Activate(c.script);
    PinDialog dialog(QLineEdit::Password);
    testing::internal::CaptureStderr();
    dialog.exec();
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(DialogScript::Failures().size(), *c.logged ? 0u : 1u) << FailureText() << log;
    if (*c.logged) {
      EXPECT_NE(log.find(c.logged), std::string::npos) << log;
    }
    EXPECT_EQ(log.find("918273"), std::string::npos) << log;
  }
}

TEST_F(DialogAnswer, ScriptAnswersMessageBoxes) {
  struct Case {
    const char* name;
    const char* script;
    UINT type;
    int answer;
    std::size_t failures;
  };
  const Case kCases[] = {
      {"yes/no answered no", "[Delete]\nbutton=IDNO\n", MB_YESNO | MB_ICONQUESTION, IDNO, 0},
      {"yes/no/cancel answered yes", "[*]\nbutton=IDYES\n", MB_YESNOCANCEL, IDYES, 0},
      {"button the box lacks: closed", "[Delete]\nbutton=IDOK\n", MB_YESNO, IDNO, 1},
      {"no step: closed", "[Other]\nbutton=IDOK\n", MB_RETRYCANCEL | MB_ICONSTOP, IDCANCEL, 1},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    Activate(c.script);
    EXPECT_EQ(MessageBoxA(nullptr, "Delete the file?", "Delete", c.type), c.answer);
    EXPECT_EQ(DialogScript::Failures().size(), c.failures) << FailureText();
  }
}

// A progress window takes no answer: it runs until it closes itself, the step stays for the
// next dialog, nothing is recorded.
TEST_F(DialogAnswer, ADialogThatTakesNoAnswerIsLeftToRun) {
  Activate("[*]\nIDC_PIN=5\n");
  QDialog progress;
  progress.setObjectName("ProgressWindow");
  progress.setProperty(platform::ui::kTakesNoAnswerProperty, true);
  // Closes itself two loop turns after its show, after the answerer's turn.
  QTimer::singleShot(0, &progress, [&progress] {
    QTimer::singleShot(0, &progress, [&progress] { progress.done(7); });
  });
  EXPECT_EQ(progress.exec(), 7);
  EXPECT_TRUE(DialogScript::Failures().empty()) << FailureText();
  EXPECT_EQ(DialogScript::StepsLeft(), 1u);
  PinDialog dialog;
  EXPECT_EQ(dialog.exec(), QDialog::Accepted);
  EXPECT_EQ(dialog.Pin(), "5");
  EXPECT_EQ(DialogScript::StepsLeft(), 0u);
}

// Qt's own file dialog accepts with "Save" (or "Open"), not "OK": IDOK presses it, the name typed
// into its field is the one chosen, and the log names the button's text.
TEST_F(DialogAnswer, IdokPressesTheFileDialogsAcceptingButton) {
  const QString folder = QDir::tempPath();
  Activate(("[Speichern]\nfileNameEdit=" + folder.toStdString() + "/answered.txt\nbutton=IDOK\n").c_str());
  QFileDialog dialog(nullptr, "Speichern", folder);
  dialog.setOption(QFileDialog::DontUseNativeDialog, true);
  dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  testing::internal::CaptureStderr();
  const int result = dialog.exec();
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_EQ(result, QDialog::Accepted) << FailureText();
  ASSERT_EQ(dialog.selectedFiles().size(), 1);
  EXPECT_EQ(dialog.selectedFiles().front(), folder + "/answered.txt");
  EXPECT_NE(log.find("-> IDOK (\"&Save\")"), std::string::npos) << log;
  EXPECT_TRUE(DialogScript::Failures().empty()) << FailureText();
}

}  // namespace
