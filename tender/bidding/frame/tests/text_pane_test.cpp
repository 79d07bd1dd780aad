// The long-text pane offscreen with the controller: headings by kind, the comment tab by the
// tender's permission and the node, comments stored as escaped spans, the keys of the
// long-text view and the complement editor opened from a bidder complement.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMainWindow>
#include <QTabWidget>
#include <QTextBlock>

#include <cstdlib>
#include <memory>
#include <string>

#include "platform/gaeb/model/element.h"
#include "platform/ui/qt/message_pump.h"
#include "tender/bidding/app/tendrix.h"
#include "tender/bidding/calc/element_values.h"
#include "tender/bidding/frame/text_pane.h"
#include "platform/ui/qt/dialog_script.h"
#include "testing/files.h"

namespace tendrix::test {
namespace {

// The same description, with one bidder complement between two texts, serves P1, its
// sub-description U2 and P2. Only P2 has a BidComm, so both starting points of the comment editor
// are covered. The lengths 2 and 4 fit the numbers 01 and 0010, which appear as 01.0010.
std::string paneBill() {
  const std::string described =
      "<Description><CompleteText><DetailTxt><Text><p><span>Pflaster verlegen, Fabrikat </span></p></Text>"
      "<TextComplement Kind=\"Bidder\" MarkLbl=\"61\"><ComplBody><p><span>Muster</span></p></ComplBody>"
      "</TextComplement><Text><p><span>liefern.</span></p></Text></DetailTxt><OutlineText><OutlTxt><TextOutlTxt>"
      "<p><span>Pflaster</span></p></TextOutlTxt></OutlTxt></OutlineText></CompleteText><WICNo>123</WICNo>"
      "</Description>";
  return "<GAEB><Award><BoQ ID=\"B1\"><BoQInfo><BoQBkdn><Type>BoQLevel</Type><Length>2</Length></BoQBkdn>"
         "<BoQBkdn><Type>Item</Type><Length>4</Length></BoQBkdn></BoQInfo><BoQBody><BoQCtgy ID=\"S1\" RNoPart=\"01\">"
         "<BoQBody><Itemlist><Item ID=\"P1\" RNoPart=\"0010\"><Qty>1.000</Qty>" + described +
         "<SubDescr ID=\"U2\"><SubDNo>2</SubDNo>" + described + "</SubDescr></Item>"
         "<Item ID=\"P2\" RNoPart=\"0020\"><BidComm><span>Kurzer Satz</span></BidComm><Qty>1.000</Qty>" + described +
         "</Item></Itemlist></BoQBody></BoQCtgy></BoQBody></BoQ></Award></GAEB>";
}

// One application for the suite; window, controller, document and pane are new for every test, so
// a comment written by one test cannot show up in the next.
class TextPaneTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Has to be set before the application is constructed, which is when Qt chooses its platform.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Static because the application goes on referring to them after this function has returned.
    static int argc = 1;
    static char name[] = "tendrix_frame_tests";
    static char* argv[] = {name, nullptr};
    s_paneApplication = std::make_unique<QApplication>(argc, argv);
    EXPECT_TRUE(platform::ui::InstallQtMessagePump());
  }
  static void TearDownTestSuite() { s_paneApplication.reset(); }
  void SetUp() override {
    window = std::make_unique<QMainWindow>();
    controller = std::make_unique<TenDrix>();
    controller->setApplication(s_paneApplication.get());
    controller->setMainWindow(window.get(), false);
    ASSERT_TRUE(controller->fileState().document.ReadBytes(paneBill(), "inline"));
    // The pane connects itself to the controller's file operations in its constructor, so
    // permission signals reach it from here on.
    pane = new TX_TextEditPane(*controller);
    controller->setTextView(pane);
    window->show();
  }
  void TearDown() override {
    window.reset();
    controller.reset();
  }
  GaebElement* node(const char* id) { return controller->fileState().document.FindById(id); }
  // -1 while there is no comment editor. The index is looked up anew each time because the tab
  // comes and goes.
  int commentTab() { return pane->kommentar() ? pane->tabs()->indexOf(pane->kommentar()) : -1; }

  std::unique_ptr<QMainWindow> window;
  std::unique_ptr<TenDrix> controller;
  TX_TextEditPane* pane = nullptr;
  static inline std::unique_ptr<QApplication> s_paneApplication;
};

TEST_F(TextPaneTest, HeadingsByKind) {
  ASSERT_TRUE(pane->setGaebObject(node("P1")));
  // Ordinal number, ten blanks, then the reference made from WICNo 123. A sub-description shows
  // its own SubDNo instead of the ordinal number.
  EXPECT_EQ(pane->heading()->text().toStdString(), "01.0010          TLKNr 123");
  EXPECT_NE(pane->langtext()->toPlainText().toStdString().find("Pflaster verlegen"), std::string::npos);
  pane->setGaebObject(node("U2"));
  EXPECT_EQ(pane->heading()->text().toStdString(), "Nr: 2          TLKNr 123");
  // A category has no long text: the heading is emptied and the result is false.
  EXPECT_FALSE(pane->setGaebObject(node("S1")));
  EXPECT_EQ(pane->heading()->text().toStdString(), "");
  EXPECT_FALSE(pane->setGaebObject(nullptr));
}

TEST_F(TextPaneTest, CommentTabFollowsThePermissionAndTheNode) {
  EXPECT_EQ(pane->kommentar(), nullptr);
  // Emitted by the test in place of opening a tender; it is the signal that the constructor of the
  // pane connects to showCommentEdit().
  emit controller->fileOperations().commentsPermitted(true);
  ASSERT_NE(pane->kommentar(), nullptr);
  EXPECT_EQ(pane->tabs()->tabText(commentTab()).toStdString(), "Kommentar");
  // No node has been set yet, so there is nothing to comment on. The tab is enabled by the next
  // setGaebObject() with an Item.
  EXPECT_FALSE(pane->tabs()->isTabEnabled(commentTab()));
  pane->setGaebObject(node("P1"));
  EXPECT_TRUE(pane->tabs()->isTabEnabled(commentTab()));
  pane->setGaebObject(node("S1"));
  EXPECT_FALSE(pane->tabs()->isTabEnabled(commentTab()));
  emit controller->fileOperations().commentsPermitted(false);
  EXPECT_EQ(pane->kommentar(), nullptr);
  // Only the long text is left; the editor was deleted and not merely hidden.
  EXPECT_EQ(pane->tabs()->count(), 1);
}

TEST_F(TextPaneTest, CommentsAreStoredAsEscapedSpans) {
  pane->showCommentEdit(true);
  TX_KommentarEdit& edit = *pane->kommentar();
  ASSERT_TRUE(pane->setGaebObject(node("P2")));
  EXPECT_EQ(edit.toPlainText().toStdString(), "Kurzer Satz");
  // setPlainText() emits textChanged as typing does, so the new text is in the document at once,
  // without a separate save.
  edit.setPlainText(QStringLiteral("Kurzer Satz!"));
  EXPECT_EQ(childOf(node("P2"), "BidComm")->MarkupText(), "<span>Kurzer Satz!</span>");
  // Typed markup has to be stored as characters: unescaped, it would become elements of the
  // document.
  edit.setPlainText(QStringLiteral("<b>x</b> & y"));
  EXPECT_EQ(childOf(node("P2"), "BidComm")->MarkupText(), "<span>&lt;b&gt;x&lt;/b&gt; &amp; y</span>");
  edit.clear();  // emptying keeps the last comment
  EXPECT_EQ(childOf(node("P2"), "BidComm")->PlainText(), "<b>x</b> & y");
  // Reading the node again turns the escaped characters back into the text as it was typed.
  pane->setGaebObject(node("P2"));
  EXPECT_EQ(edit.toPlainText().toStdString(), "<b>x</b> & y");
  // Without BidComm: none until the first character.
  EXPECT_FALSE(pane->setGaebObject(node("P1")));
  // Showing the item has emptied the editor, and that must not create an element.
  EXPECT_EQ(childOf(node("P1"), "BidComm"), nullptr);
  EXPECT_EQ(edit.toPlainText().toStdString(), "");
  edit.setPlainText(QStringLiteral("a"));
  ASSERT_NE(childOf(node("P1"), "BidComm"), nullptr);
  EXPECT_EQ(childOf(node("P1"), "BidComm")->MarkupText(), "<span>a</span>");
}

TEST_F(TextPaneTest, KeysOfTheLongTextView) {
  // A start value that cannot be confused with an empty link, which the editor may also be given.
  QString opened = QStringLiteral("none");
  // Stands in for the complement dialog: it records the link and changes nothing in the document.
  controller->setComplementEditor([&opened](TenDrix&, const QString& link) {
    opened = link;
    return 0;
  });
  pane->resize(600, 200);
  ASSERT_TRUE(pane->setGaebObject(node("P1")));
  TX_LangtextEdit& view = *pane->langtext();
  // sendEvent() delivers at once, so the effect of a key can be checked on the next line. The
  // event passes the filter that the view has installed on itself.
  const auto press = [&view](int key, const QString& text = {}) {
    QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(&view, &event);
  };
  const QString before = view.toPlainText();
  // Outside a complement only the arrow keys get through; paging and letters are swallowed and
  // open nothing.
  press(Qt::Key_PageDown);
  press(Qt::Key_X, QStringLiteral("x"));
  EXPECT_EQ(view.toPlainText(), before);
  EXPECT_EQ(opened.toStdString(), "none");
  // Into the complement body (its near-black marker colour), then a key.
  QTextCursor cursor(view.document());
  bool inBody = false;
  // Goes on character by character until the format before the cursor has the marker colour. At
  // the end of the text movePosition() returns false, so the loop also ends when no complement is
  // found.
  while (!inBody && cursor.movePosition(QTextCursor::NextCharacter))
    inBody = cursor.charFormat().foreground().color() == QColor(2, 2, 2);
  ASSERT_TRUE(inBody);
  // The cursor is a copy; the view follows it only when it is set.
  view.setTextCursor(cursor);
  press(Qt::Key_A, QStringLiteral("a"));
  EXPECT_NE(opened.toStdString(), "none");
  // The letter opened the editor instead of being typed into the text.
  EXPECT_EQ(view.toPlainText(), before);
}

// The tender's PrjInfo/BidCommPerm decides, "Yes" exactly.
TEST_F(TextPaneTest, CommentsOnlyWhereTheTenderPermitsThemWithYes) {
  qem::testing::TempFolder folder("tendrix_pane_open");
  const std::string tender = qem::testing::ReadWholeFile(std::string(QEM_GAEB_TEST_DATA) + "/tender.x83");
  const std::string anchor = "<Cur>EUR</Cur><CurLbl>Euro</CurLbl></PrjInfo>";
  // Without the anchor the insert below would throw on its position; this gives a clearer failure.
  ASSERT_NE(tender.find(anchor), std::string::npos);
  const auto open = [&](const char* permission, const char* name) {
    std::string text = tender;
    // The position is the end of the anchor less the length of the closing tag, so the permission
    // becomes the last child of PrjInfo.
    text.insert(text.find(anchor) + anchor.size() - std::string("</PrjInfo>").size(),
                std::string("<BidCommPerm>") + permission + "</BidCommPerm>");
    qem::testing::WriteWholeFile(folder.File(name), text);
    platform::ui::DialogScript::Activate(platform::ui::DialogScript(
        {{"", {}, "IDOK"}, {"", {}, "IDOK"}, {"", {}, "IDOK"}, {"", {}, "pushOk"}}));
    controller->fileOperations().openFile({}, QString::fromStdString(folder.File(name)));
    // Steps that were not needed are dropped, so they cannot answer dialogs of the second opening.
    platform::ui::DialogScript::Deactivate();
  };
  open("Yes", "a.x83");
  EXPECT_NE(pane->kommentar(), nullptr);
  // Comes second on purpose: the editor from the first tender exists by now, so this also shows
  // that opening a tender without permission removes it.
  open("yes", "b.x83");
  EXPECT_EQ(pane->kommentar(), nullptr);
}

}  // namespace
}  // namespace tendrix::test
