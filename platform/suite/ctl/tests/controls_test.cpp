// The text guard on controls, sheets and dialog windows; raising through the dialog's window.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/suite/ctl/caption.h"
#include "platform/suite/ctl/controls.h"
#include "platform/suite/ctl/dialog_window.h"
#include "platform/suite/ctl/property_sheet.h"
#include "platform/suite/ctl/text_enabler.h"
#include "platform/ui/message.h"
#include "platform/ui/paint.h"
#include "platform/ui/qt/dialog_script.h"
#include "platform/ui/qt/tests/qt_test_app.h"
#include "platform/ui/qt/tests/title_fit.h"
#include "platform/ui/tests/peer_process.h"
#include "platform/ui/window.h"

namespace {

using CtlTest = QtTest;

// Tests the text guard: controls, dialog windows and property sheets keep their texts unless a
// CqemCtlTextEnabler scope is open, whether the change comes by a method, by a message or from a
// peer process. Further tests cover the width of sheets and tabs, the mnemonic marker in labels
// and the byte order of a colour value. Where windows are shown, Qt's events are processed before
// anything is measured, because activation and layout take effect there.
TEST_F(CtlTest, ControlTextsChangeOnlyInsideAnEnablerScope) {
  QWidget owner;
  CqemButton button("IDOK", "OK", &owner);
  CqemStatic label("471", "Leser", &owner);
  CqemEdit edit("231", &owner);
  CqemTextEdit box("243", &owner);
  EXPECT_FALSE(CqemCtlTextEnabled::Enabled());
  EXPECT_FALSE(button.SetText("Weg"));
  EXPECT_FALSE(label.SetText("Weg"));
  EXPECT_FALSE(edit.SetText("Weg"));
  EXPECT_FALSE(box.SetText("Weg"));
  EXPECT_EQ(button.text(), "OK");
  EXPECT_EQ(label.text(), "Leser");
  {
    CqemCtlTextEnabler outer;
    {
      // The end of this inner scope must not close the outer one; a plain on/off flag would fail
      // the check that follows it.
      CqemCtlTextEnabler inner;
      EXPECT_TRUE(button.SetText("Abbrechen"));
    }
    EXPECT_TRUE(CqemCtlTextEnabled::Enabled());  // scopes nest
    EXPECT_TRUE(box.SetText("eins\r\nzwei"));
    EXPECT_TRUE(edit.SetText("Karte"));
  }
  EXPECT_FALSE(CqemCtlTextEnabled::Enabled());
  EXPECT_EQ(button.text(), "Abbrechen");
  // The box gives back bare line feeds, although the text was set with "\r\n".
  EXPECT_EQ(box.Text(), "eins\nzwei");
  EXPECT_EQ(edit.text(), "Karte");
  // The object name is the control's id and must survive a change of text, since scripts find the
  // button by it.
  EXPECT_EQ(button.objectName(), "IDOK");
}

TEST_F(CtlTest, DialogWindowRefusesForeignTextsAndRaisesItsDialog) {
  QDialog first;
  first.setWindowTitle("first");
  QDialog second;
  second.setWindowTitle("Titel");
  CqemDialogWindow window(&second);
  ASSERT_TRUE(window.Handle());
  EXPECT_EQ(CqemDialogWindow::WidgetOf(window.Handle()), &second);

  // This send comes from the same process and is still refused: the open scope decides, not the
  // sender.
  EXPECT_EQ(SendMessageA(window.Handle(), WM_SETTEXT, 0, reinterpret_cast<LPARAM>("fremd")), -1);
  EXPECT_EQ(second.windowTitle(), "Titel");
  {
    CqemCtlTextEnabler enabled;
    EXPECT_TRUE(SetWindowTextA(window.Handle(), "eigen"));
  }
  EXPECT_EQ(second.windowTitle(), "eigen");

  second.show();
  // Shown last and activated, first lies in front; otherwise second could be the active window
  // without SetForegroundWindow having done anything.
  first.show();
  first.activateWindow();
  QApplication::processEvents();
  EXPECT_TRUE(SetForegroundWindow(window.Handle()));
  QApplication::processEvents();
  EXPECT_EQ(QApplication::activeWindow(), &second);
  first.hide();
  second.hide();
}

TEST_F(CtlTest, AnotherProcessSendingATitleGetsMinusOne) {
  QDialog dialog;
  dialog.setWindowTitle("Titel");
  CqemDialogWindow window(&dialog);
  ASSERT_TRUE(window.Handle());
  // The peer gets the window handle as a decimal number, since its command line carries only text.
  PeerProcess peer(
      {"settext", std::to_string(reinterpret_cast<std::uintptr_t>(window.Handle())), "fremd"});
  std::optional<std::string> answer;
  // The sent message is dispatched by this thread's Qt loop while the peer waits for it.
  for (int i = 0; i < 200 && !answer; ++i) {
    QApplication::processEvents(QEventLoop::AllEvents, 20);
    // The wait is short because blocking here would hold up the very message the peer is waiting
    // on. 200 rounds of about 40 ms end the test after some 8 seconds if no answer comes.
    answer = peer.ReadLine(std::chrono::milliseconds(20));
  }
  ASSERT_TRUE(answer);
  EXPECT_EQ(*answer, "settext -1");
  EXPECT_EQ(dialog.windowTitle(), "Titel");
  // The platform window's text is read as well, so a refusal that spared only the widget's title
  // would show.
  char title[64] = {};
  GetWindowTextA(window.Handle(), title, sizeof title);
  EXPECT_STREQ(title, "Titel");
}

TEST_F(CtlTest, PropertySheetRunsItsPagesUnderTheGuard) {
  CqemPropertySheet sheet("", nullptr);
  sheet.AddPage(new QWidget, "eins");
  sheet.AddPage(new QWidget, "zwei");
  EXPECT_EQ(sheet.PageCount(), 2);
  // Index 1 exists, so this refusal comes from the closed scope alone.
  EXPECT_FALSE(sheet.SetPageText(1, "Sperrvermerke"));
  EXPECT_FALSE(sheet.SetTitle("CRL"));
  {
    CqemCtlTextEnabler enabled;
    EXPECT_TRUE(sheet.SetPageText(1, "Sperrvermerke"));
    // Here the scope is open and the sheet has two pages, so only the range check can refuse index
    // 2.
    EXPECT_FALSE(sheet.SetPageText(2, "none"));
    EXPECT_TRUE(sheet.SetTitle("CRL"));
  }
  EXPECT_EQ(sheet.PageText(1), "Sperrvermerke");
  EXPECT_EQ(sheet.windowTitle(), "CRL");
  ASSERT_TRUE(sheet.Caption());
  // The same colour value that the CaptionColours test takes apart into red 0x41, green 0xAF and
  // blue 0x48.
  EXPECT_EQ(sheet.Caption()->Background().Start(), 0x48AF41u);

  platform::ui::DialogStep ok;
  // The script has to be active before DoModal, which blocks until something ends the sheet. Its
  // step names no button, and the answer 1 shows that it was ended by OK.
  platform::ui::DialogScript::Activate(platform::ui::DialogScript({ok}));
  EXPECT_EQ(sheet.DoModal(), 1);
  EXPECT_TRUE(platform::ui::DialogScript::Failures().empty());
}

// A sheet is as wide as its title, however small its pages.
TEST_F(CtlTest, PropertySheetIsAsWideAsItsTitle) {
  CqemPropertySheet sheet("", nullptr);
  auto* page = new QWidget;
  // A page of 40 pixels can't make the sheet wide, so the width measured below has to come from
  // the title.
  page->setFixedSize(40, 40);
  sheet.AddPage(page, "Karte");
  {
    CqemCtlTextEnabler enabled;
    ASSERT_TRUE(sheet.SetTitle("Varentek Quillbox Verzeichnis Client: Welches Zertifikat suchen Sie?"));
  }
  sheet.show();
  QCoreApplication::processEvents();
  EXPECT_TRUE(WideAsItsTitle(sheet));
  sheet.hide();
}

// A label shows a text with a button's mnemonic as a static control does: without the marker;
// a doubled "&" is one, a lone "&" between words stays; a label with a buddy keeps its mnemonic.
TEST_F(CtlTest, ALabelDrawsNoMnemonicMarker) {
  const struct {
    const char* text;
    const char* shown;
  } kCases[] = {{"&Details", "Details"},
                {"Einrichtung && Konfiguration", "Einrichtung & Konfiguration"},
                {"Einrichtung & Konfiguration", "Einrichtung & Konfiguration"},
                {"PIN &\u00e4ndern", "PIN \u00e4ndern"},
                {"Ende &", "Ende &"}};
  CqemCtlTextEnabler enabled;
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text);
    // A new label for each case, so no text or state of the case before can help it pass.
    CqemStatic label("474", "", nullptr);
    ASSERT_TRUE(label.SetText(QString::fromUtf8(c.text)));
    EXPECT_EQ(label.text(), QString::fromUtf8(c.shown));
  }
  CqemStatic withBuddy("474", "", nullptr);
  CqemEdit edit("459", nullptr);
  // With a buddy, Qt uses the label's mnemonic to move the focus to that field, so the marker has
  // to stay in the text.
  withBuddy.setBuddy(&edit);
  ASSERT_TRUE(withBuddy.SetText("&Name"));
  EXPECT_EQ(withBuddy.text(), "&Name");
  CqemButton button("467", "", nullptr);
  // The same text as the first label case; the different result comes from the kind of control
  // alone.
  ASSERT_TRUE(button.SetText("&Details"));
  EXPECT_EQ(button.text(), "&Details") << "a button keeps its mnemonic";
}

// Pages narrower than their tabs' names: the sheet grows to the names, none is cut or scrolled
// away, in either language's names.
TEST_F(CtlTest, PropertySheetShowsEveryTabNameWhole) {
  const QStringList kNames[] = {{"Kartenleser", "Karte", "Zertifikate", "PINs"},
                                {"Card reader", "Card", "Certificates", "PINs"}};
  for (const QStringList& names : kNames) {
    SCOPED_TRACE(names.join(',').toStdString());
    CqemPropertySheet sheet("", nullptr);
    for (const QString& name : names) {
      auto* page = new QWidget;
      // Far narrower than the names together, so a sheet sized by its pages would cut them.
      page->setFixedSize(40, 40);
      sheet.AddPage(page, name);
    }
    sheet.show();
    // The tab rectangles are read only after the show and its layout have been processed.
    QCoreApplication::processEvents();
    QTabBar* bar = sheet.Tabs()->tabBar();
    for (int i = 0; i < bar->count(); ++i) {
      // The two checks belong together: a tab as wide as its text is not cut, and a right edge
      // within the bar means it was not pushed out of view.
      EXPECT_GE(bar->tabRect(i).width(), bar->fontMetrics().horizontalAdvance(bar->tabText(i)))
          << bar->tabText(i).toStdString() << " cut";
      EXPECT_LE(bar->tabRect(i).right(), bar->width())
          << bar->tabText(i).toStdString() << " outside";
    }
  }
}

TEST(CaptionColours, ColorRefIsBlueGreenRed) {
  // The lowest byte is red, the reverse of the usual RRGGBB reading: 0x48AF41 & 0xFF is 0x41.
  // Without the swap red would come out as 0x48.
  const QColor c = CqemColorFromColorRef(0x48AF41);
  EXPECT_EQ(c.red(), 0x41);
  EXPECT_EQ(c.green(), 0xAF);
  EXPECT_EQ(c.blue(), 0x48);
}

}  // namespace
