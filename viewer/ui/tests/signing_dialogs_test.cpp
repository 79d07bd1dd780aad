// The dialogs around signing offscreen: the password (hidden input, OK hands the text back,
// Cancel an empty one), the signature kind (the buttons decide and the choice is remembered),
// the list choice (last added first).
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QLabel>
#include <QTimer>

#include <string>

#include "platform/ui/qt/tests/qt_test_app.h"
#include "viewer/ui/password_dialog.h"
#include "viewer/ui/page_dialogs.h"
#include "viewer/ui/signature_dialogs.h"
#include "viewer/ui/tests/staged_texts.h"

namespace {

// Runs the password, signature-kind and list dialogs modally without a person at the screen. A
// handler queued before DoModal does what the person would do, and the test then reads the return
// code and the result members. A separate test builds the signature-kind, zoom and page dialogs
// from two language libraries and only compares their texts, so it needs no modal loop.
class PasswordDialogTest : public QtTest {};

using viewer_test::StagedTexts;

TEST_F(PasswordDialogTest, OkGivesTheTextCancelNothing) {
  CDlgPassword dialog;
  // DoModal blocks, so the input is queued first: a zero-delay timer fires once the dialog's own
  // event loop runs. With the dialog as context object, the handler cannot run after the dialog is
  // gone.
  QTimer::singleShot(0, &dialog, [&] {
    EXPECT_EQ(dialog.Edit()->echoMode(), QLineEdit::Password);
    EXPECT_TRUE(dialog.Edit()->text().isEmpty());
    dialog.Edit()->setText("user-secret");
    dialog.OnOK();
  });
  // DoModal gives 1 after OnOK and 2 after reject; the dialogs further down give 1 for a choice as
  // well.
  EXPECT_EQ(dialog.DoModal(), 1);
  EXPECT_EQ(dialog.m_strPassword, "user-secret");

  CDlgPassword cancelled;
  QTimer::singleShot(0, &cancelled, [&] {
    cancelled.Edit()->setText("typed");
    cancelled.reject();
  });
  // Text was typed before the cancel, so an empty m_strPassword shows that the input is dropped
  // and not merely absent.
  EXPECT_EQ(cancelled.DoModal(), 2);
  EXPECT_TRUE(cancelled.m_strPassword.empty());
}

// What a person reads in the signature-kind, zoom and page dialogs comes from the viewer's
// library of the chosen language.
TEST_F(PasswordDialogTest, SigningAndPageDialogsSpeakTheResourceLanguage) {
  const struct {
    const char* library;
    const char* title;
    const char* question;
    const char* pdf;
    const char* cancel;
    const char* zoom;
    const char* gotoPage;
  } kCases[] = {
      {"engView.so", "Sign PDF document", "How shall the PDF document be signed?",
       "Embed the signature in the PDF document", "Cancel", "Magnification in percent:", "Go to page"},
      {"deuView.so", "PDF-Dokument signieren", "Wie soll das PDF-Dokument signiert werden?",
       "Signatur in das PDF-Dokument einbetten", "Abbrechen", "Vergr\u00F6\u00DFerung in Prozent:", "Gehe zu Seite"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.library);
    // No callback is passed because no button is pressed here.
    CDlgSignatureKind kind(StagedTexts(c.library), nullptr);
    EXPECT_EQ(kind.windowTitle(), c.title);
    // Controls are found by object name, which is the resource's control number as text, or its
    // symbolic name as with IDCANCEL below.
    const QLabel* question = kind.findChild<QLabel*>("1067");
    ASSERT_NE(question, nullptr);
    EXPECT_EQ(question->text(), c.question);
    EXPECT_EQ(kind.PdfButton()->text(), c.pdf);
    // The file extension is the same in both languages, so it is checked in place of the whole
    // sentence.
    EXPECT_TRUE(kind.DetachedButton()->text().contains(".p7s")) << kind.DetachedButton()->text().toStdString();
    EXPECT_FALSE(kind.RememberBox()->text().isEmpty());
    const auto* cancel = kind.findChild<QPushButton*>("IDCANCEL");
    ASSERT_NE(cancel, nullptr);
    EXPECT_EQ(cancel->text(), c.cancel);
    // The page dialogs too.
    CDlgZoom zoom(StagedTexts(c.library));
    const QLabel* percent = zoom.findChild<QLabel*>("1000");
    ASSERT_NE(percent, nullptr);
    EXPECT_EQ(percent->text(), c.zoom);
    CDlgGotoPage page(StagedTexts(c.library));
    EXPECT_EQ(page.windowTitle(), c.gotoPage);
  }
}

TEST_F(PasswordDialogTest, SignatureKindAndListChoice) {
  int rememberedKind = 0;
  bool remembered = false;
  const auto texts = StagedTexts("engView.so");
  CDlgSignatureKind kind(texts, [&](int chosen, bool remember) { rememberedKind = chosen, remembered = remember; });
  QTimer::singleShot(0, &kind, [&] {
    // What a person reads before choosing: a title, the question, what each button does.
    EXPECT_FALSE(kind.windowTitle().isEmpty());
    const QLabel* question = kind.findChild<QLabel*>("1067");
    ASSERT_NE(question, nullptr);
    EXPECT_TRUE(question->text().endsWith('?')) << question->text().toStdString();
    EXPECT_TRUE(kind.PdfButton()->text().contains("PDF")) << kind.PdfButton()->text().toStdString();
    EXPECT_TRUE(kind.DetachedButton()->text().contains(".p7s")) << kind.DetachedButton()->text().toStdString();
    EXPECT_FALSE(kind.RememberBox()->text().isEmpty());
    kind.RememberBox()->setChecked(true);
    // The box is ticked before the click, because the click ends the dialog and hands kind and
    // tick to the callback together.
    kind.PdfButton()->click();
  });
  EXPECT_EQ(kind.DoModal(), 1);
  EXPECT_EQ(kind.m_nResult, CDlgSignatureKind::kInsidePdf);
  EXPECT_EQ(rememberedKind, CDlgSignatureKind::kInsidePdf);
  EXPECT_TRUE(remembered);

  CDlgSignatureKind detached(texts, [&](int chosen, bool remember) { rememberedKind = chosen, remembered = remember; });
  QTimer::singleShot(0, &detached, [&] { detached.DetachedButton()->click(); });
  EXPECT_EQ(detached.DoModal(), 1);
  EXPECT_EQ(detached.m_nResult, CDlgSignatureKind::kDetached);
  // The first dialog left this true, so false proves that the callback ran again and reported the
  // unticked box.
  EXPECT_FALSE(remembered);

  CDlgListChoice list;
  list.AddString("field 2");
  list.AddString("field 1");
  list.AddString("detached");
  QTimer::singleShot(0, &list, [&] {
    ASSERT_EQ(list.List()->count(), 3);
    EXPECT_EQ(list.List()->item(0)->text(), "detached") << "the text added last comes first";
    EXPECT_EQ(list.List()->currentRow(), 0);
    // The order is now "detached", "field 1", "field 2". Row 2 is therefore the text added first,
    // and m_nChoice below is the row in the list, not the order of adding.
    list.List()->setCurrentRow(2);
    list.OnOK();
  });
  EXPECT_EQ(list.DoModal(), 1);
  EXPECT_EQ(list.m_nChoice, 2);
}

}  // namespace
