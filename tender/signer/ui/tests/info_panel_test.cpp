// The information panel: row heights by line feeds, when it rebuilds, comment edits that open a
// change transaction, and a bill's amounts that keep their currency at every width.
#include <QAbstractTextDocumentLayout>
#include <QFontMetrics>
#include <QRegularExpression>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>

#include <cstdlib>

#include "tender/signer/model/package/zip_file_ex.h"
#include "tender/signer/ui/doku_actions.h"
#include "tender/signer/ui/doku_list_view.h"
#include "tender/signer/ui/info_widget.h"
#include "tender/signer/ui/item_proxies.h"
#include "tender/signer/ui/tests/views_test_support.h"

namespace {

// A proxy with fixed rows whose comment may be edited or not.
class PanelProxy : public FileItemProxy {
 public:
  // Starts with an empty entry; a test that needs a description sets it through entry() before the
  // panel is refreshed.
  PanelProxy(bool editable, std::vector<std::pair<QString, QString>> rows)
      : FileItemProxy(tenmark::ContentEntry{}), m_editable(editable), m_rows(std::move(rows)) {}
  bool isEditable() const override { return m_editable; }
  // Passes the rows on unfiltered, even one with an empty label, so that dropping it is left to
  // the panel. The description comes from the entry, the same place where an edit in the panel
  // ends up.
  void fillInfo(ALock&, ItemInfo& info) override {
    ++fills;
    for (const auto& [label, value] : m_rows) info.addRow(label, value);
    info.help = "help text";
    info.description = entry().description;
  }
  // Tells a rebuild from a call that left the panel alone, which the widgets themselves would not
  // show when the content is the same.
  int fills = 0;

 private:
  bool m_editable;
  std::vector<std::pair<QString, QString>> m_rows;
};

class InfoPanel : public views_test::ViewsTest {};

TEST_F(InfoPanel, RowHeightsFollowTheLineFeeds) {
  // Without a line feed the height is 38; two feeds give 52 and twenty give 220. The rows further
  // down have to take over exactly these heights.
  EXPECT_EQ(MyLabel::valueHeightFor("one line"), 38);
  EXPECT_EQ(MyLabel::valueHeightFor(QString(20, '\n')), 220);
  EXPECT_EQ(MyLabel::valueHeightFor("a\nb\nc"), 52);
  auto proxy = std::make_shared<PanelProxy>(
      false, std::vector<std::pair<QString, QString>>{
                 {"Name", "plain"}, {"Long", QString(20, '\n')}, {"", "skipped"}});
  InfoWidget* panel = window->infoPanel();
  panel->refresh(operation, proxy);
  // Restricted to direct children, so that labels nested deeper are not counted as rows. Three
  // rows go in and two come out, as the one without a label is dropped.
  const auto rows = panel->rowBox()->findChildren<MyLabel*>(QString(), Qt::FindDirectChildrenOnly);
  ASSERT_EQ(rows.size(), 2);
  EXPECT_EQ(rows[0]->label()->text().toStdString(), "Name");
  EXPECT_EQ(rows[0]->value()->minimumHeight(), 38);
  EXPECT_EQ(rows[1]->value()->minimumHeight(), 220);
  // Minimum and maximum are equal, so the layout can neither squeeze nor stretch the row.
  EXPECT_EQ(rows[1]->value()->maximumHeight(), 220);
  EXPECT_EQ(panel->rowBox()->title().toStdString(), "File information");
  EXPECT_EQ(panel->bottomStrip()->value()->toPlainText().toStdString(), "help text");
  // Visibility relative to the panel, which holds even if the window itself is not on screen.
  EXPECT_FALSE(panel->commentEditor()->isVisibleTo(panel));
  // A null proxy is allowed and empties the panel: rows and help text have to go, or they would
  // seem to describe the next selection.
  panel->refresh(operation, nullptr);
  EXPECT_EQ(panel->rowBox()->count(), 0);
  EXPECT_TRUE(panel->bottomStrip()->value()->toPlainText().isEmpty());

  // The package root's note is markup: shown as its heading and text, not its tags.
  panel->refresh(operation, std::make_shared<PackageRootProxy>(tenmark::ContentEntry{}));
  const QString note = panel->bottomStrip()->value()->toPlainText();
  EXPECT_TRUE(note.startsWith("Note:")) << note.toStdString();
  EXPECT_TRUE(note.contains("With ten-mark you can clearly display")) << note.toStdString();
  EXPECT_FALSE(note.contains('<')) << note.toStdString();
}

TEST_F(InfoPanel, TheSameItemRebuildsOnlyWhenAskedOrChanged) {
  auto proxy =
      std::make_shared<PanelProxy>(false, std::vector<std::pair<QString, QString>>{{"Name", "x"}});
  ALock& op = operation;
  window->showItemInfo(op, proxy.get(), false);
  EXPECT_EQ(proxy->fills, 1);
  window->showItemInfo(op, proxy.get(), false);
  EXPECT_EQ(proxy->fills, 1) << "the same item again";
  // The way to get a rebuild without the refresh argument: the flag waits for the next
  // showItemInfo, which uses it up.
  window->setInfoPanelFlag();
  window->showItemInfo(op, proxy.get(), false);
  EXPECT_EQ(proxy->fills, 2);
  window->showItemInfo(op, proxy.get(), false);
  EXPECT_EQ(proxy->fills, 2) << "the flag is used once";
  window->showItemInfo(op, proxy.get(), true);
  EXPECT_EQ(proxy->fills, 3) << "a refresh always rebuilds";
}

TEST_F(InfoPanel, TypingIntoTheCommentOfAnEditableItemOpensATransaction) {
  ASSERT_TRUE(Open(views_test::StandardKeyTable(), views_test::StandardEntries()));
  tenmark::ZipFileEx& archive = tenmark::TenMarkFile::instance().archive();
  InfoWidget* panel = window->infoPanel();
  auto locked = std::make_shared<PanelProxy>(false, std::vector<std::pair<QString, QString>>{});
  panel->refresh(operation, locked);
  // Setting the text from code raises the editor's change signal just as typing does, so this
  // reaches the handler; the item's own isEditable() has to hold the change back.
  panel->commentEditor()->setPlainText("typed");
  EXPECT_TRUE(locked->entry().description.isEmpty())
      << "an item that is not editable changes nothing";
  EXPECT_EQ(archive.pendingChanges(), 0);

  auto editable = std::make_shared<PanelProxy>(true, std::vector<std::pair<QString, QString>>{});
  editable->entry().description = "before";
  panel->refresh(operation, editable);
  EXPECT_TRUE(panel->commentEditor()->isVisibleTo(panel));
  EXPECT_EQ(panel->commentEditor()->toPlainText().toStdString(), "before");
  // Loading "before" into the editor changes its text as well. If that counted as an edit, merely
  // selecting an item would open a transaction.
  EXPECT_EQ(archive.pendingChanges(), 0) << "the refresh's own text is no change";
  // After its text is set, the editor's cursor is at the start; without the move the result would
  // be "!before".
  panel->commentEditor()->moveCursor(QTextCursor::End);
  QTest::keyClicks(panel->commentEditor(), "!");
  EXPECT_EQ(editable->entry().description.toStdString(), "before!");
  EXPECT_EQ(archive.pendingChanges(), 1);
  QTest::keyClicks(panel->commentEditor(), "?");
  // Transactions are not merged: two keystrokes leave two pending changes, and a longer comment as
  // many as it has characters.
  EXPECT_EQ(archive.pendingChanges(), 2) << "each change opens one";
}

TEST_F(InfoPanel, FileEntriesDescribeThemselves) {
  struct InfoCase {
    bool folder, placeholder, editMode;
    int dattyp;
    const char* type;  // the Type row, or "" for none
    const char* helpStart;
  };
  // Type and help are independent of each other: dattyp 10 gives a type without help, 103 help
  // without a type, and a plain folder has neither. For files the edit mode alone decides between
  // the two texts.
  const InfoCase cases[] = {
      {true, true, false, 0, "Placeholder", "The bidder may place files in this folder."},
      {true, false, false, 10, "Lot", ""},
      {true, false, false, 103, "", "This folder contains the authorized recipients."},
      {true, false, false, 0, "", ""},
      {false, false, true, 0, "", "Double click to open and edit this file."},
      {false, false, false, 0, "", "Double click to open this file."},
  };
  for (const InfoCase& c : cases) {
    tenmark::ContentEntry entry;
    entry.name = "entry";
    entry.folder = c.folder;
    entry.placeholder = c.placeholder;
    entry.dattyp = c.dattyp;
    entry.description = "comment";
    FileItemProxy proxy(entry);
    proxy.setEditMode(c.editMode);
    ItemInfo info;
    proxy.fillInfo(operation, info);
    SCOPED_TRACE(c.helpStart);
    EXPECT_EQ(info.description.toStdString(), "comment");
    ASSERT_GE(info.rows.size(), 1u);
    EXPECT_EQ(info.rows[0].label.toStdString() + "=" + info.rows[0].value.toStdString(),
              "Name=entry");
    // The Type row is optional; a missing one is read as an empty string, which is how the table
    // writes it.
    EXPECT_EQ(info.rows.size() > 1 ? info.rows[1].value.toStdString() : "", c.type);
    EXPECT_EQ(info.help.toStdString().rfind(c.helpStart, 0), 0u) << info.help.toStdString();
    // An empty beginning matches whatever the help says, so the comparison above proves nothing
    // for these cases and the text has to be checked for emptiness.
    if (!*c.helpStart) {
      EXPECT_TRUE(info.help.isEmpty());
    }
  }
  tenmark::ContentEntry described;
  described.description = "same";
  FileItemProxy proxy(described);
  // Setting the same text reports no change and leaves lastChange at 0. This is what keeps a panel
  // refresh from counting as an edit.
  EXPECT_FALSE(proxy.setDescription("same"));
  EXPECT_EQ(proxy.lastChange(), 0);
  EXPECT_TRUE(proxy.setDescription("other"));
}

// A priced bill's status box, in German and in the program's own English: each amount stays
// with its currency and the VAT rate with its sign, whatever width the panel gives the box.
TEST_F(InfoPanel, AnAmountStaysWithItsCurrencyAtEveryWidth) {
  const std::string table = views_test::KeyTable(
      "<structure><file><name>heftung1</name><file><name>a.pdf</name></file></"
      "file><file><name>heftung2</name>"
      "<file><name>LV.d84</name><dattyp>14</dattyp><name_83>LV.d83</"
      "name_83><name_infoxml>LV.d84.xml</name_infoxml>"
      "</file></file></structure>");
  // No discount, so both net amounts are 60.88; plus 19 % that is 72.4472, rounded to 72.45. Equal
  // amounts still get a line each in the status text.
  const std::string result =
      "<?xml version='1.0'?><Result><D84 ItemsReady='2' ItemsOpen='0' ItemsOpenNoTB='0' "
      "Total='60.88' "
      "TotAfterDisc='60.88' TotalCur='EUR' VAT='19' TotalGross='72.45'/></Result>";
  ASSERT_TRUE(Open(table, {{"heftung1/a.pdf", "a"},
                           {"heftung2/LV.d83", "request"},
                           {"heftung2/LV.d84", "bid"},
                           {"heftung2/LV.d84.xml", result}}));
  DokuListViewItem* row = Find(ContractView(), "LV.d84");
  auto bill = row ? std::dynamic_pointer_cast<tenmark::GaebLvItemProxy>(row->proxy()) : nullptr;
  ASSERT_TRUE(bill);
  // The results come from the XML stored in the package, so no application has to run. They have
  // to be loaded before the panel asks for the status.
  bill->loadResults(operation);
  MainWindow::DokuActions& actions = *window->actions();
  actions.setLanguageFolder(QString(QEM_STAGE_LANGUAGE));
  const QString nbsp(QChar::Nbsp);
  struct Case {
    const char* language;  // "" the program's own texts, in the C locale
    QString status;
  };
  const Case kCases[] = {
      {"de", "Endbetrag ohne MwSt. (ohne Nachlass): 60,88" + nbsp +
                 "EUR\nEndbetrag ohne MwSt. (mit Nachlass): 60,88" + nbsp + "EUR\nMwSt.: 19,0" +
                 nbsp + "%\nEndbetrag inkl. MwSt. (mit Nachlass): 72,45" + nbsp + "EUR"},
      {"", "Final amount excl. VAT (without discount): 60.88" + nbsp +
               "EUR\nFinal amount excl. VAT (with discount): 60.88" + nbsp + "EUR\nVAT: 19.0" +
               nbsp + "%\nFinal amount incl. VAT (with discount): 72.45" + nbsp + "EUR"},
  };
  // A number in either notation, 60,88 or 60.88, then the non-breaking space and the unit. An
  // ordinary blank in its place would not match and would make the count at the end fall short.
  const QRegularExpression united("[0-9][0-9.,]*" + nbsp + "(EUR|%)");
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.language);
    actions.setLanguage(QString::fromLatin1(c.language));
    // A forced refresh: the item is the same in both rounds, and without it the panel would keep
    // the texts of the language before.
    window->showItemInfo(operation, bill.get(), true);
    const auto rows = window->infoPanel()->rowBox()->findChildren<MyLabel*>(
        QString(), Qt::FindDirectChildrenOnly);
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows[0]->label()->text().toStdString(), "Status");
    // Fetched anew in each round, because the refresh may have replaced the row and its document.
    QTextDocument* box = rows[0]->value()->document();
    // The raw text: toPlainText makes the U+00A0 a blank.
    ASSERT_EQ(box->toRawText().replace(QChar::ParagraphSeparator, '\n').toStdString(),
              c.status.toStdString());
    // From the narrowest box an amount fits into (narrower, it has to break somewhere) to one
    // that holds most lines whole.
    const int narrowest =
        QFontMetrics(box->defaultFont()).horizontalAdvance("72,45" + nbsp + "EUR") +
        static_cast<int>(2 * box->documentMargin()) + 2;
    // Both are counted so that the comparison cannot pass by finding nothing: a pattern without
    // matches would otherwise raise no failure at all.
    int checked = 0, widths = 0, narrowLines = 0;
    for (int width = narrowest; width <= 420; width += 3, ++widths) {
      box->setTextWidth(width);
      static_cast<void>(box->documentLayout()->documentSize());  // laid out now
      int lines = 0;
      // Each line of the status is a block of its own with its own layout, and the positions of a
      // match count from the start of that block, as lineForTextPosition expects.
      for (QTextBlock block = box->begin(); block.isValid(); block = block.next()) {
        QTextLayout* layout = block.layout();
        lines += layout->lineCount();
        for (auto match = united.globalMatch(block.text()); match.hasNext();) {
          const QRegularExpressionMatch amount = match.next();
          const int first =
              layout->lineForTextPosition(static_cast<int>(amount.capturedStart())).lineNumber();
          // capturedEnd() is one past the match, so the last character, the R of EUR or the
          // percent sign, is one before it.
          const int last =
              layout->lineForTextPosition(static_cast<int>(amount.capturedEnd()) - 1).lineNumber();
          EXPECT_EQ(first, last) << "\"" << amount.captured().toStdString() << "\" broken at width "
                                 << width;
          ++checked;
        }
      }
      if (width == narrowest) narrowLines = lines;
    }
    // Three amounts in EUR and one VAT rate are found in each pass.
    EXPECT_EQ(checked, 4 * widths) << "four amounts at each width";
    // The four lines of the status have to take more than 12 on screen, more than three each on
    // average. Otherwise nothing would have been wrapped, and an unbroken amount would prove
    // little.
    EXPECT_GT(narrowLines, 12) << "the narrowest box wraps every line";
  }
  // The language outlasts this test's checks, so it is set back before other texts are compared
  // with their English wording.
  actions.setLanguage(QString());
}

}  // namespace
