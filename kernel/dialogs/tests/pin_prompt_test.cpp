// The PIN dialog as the kernel's PIN prompt: the request's texts reach the dialog, Cancel
// answers IDCANCEL with no PIN. The secure-entry notice and its choice not to show it again.
#include "kernel/dialogs/pin_prompt.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include "kernel/cards/card_layer.h"
#include "kernel/dialogs/tests/dialog_test_support.h"
#include "platform/ui/qt/dialog_script.h"

namespace {

using PinPromptTest = DialogTest;

TEST_F(PinPromptTest, CancelGivesNoPin) {
  CqemPinEntry entry;
  CqemPinPromptRequest request;
  request.prompt.SetText("Bitte geben Sie die Signatur-PIN ein:");
  request.reader.SetText("QemSim 00 00");
  request.card.SetText("QemSim-Karte");
  request.pin = &entry;
  platform::ui::DialogStep cancel;
  cancel.button = "IDCANCEL";
  platform::ui::DialogScript::Activate(platform::ui::DialogScript({cancel}));
  CqemString pin;
  pin.SetText("old");
  EXPECT_EQ(CqemDialogPinPrompt(request, pin), 2);
  EXPECT_TRUE(pin.IsEmpty());
  EXPECT_EQ(platform::ui::DialogScript::StepsLeft(), 0u) << "the dialog was shown";
  EXPECT_TRUE(platform::ui::DialogScript::Failures().empty());

  platform::ui::DialogScript::Deactivate();
}

TEST_F(PinPromptTest, NoticeOffersNotAgainOnlyWithItsStyleAndAnswersItInTheHighWord) {
  platform::ui::DialogScript::Deactivate();
  CqemString text;
  text.SetText("Bitte geben Sie die PIN am Kartenleser ein.");
  struct Case {
    UINT style;
    bool tick;
    int answer;
    bool hasBox;
    const char* language;
    const char* label;  // the check box's, in the language chosen
  };
  const Case kCases[] = {
      {kQemNoticeOffersNotAgain, true, 0x10001, true, "deu", "Diesen Hinweis nicht mehr anzeigen"},
      {kQemNoticeOffersNotAgain, false, 1, true, "eng", "Do not show this notice again"},
      {0, true, 1, false, "deu", ""}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.style);
    SCOPED_TRACE(c.language);
    const ChosenLanguage chosen(c.language);
    bool hadBox = false;
    QString label;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!box) return;
      timer.stop();
      auto* notAgain = box->findChild<QCheckBox*>(QStringLiteral("notAgain"));
      hadBox = notAgain != nullptr;
      if (notAgain) label = notAgain->text();
      if (notAgain && c.tick) notAgain->setChecked(true);
      box->button(QMessageBox::Ok)->click();
    });
    timer.start(10);
    EXPECT_EQ(CqemDialogPinNotice(text, c.style), c.answer);
    EXPECT_EQ(hadBox, c.hasBox);
    EXPECT_EQ(label, c.label);
  }
}

}  // namespace
