// The text search and the extended search offscreen with the controller and its tree: the
// order of hits in both directions, the box after the last hit and the start from the
// beginning after it, letter case, the marked range, the kinds, and a previous hit forgotten
// when the document is read again.
#include <algorithm>
#include <cstring>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include "platform/gaeb/daxml/gxml_document.h"
#include "platform/gaeb/model/element.h"
#include "tender/bidding/tree/search.h"
#include "tender/bidding/tree/tests/tree_fixture.h"

namespace tendrix::test {
namespace {

using platform::ui::DialogScript;

// Three items in document order whose outline texts share "Pos", so one search text hits each of
// them and the order of the ids shows the direction of the walk.
const std::string kSearchItems = treeBill(
    "<Itemlist>"
    "<Item ID=\"A\" RNoPart=\"0010\"><Qty>1</Qty>" + described("Pos Alpha") + "</Item>"
    "<Item ID=\"B\" RNoPart=\"0020\"><Qty>1</Qty>" + described("Pos Beta") + "</Item>"
    "<Item ID=\"C\" RNoPart=\"0030\"><Qty>1</Qty>" + described("Pos Gamma") + "</Item>"
    "</Itemlist>");

// Sections, an hourly item with a sub-description, surcharge items (one omitted, one marked
// hourly too) and an item whose description and sub-description carry bidder complements.
const std::string kSearchKinds = treeBill(
    "<BoQCtgy ID=\"S1\" RNoPart=\"01\"><LblTx><p><span>Teil</span></p></LblTx><BoQBody><Itemlist>"
    "<Item ID=\"H1\" RNoPart=\"0010\"><HourIt>Yes</HourIt><Qty>1</Qty>" + described("Stunde") +
    "<SubDescr ID=\"D1\"><SubDNo>1</SubDNo><HourIt>Yes</HourIt><Qty>1</Qty>" + described("Teil") + "</SubDescr></Item>"
    "<MarkupItem ID=\"M1\" RNoPart=\"0020\"><NotAppl>Yes</NotAppl><HourIt>Yes</HourIt>" + described("Zuschlag eins") + "</MarkupItem>"
    "<MarkupItem ID=\"M2\" RNoPart=\"0030\">" + described("Zuschlag zwei") + "</MarkupItem>"
    "<Item ID=\"X1\" RNoPart=\"0040\"><Qty>1</Qty>" + described("Wahl", bidderComplement()) +
    "<SubDescr ID=\"X2\"><SubDNo>1</SubDNo><Qty>1</Qty>" + described("Unter", bidderComplement()) + "</SubDescr></Item>"
    "</Itemlist></BoQBody></BoQCtgy>");

// Drives the dialogs through their widgets, found by object name, as a user would. Each click that
// finds nothing opens a box, so a test that expects one activates a DialogScript with a step for
// it beforehand.
class SearchFixture : public TreeFixture {
 protected:
  template <class Dialog>
  Dialog& open() {
    // The main window is the parent and deletes the dialog when TearDown resets it, so the
    // reference is good for the whole test and must not be deleted.
    auto* dialog = new Dialog(*controller, tree(), window.get());
    dialog->show();
    return *dialog;
  }
  static void option(QDialog& dialog, const char* name, bool on) { dialog.findChild<QRadioButton*>(name)->setChecked(on); }
  static void press(QDialog& dialog, const char* name) { dialog.findChild<QPushButton*>(name)->click(); }
  // The ids of the hits of `count` clicks on "Weitersuchen" ("-" for the box).
  std::string hits(TX_SearchBase& dialog, int count) {
    // The ids are joined by single spaces, so three clicks can give "M1 M2 -". The dialog keeps
    // its previous hit between calls, and a second call goes on where the first one stopped.
    std::string out;
    for (int i = 0; i < count; ++i) {
      press(dialog, "buttonWeitersuche");
      const GaebElement* hit = dialog.lastHit();
      out += (i ? " " : "") + (hit ? hit->AttributeText("ID") : std::string("-"));
      if (hit) {
        EXPECT_EQ(tree().currentRow(), tree().rowFor(hit)) << "the hit is the current row";
      }
    }
    return out;
  }
  // Selecting in the tree also sets the controller's current node, which the marked range starts
  // from.
  void select(const char* id) { tree().selectObject(controller->fileState().document.FindById(id)); }
};

TEST_F(SearchFixture, TextSearchBackwardsWrapsAfterOneBox) {
  start(false);
  load(kSearchItems);
  TX_Suche& search = open<TX_Suche>();
  search.findChild<QLineEdit*>("suchText")->setText(QStringLiteral("Pos"));
  option(search, "radioRueckwaerts", true);
  DialogScript::Activate(DialogScript({{"textNotFound", {}, "IDOK"}}));
  // The fourth click finds nothing after A, shows the box and clears the previous hit, so the
  // fifth begins at C again. The script has one step, and none left over proves that the box came
  // exactly once.
  EXPECT_EQ(hits(search, 5), "C B A - C");
  EXPECT_TRUE(DialogScript::Failures().empty());
  EXPECT_EQ(DialogScript::StepsLeft(), 0u);

  option(search, "radioRueckwaerts", false);
  // The previous hit is C, the last item. Continuing forwards from it would find nothing, so the
  // hit A shows that the button forgot it first.
  press(search, "buttonSuche");
  ASSERT_NE(search.lastHit(), nullptr);
  EXPECT_EQ(search.lastHit()->AttributeText("ID"), "A") << "Suche starts from the beginning again";
}

TEST_F(SearchFixture, LetterCaseCountsOnlyWithTheOption) {
  struct Case {
    const char* text;
    bool caseSensitive;
    const char* expected;
  } cases[] = {
      {"pos beta", false, "B"},
      {"pos beta", true, "-"},
      {"Pos Beta", true, "B"},
      {"Delta", false, "-"},
  };
  start(false);
  load(kSearchItems);
  TX_Suche& search = open<TX_Suche>();
  // Two of the four cases expect "-", hence two steps.
  DialogScript::Activate(DialogScript(std::vector<platform::ui::DialogStep>(2, {"textNotFound", {}, "IDOK"})));
  for (const Case& c : cases) {
    search.findChild<QLineEdit*>("suchText")->setText(QString::fromUtf8(c.text));
    option(search, "radioGrossKlein", c.caseSensitive);
    // This button starts each case from the beginning, whatever the case before it found.
    press(search, "buttonSuche");
    EXPECT_EQ(search.lastHit() ? search.lastHit()->AttributeText("ID") : "-", c.expected) << c.text;
  }
  EXPECT_TRUE(DialogScript::Failures().empty());
  EXPECT_EQ(DialogScript::StepsLeft(), 0u);
}

TEST_F(SearchFixture, MarkedRangeOfAnItem) {
  start(false);
  load(kSearchKinds);
  select("X1");
  ASSERT_EQ(controller->currentNode(), controller->fileState().document.FindById("X1"));

  // The text search finds the item through its own description.
  TX_Suche& text = open<TX_Suche>();
  text.findChild<QLineEdit*>("suchText")->setText(QStringLiteral("Wahl"));
  option(text, "radioMarkiert", true);
  // The hit is the start element itself, since its Description is a direct child of it.
  EXPECT_EQ(hits(text, 1), "X1");

  // The extended search only looks below the item: its sub-description.
  select("X1");
  TX_ErwSuche& extended = open<TX_ErwSuche>();
  // The list index is the kind less 1: 6 becomes 5, the last entry.
  extended.findChild<QComboBox*>("suchArt")->setCurrentIndex(kSearchBidderTexts - 1);
  option(extended, "radioMarkiert", true);
  DialogScript::Activate(DialogScript({{"propertyNotFound", {}, "IDOK"}}));
  // X1 has bidder texts too but is the start and so no candidate. Revealing X2 moves the selection
  // there, so the second click searches below X2, finds nothing and shows the one scripted box.
  EXPECT_EQ(hits(extended, 2), "X2 -");
  EXPECT_TRUE(DialogScript::Failures().empty());
}

TEST_F(SearchFixture, KindsFindTheirElementsOnly) {
  struct Case {
    int kind;
    bool backwards;
    const char* expected;
  } cases[] = {
      {kSearchHourly, false, "H1 -"},          // neither the sub-description nor the surcharge item
      {kSearchSurcharge, false, "M1 M2 -"},    // the omitted one too
      {kSearchSurcharge, true, "M2 M1 -"},
      {kSearchBidderTexts, false, "X1 X2 -"},  // the parent first, then its descendants
      {kSearchBidderTexts, true, "X1 X2 -"},
  };
  start(false);
  load(kSearchKinds);
  TX_ErwSuche& search = open<TX_ErwSuche>();
  // Each of the five expected strings ends in "-", so each case uses up one box.
  DialogScript::Activate(DialogScript(std::vector<platform::ui::DialogStep>(std::size(cases), {"propertyNotFound", {}, "IDOK"})));
  for (const Case& c : cases) {
    search.findChild<QComboBox*>("suchArt")->setCurrentIndex(c.kind - 1);
    option(search, "radioRueckwaerts", c.backwards);
    press(search, "buttonSuche");
    const GaebElement* first = search.lastHit();
    std::string found = first ? first->AttributeText("ID") : "-";
    // The first click has already given the first id, so the number of spaces is the number of
    // clicks still to make. "M1 M2 -" has two spaces, and two more clicks give "M2 -".
    if (first) found += " " + hits(search, std::count(c.expected, c.expected + std::strlen(c.expected), ' '));
    EXPECT_EQ(found, c.expected) << "kind " << c.kind << (c.backwards ? " backwards" : "");
  }
  EXPECT_TRUE(DialogScript::Failures().empty());
  EXPECT_EQ(DialogScript::StepsLeft(), 0u);
}

TEST_F(SearchFixture, ReadingAgainStartsFromTheBeginning) {
  start(false);
  load(kSearchItems);
  TX_Suche& search = open<TX_Suche>();
  search.findChild<QLineEdit*>("suchText")->setText(QStringLiteral("Pos"));
  EXPECT_EQ(hits(search, 2), "A B");
  load(kSearchItems);  // the old B is gone with its document
  // The new build count alone makes the hit read as null; the pointer to the old B is not
  // followed.
  EXPECT_EQ(search.lastHit(), nullptr);
  // A and not C: the search does not go on from the old position. No box appears in this test, so
  // it needs no script.
  EXPECT_EQ(hits(search, 1), "A");
}

TEST_F(SearchFixture, NothingToSearch) {
  start(false);
  TX_Suche& text = open<TX_Suche>();
  TX_ErwSuche& extended = open<TX_ErwSuche>();
  text.findChild<QLineEdit*>("suchText")->setText(QStringLiteral("Pos"));
  // The steps stand in the order of the boxes: text and extended search without a document, then
  // the text search in an empty marked range.
  DialogScript::Activate(DialogScript({{"textNotFound", {}, "IDOK"}, {"propertyNotFound", {}, "IDOK"}, {"textNotFound", {}, "IDOK"}}));
  press(text, "buttonSuche");
  press(extended, "buttonSuche");
  // A fixed node has no element: the marked range is empty.
  load(kSearchItems);
  // "Pos" does occur in the loaded bill, so a box after this selection shows that the search did
  // not fall back to the whole award.
  tree().setCurrentItem(tree().informationRow());
  option(text, "radioMarkiert", true);
  press(text, "buttonSuche");
  EXPECT_EQ(text.lastHit(), nullptr);
  EXPECT_TRUE(DialogScript::Failures().empty());
  EXPECT_EQ(DialogScript::StepsLeft(), 0u);
}

TEST_F(SearchFixture, DialogsAsDesigned) {
  start(false);
  TX_Suche& text = open<TX_Suche>();
  TX_ErwSuche& extended = open<TX_ErwSuche>();
  EXPECT_EQ(text.objectName(), "TX_Suche");
  EXPECT_EQ(text.size(), QSize(330, 215));
  EXPECT_EQ(extended.size(), QSize(330, 170));
  EXPECT_EQ(text.windowTitle(), "Textsuche");
  EXPECT_EQ(extended.windowTitle(), "Erweiterte Suche");
  EXPECT_EQ(text.findChild<QRadioButton*>("radioGrossKlein")->text().toStdString(), "Groß-/Kleinschreibung berücksichtigen");
  // A QRect includes both corners, so this button is 100 wide and 25 high.
  EXPECT_EQ(text.findChild<QPushButton*>("buttonWeitersuche")->geometry(), QRect(QPoint(115, 175), QPoint(214, 199)));
  auto* kinds = extended.findChild<QComboBox*>("suchArt");
  ASSERT_EQ(kinds->count(), 6);
  // Entries 0 and 5 are the kinds 1 and 6. Checking both ends together with the count guards the
  // link between list index and kind.
  EXPECT_EQ(kinds->itemText(0).toStdString(), "Unvollständigen Positionen");
  EXPECT_EQ(kinds->itemText(5).toStdString(), "Bietertextergänzungen");
  for (const char* name : {"radioMarkiert", "radioGrossKlein", "radioGanzesWort", "radioRueckwaerts"})
    EXPECT_FALSE(text.findChild<QRadioButton*>(name)->isChecked()) << name;
  // The options are independent of each other.
  option(text, "radioMarkiert", true);
  option(text, "radioRueckwaerts", true);
  // Both buttons sit in the same group box. Were they auto-exclusive, checking the second would
  // have unchecked this one.
  EXPECT_TRUE(text.findChild<QRadioButton*>("radioMarkiert")->isChecked());
  // Abbrechen hides the dialog and keeps it.
  press(text, "buttonCancel");
  // The dialog can still be read here because done only hides it.
  EXPECT_FALSE(text.isVisible());
  EXPECT_EQ(text.result(), 0);
}

TEST_F(SearchFixture, ControllerShowsOneDialogEachAtItsPosition) {
  start(false);
  controller->setSearchFactory(createSearchDialog);
  // Set before the first showSearch, which is expected to place the new dialog there.
  controller->fileOperations().settings().searchPos = QPoint(120, 80);
  controller->showSearch();
  QDialog* text = controller->searchDialog(false);
  ASSERT_NE(text, nullptr);
  EXPECT_NE(dynamic_cast<TX_Suche*>(text), nullptr);
  // The factory passes no name, so the dialog is built as TX_Suche; the name expected here is
  // given to it afterwards by the controller.
  EXPECT_EQ(text->objectName(), "Suche");
  EXPECT_EQ(text->parentWidget(), window.get());
  EXPECT_FALSE(text->isModal());
  EXPECT_EQ(text->pos(), QPoint(120, 80));
  controller->showSearch();
  EXPECT_EQ(controller->searchDialog(false), text) << "later calls show the same dialog";

  text->move(200, 150);
  press(*text, "buttonCancel");
  EXPECT_FALSE(text->isVisible());
  // Closing with the button is enough to store the moved position in the settings.
  EXPECT_EQ(controller->fileOperations().settings().searchPos, QPoint(200, 150));
  controller->showSearch();
  EXPECT_TRUE(text->isVisible());

  controller->showExtSearch();
  // The extended search is a second dialog with a slot of its own, chosen by the flag.
  QDialog* extended = controller->searchDialog(true);
  ASSERT_NE(extended, nullptr);
  EXPECT_EQ(extended->objectName(), "ErwSuche");
  EXPECT_NE(dynamic_cast<TX_ErwSuche*>(extended), nullptr);
}

}  // namespace
}  // namespace tendrix::test
