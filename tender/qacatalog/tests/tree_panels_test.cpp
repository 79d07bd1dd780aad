// The question tree and the answer panels on the offscreen platform: labels, states and counts,
// navigation, the option grid, what a store writes, reset, the knock-out alert (answered by a
// dialog script), the J and N keys and text typed into a text answer.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QTimer>
#include <QGridLayout>
#include <QGroupBox>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTest>

#include <memory>

#include "platform/ui/qt/dialog_script.h"
#include "tender/qacatalog/boolean_choice_dlg.h"
#include "tender/qacatalog/catalogue_names.h"
#include "tender/qacatalog/choice_dlg.h"
#include "tender/qacatalog/comment_widget.h"
#include "tender/qacatalog/qa_document.h"
#include "tender/qacatalog/qa_items.h"
#include "tender/qacatalog/question_view.h"
#include "tender/qacatalog/tests/catalogue_texts.h"
#include "tender/qacatalog/tests/offscreen_app.h"
#include "tender/qacatalog/text_choice_dlg.h"
#include "tender/signer/gui_util/link.h"
#include "testing/files.h"

namespace {

using namespace qacatalog;
using platform::ui::DialogScript;
using platform::ui::DialogStep;
namespace xml = tenmark::xml;

// A document and its tree from catalogue text.
class TreeFixture : public ::testing::Test {
 protected:
  // A QApplication has to exist before the tests can create a view or a panel.
  void SetUp() override { OffscreenApp(); }
  // A test may stop with script steps left over; deactivating here keeps them from answering boxes
  // in the next test.
  void TearDown() override { DialogScript::Deactivate(); }

  // The text goes through a real file, so each test covers loading as well as the tree. Item
  // pointers from an earlier call must not be used after another one, because the view is
  // replaced.
  void open(const std::string& text) {
    qem::testing::WriteWholeFile(m_folder.File("c.xml"), text);
    m_document.load(m_folder.File("c.xml"));
    m_view = std::make_unique<QuestionView>(&m_document, nullptr, "listView1");
    m_view->fill();
  }
  // The first item whose label is that text.
  QAItem* item(const std::string& label) const {
    // Labels are built from the numbers on the path, so a question 4 in folder 2 of folder 3 is
    // asked for as "3.2.4".
    for (QAItem* i : m_view->items())
      if (i->label() == label) return i;
    // ADD_FAILURE records the failure but does not stop the test, so a caller that dereferences
    // the null result crashes; check with ASSERT_NE where the item is in doubt.
    ADD_FAILURE() << "no item " << label;
    return nullptr;
  }
  // Serialises the item's element as it is now, which lets a test tell what was written to the
  // document from what only the item's state says.
  std::string markup(const QAItem* i) const {
    xml::Output out;
    i->element()->write(out);
    return out;
  }
  // Emits the signal directly instead of sending a mouse event, so the link need not be visible or
  // laid out.
  static void click(gui_util::Link* link) { emit link->clicked(); }

  qem::testing::TempFolder m_folder{"qa_tree"};
  QADocument m_document;
  // Declared after the document it points to, so it is destroyed first.
  std::unique_ptr<QuestionView> m_view;
};

// Builds one question element; question(4, "text", "") has number 4 and label Q4. The inner markup
// is inserted unescaped after the label, so callers control the order of the child elements.
std::string question(int nr, const char* type, const std::string& inner) {
  return "<question type=\"" + std::string(type) + "\"><nr>" + std::to_string(nr) + "</nr><questionlabel>Q" +
         std::to_string(nr) + "</questionlabel>" + inner + "</question>";
}

TEST_F(TreeFixture, LabelsKindsAndCounts) {
  // Covers nested numbers, an unknown type spelling, an empty folder and a folder without a
  // number, whose questions get labels starting with -1.
  open("<c><folder><nr>3</nr><name>F</name><folder><nr>2</nr>" + question(4, "text", "") +
       question(5, "Text", "") + "</folder></folder>"
       "<folder><name>empty</name><nr>4</nr></folder>"
       "<folder><name>nonr</name>" + question(2, "boolean", "<ko>true</ko><answervalue>maybe</answervalue>") +
       question(3, "boolean", "<ko>true</ko><answervalue>false</answervalue>") +
       question(6, "boolean", "<ko>true</ko>") + "</folder></c>");
  ASSERT_NE(item("3.2.4"), nullptr);
  EXPECT_EQ(item("3.2.4")->displayText(), "3.2.4 Q4");
  EXPECT_EQ(item("3.2.4")->kind(), kText);
  EXPECT_EQ(m_view->items().size(), 9);  // root, 3 folders + 1 sub-folder, 4 questions; "Text" left out
  // Any stored value makes the question answered, even "maybe"; only the value decides whether it
  // is a yes or a no, as the "false" on the next line shows.
  EXPECT_EQ(item("-1.2")->state(), AnswerState(AnswerState::Answered));
  EXPECT_EQ(item("-1.3")->state(), AnswerState(AnswerState::AnsweredNo));
  EXPECT_EQ(item("4")->state(), AnswerState(AnswerState::Answered));  // a folder without questions is green

  // Answered are -1.2 and -1.3, open are 3.2.4 and -1.6. Of the three knock-out questions -1.3 is
  // not met and -1.6 is open, so the knock-out counts do not add up to three.
  const FolderStatistics s = m_view->rootItem()->statistics();
  EXPECT_EQ(s.answered, 2);
  EXPECT_EQ(s.unanswered, 2);
  EXPECT_EQ(s.koMet, 0);
  EXPECT_EQ(s.koNotMet, 1);
  EXPECT_EQ(s.koUnanswered, 1);
  EXPECT_EQ(s.koAnswered, 1);  // the knock-out answered "maybe" counts in none of the three
  ASSERT_TRUE(m_document.root());
  // Two answered questions do not help: open ones below keep the root unanswered.
  EXPECT_EQ(m_view->rootItem()->state(), AnswerState(AnswerState::Unanswered));

  // An empty catalogue: the root alone, red.
  QADocument empty;
  // The document was never loaded, and fill() must still create a root item.
  QuestionView view(&empty, nullptr, "listView1");
  view.fill();
  EXPECT_EQ(view.items().size(), 1);
  EXPECT_EQ(view.rootItem()->answerState(), AnswerState(AnswerState::Unanswered));
}

TEST_F(TreeFixture, CtrlTabFindsTheNextUnansweredAndWraps) {
  open("<c>" + question(1, "text", "<answervalue>a</answervalue>") + question(2, "text", "") +
       question(3, "text", "") + "</c>");
  EXPECT_EQ(m_view->findChild<QAction*>("nextUnansweredAction")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Tab));
  m_view->setCurrentItem(item("1"));
  m_view->keySeqNextQuestion();
  EXPECT_EQ(m_view->currentItem(), item("2"));
  // From the last question the search wraps, passes question 1 because it is answered, and stops
  // at 2.
  m_view->setCurrentItem(item("3"));
  m_view->keySeqNextQuestion();
  EXPECT_EQ(m_view->currentItem(), item("2"));
  // Any question: from the last to the first, no box.
  m_view->selectNextQuestion(item("3"), true);
  // Question 1 is answered, so with true as the second argument answered questions are taken too.
  EXPECT_EQ(m_view->currentItem(), item("1"));

  // Only the current question open: the box says so, the selection stays.
  item("3")->setAnswerState(AnswerState::Answered);
  // The script must be active before the call that opens the box, since a modal box would
  // otherwise wait for a user. The step names the box and the button to press.
  DialogScript::Activate(DialogScript({DialogStep{"Info", {}, "IDOK"}}));
  m_view->setCurrentItem(item("2"));
  m_view->keySeqNextQuestion();
  // Zero steps left proves that the box really appeared; without this check a missing box would go
  // unnoticed.
  EXPECT_EQ(DialogScript::StepsLeft(), 0u);
  EXPECT_TRUE(DialogScript::Failures().empty());
  EXPECT_EQ(m_view->currentItem(), item("2"));
}

TEST_F(TreeFixture, ResetRemovesAnswersAndLeavesEmptyComments) {
  open("<c><folder><nr>1</nr>" +
       question(1, "multiselect", "<answervalue>a</answervalue><comment>c</comment><answervalue>b</answervalue>") +
       "</folder></c>");
  // Resetting the root reaches the question through its folder. Both answer values must go, not
  // just the first, and the comment element stays with empty text.
  m_view->rootItem()->reset();
  EXPECT_EQ(markup(item("1.1")), "<question type=\"multiselect\"><nr>1</nr><questionlabel>Q1</questionlabel>"
                                 "<comment><![CDATA[]]></comment></question>");
  EXPECT_EQ(item("1.1")->state(), AnswerState(AnswerState::Unanswered));
}

TEST_F(TreeFixture, ContextMenuOffersResetOnFoldersOnly) {
  open("<c><folder><nr>1</nr>" + question(1, "text", "<answervalue>a</answervalue><comment>c</comment>") +
       question(2, "text", "") + "</folder></c>");
  // The height matters for the last part of the test: the point at y = 390 has to lie below the
  // three rows.
  m_view->resize(300, 400);
  // A question inside a collapsed folder has no visible rectangle, and the menu position is taken
  // from that rectangle.
  m_view->expandAll();
  QTreeWidgetItem* folder = item("1");
  QTreeWidgetItem* emitted = nullptr;
  QObject::connect(m_view.get(), &QuestionView::selectedItemChanged, [&](QTreeWidgetItem* i) { emitted = i; });

  QStringList offered;
  // The menu blocks the caller while it is open, so the timer is set beforehand and fires inside
  // the menu's own event loop.
  QTimer::singleShot(0, [&] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    // A failing ASSERT leaves only this lambda; the test body itself goes on.
    ASSERT_NE(menu, nullptr);
    for (QAction* a : menu->actions()) offered << a->text();
    // The reset entry is the last one; making it active lets the Return key trigger it.
    menu->setActiveAction(menu->actions().last());
    QTest::keyClick(menu, Qt::Key_Return);
  });
  m_view->contextMenuRequested(m_view->visualItemRect(folder).center());
  EXPECT_EQ(offered, QStringList({"next unanswered question", "reset all questions"}));
  EXPECT_EQ(emitted, folder);
  EXPECT_EQ(item("1.1")->state(), AnswerState(AnswerState::Unanswered));
  // Checks the element as well as the state, so the reset must have reached the document.
  EXPECT_EQ(markup(item("1.1")).find("answervalue"), std::string::npos);

  offered.clear();
  QTimer::singleShot(0, [&] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    for (QAction* a : menu->actions()) offered << a->text();
    menu->setActiveAction(menu->actions().first());
    QTest::keyClick(menu, Qt::Key_Return);
  });
  // Both questions are open after the reset, so the search has to move past 1.1, where the menu
  // was opened, to reach 1.2.
  m_view->contextMenuRequested(m_view->visualItemRect(item("1.1")).center());
  EXPECT_EQ(offered, QStringList({"next unanswered question"}));
  EXPECT_EQ(m_view->currentItem(), item("1.2"));

  // Empty space below the items: no menu at all.
  bool shown = false;
  QTimer::singleShot(0, [&] {
    if (auto* menu = QApplication::activePopupWidget()) {
      shown = true;
      // Closing an unexpected menu lets the test fail on the flag instead of hanging in the menu.
      menu->close();
    }
  });
  m_view->contextMenuRequested(QPoint(10, 390));
  // With no menu there is no nested event loop, so the timer must be given its turn here;
  // otherwise the flag would stay false without anything having been checked.
  QCoreApplication::processEvents();
  EXPECT_FALSE(shown);
}

// Option i gets the key "k" followed by i, so options(4) offers k0 to k3 and a button's index
// matches its key.
std::string options(int count) {
  std::string text;
  for (int i = 0; i < count; ++i)
    text += "<questionanswer value=\"k" + std::to_string(i) + "\">Option " + std::to_string(i) + "</questionanswer>";
  return text;
}

TEST_F(TreeFixture, ElevenOptionsStandInColumnsOfFive) {
  open("<c>" + question(1, "multiselect", options(11) + "<questionanswer value=\"\">no key</questionanswer>") +
       "</c>");
  MultiChoiceDlg panel(item("1"), nullptr, nullptr);
  // Twelve options go in and eleven buttons come out: the one without a key is skipped.
  ASSERT_EQ(panel.optionButtons().size(), 11u);
  auto* grid = qobject_cast<QGridLayout*>(panel.findChild<QGroupBox*>("answerBox")->layout());
  ASSERT_NE(grid, nullptr);
  int perColumn[3] = {0, 0, 0};
  for (QAbstractButton* button : panel.optionButtons()) {
    int row = 0, column = 0, rowSpan = 0, columnSpan = 0;
    grid->getItemPosition(grid->indexOf(button), &row, &column, &rowSpan, &columnSpan);
    // Stops the test before a column beyond the third could index past the end of perColumn.
    ASSERT_LT(column, 3);
    ++perColumn[column];
  }
  // Eleven buttons fill two columns of five and leave one for the third.
  EXPECT_EQ(perColumn[0], 5);
  EXPECT_EQ(perColumn[1], 5);
  EXPECT_EQ(perColumn[2], 1);
}

TEST_F(TreeFixture, StoreWritesAnswersInOptionOrderThenTheComment) {
  open("<c>" +
       question(1, "multiselect",
                "<comment>old</comment><answervalue>k9</answervalue>" + options(4) + "<answervalue>k2</answervalue>"
                "<weight>25</weight>") +
       "</c>");
  QAItem* q = item("1");
  {
    MultiChoiceDlg panel(q, nullptr, nullptr);
    // k9 stands before every option and names none: it checks nothing, but the question counts as answered.
    EXPECT_EQ(panel.answerState(), AnswerState(AnswerState::Answered));
    EXPECT_TRUE(panel.optionButtons()[2]->isChecked());
    EXPECT_FALSE(panel.optionButtons()[0]->isChecked());
    EXPECT_EQ(panel.findChild<QLabel*>("weightLabel")->text(), "weighting: 25 %");
    // Clicked in the order 3, 0 with 2 already checked, yet stored as k0, k2, k3: the option order
    // decides, not the click order.
    panel.optionButtons()[3]->click();
    panel.optionButtons()[0]->click();
    ASSERT_NE(panel.commentWidget(), nullptr);
    EXPECT_EQ(panel.commentWidget()->comment(), "old");
    panel.commentWidget()->setComment("neu & <b>");
    panel.storeAnswer();
  }
  // The old values, k9 included, and the old comment are gone, and the new elements stand after
  // the weight. Special characters are escaped even inside the CDATA section, so "&" is stored as
  // "&amp;".
  EXPECT_EQ(markup(q), "<question type=\"multiselect\"><nr>1</nr><questionlabel>Q1</questionlabel>" + options(4) +
                           "<weight>25</weight><answervalue><![CDATA[k0]]></answervalue>"
                           "<answervalue><![CDATA[k2]]></answervalue><answervalue><![CDATA[k3]]></answervalue>"
                           "<comment><![CDATA[neu &amp; &lt;b&gt;]]></comment></question>");

  // The single-choice panel is opened on the same element, which now holds three answers, to see
  // how it copes with more than one.
  SingleChoiceDlg single(q, nullptr, nullptr);
  // A radio group: the last stored key that matches wins.
  EXPECT_TRUE(single.optionButtons()[3]->isChecked());
  // No storeAnswer() follows: this reset changes the element at once.
  click(single.findChild<gui_util::Link*>("resetLink"));
  EXPECT_EQ(q->state(), AnswerState(AnswerState::Unanswered));
  for (QAbstractButton* b : single.optionButtons()) EXPECT_FALSE(b->isChecked());
  EXPECT_EQ(markup(q), "<question type=\"multiselect\"><nr>1</nr><questionlabel>Q1</questionlabel>" + options(4) +
                           "<weight>25</weight><comment><![CDATA[]]></comment></question>");
  EXPECT_EQ(single.commentWidget()->comment(), "");
}

TEST_F(TreeFixture, KnockOutAlertCancelLeavesItUnansweredOkWritesFalse) {
  open("<c>" + question(1, "boolean", "<ko>true</ko><comment/>") + question(2, "boolean", "<ko>True</ko>") + "</c>");
  QAItem* q = item("1");
  BooleanChoiceDlg panel(q, nullptr, nullptr);
  auto* yes = panel.findChild<QRadioButton*>("yesButton");
  auto* no = panel.findChild<QRadioButton*>("noButton");
  EXPECT_EQ(yes->text(), "satisfied");
  EXPECT_EQ(no->text(), "not satisfied");
  ASSERT_NE(panel.findChild<QLabel*>("knockOutMark"), nullptr);

  yes->click();
  EXPECT_EQ(q->state(), AnswerState(AnswerState::AnsweredYes));
  DialogScript::Activate(DialogScript({DialogStep{"Alert", {}, "IDCANCEL"}}));
  // click() returns only after the alert has been answered, so the results can be checked straight
  // away.
  no->click();
  EXPECT_EQ(DialogScript::StepsLeft(), 0u);
  // Cancel does not bring the earlier yes back; neither button stays checked and no answer remains
  // in the element.
  EXPECT_FALSE(yes->isChecked());
  EXPECT_FALSE(no->isChecked());
  EXPECT_EQ(q->state(), AnswerState(AnswerState::Unanswered));
  EXPECT_EQ(markup(q).find("answervalue"), std::string::npos);

  DialogScript::Activate(DialogScript({DialogStep{"Alert", {}, "IDOK"}}));
  // The key action goes through the same alert as a click on the button.
  panel.findChild<QAction*>("keyNoAction")->trigger();
  EXPECT_EQ(DialogScript::StepsLeft(), 0u);
  EXPECT_TRUE(no->isChecked());
  EXPECT_EQ(q->state(), AnswerState(AnswerState::AnsweredNo));
  // The answer is in the element without a call to storeAnswer().
  EXPECT_NE(markup(q).find("<answervalue><![CDATA[false]]></answervalue>"), std::string::npos);
  EXPECT_TRUE(DialogScript::Failures().empty());

  // "True" is no knock-out mark: plain yes and no, J and N without a box.
  QAItem* plain = item("2");
  BooleanChoiceDlg other(plain, nullptr, nullptr);
  EXPECT_EQ(other.findChild<QRadioButton*>("yesButton")->text(), "&Yes");
  EXPECT_EQ(other.findChild<QAction*>("keyYesAction")->shortcut(), QKeySequence(Qt::Key_J));
  EXPECT_EQ(other.findChild<QAction*>("keyNoAction")->shortcut(), QKeySequence(Qt::Key_N));
  other.findChild<QAction*>("keyYesAction")->trigger();
  EXPECT_EQ(plain->state(), AnswerState(AnswerState::AnsweredYes));
  EXPECT_NE(markup(plain).find("<answervalue><![CDATA[true]]></answervalue>"), std::string::npos);
  other.findChild<QAction*>("keyNoAction")->trigger();
  EXPECT_EQ(plain->state(), AnswerState(AnswerState::AnsweredNo));
  // The search is case-sensitive and the mark is spelled "True", so a hit could only be the
  // earlier yes; the no must have replaced it.
  EXPECT_EQ(markup(plain).find("true"), std::string::npos);
}

TEST_F(TreeFixture, TextAnswerComesBackAsTyped) {
  open("<c>" + question(1, "text", "<comment>keep</comment><weight>10</weight>") + "</c>");
  QAItem* q = item("1");
  {
    TextChoiceDlg panel(q, nullptr, nullptr);
    // The element has a comment, but the text panel offers no widget for it; the store below must
    // leave that comment untouched.
    EXPECT_EQ(panel.commentWidget(), nullptr);
    QTest::keyClicks(panel.editor(), "<b>x</b>");
    // Typing alone changes the item's state; the element is written by the store that follows.
    EXPECT_EQ(q->state(), AnswerState(AnswerState::Answered));
    panel.storeAnswer();
  }
  EXPECT_NE(markup(q).find("<comment>keep</comment><weight>10</weight><answervalue><![CDATA[&lt;b&gt;x&lt;/b&gt;]]>"),
            std::string::npos);
  TextChoiceDlg again(q, nullptr, nullptr);
  // Loading undoes the escaping, and the editor shows the tags as characters rather than as
  // formatting.
  EXPECT_EQ(again.editor()->toPlainText(), "<b>x</b>");
  // Reset asks; "No" keeps the text, "Yes" empties it; the element keeps its answer until a store.
  DialogScript::Activate(DialogScript({DialogStep{"delete text?", {}, "IDNO"}, DialogStep{"delete text?", {}, "IDYES"}}));
  // The steps are used in order: the first click is answered with No, the second with Yes.
  click(again.findChild<gui_util::Link*>("resetLink"));
  EXPECT_EQ(again.editor()->toPlainText(), "<b>x</b>");
  click(again.findChild<gui_util::Link*>("resetLink"));
  EXPECT_EQ(again.editor()->toPlainText(), "");
  EXPECT_EQ(q->state(), AnswerState(AnswerState::Unanswered));
  EXPECT_NE(markup(q).find("answervalue"), std::string::npos);
  // Storing an empty text removes the old answer and writes no empty element in its place.
  again.storeAnswer();
  EXPECT_EQ(markup(q).find("answervalue"), std::string::npos);
}

}  // namespace
