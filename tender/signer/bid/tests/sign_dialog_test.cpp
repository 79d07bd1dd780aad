// Signing the selected documents offscreen, up to the card: the collected documents, the
// refusals and their boxes, and the confirmation dialog.
#include "tender/signer/bid/sign_dialog.h"

#include <QPushButton>
#include <QTextEdit>

#include "tender/signer/bid/tests/bid_test_support.h"

namespace {

using bid_test::FileElement;

// Award documents with a recipient list and a signature holding a failed document; the bid with
// two PDFs.
std::string SigningTable() {
  return views_test::KeyTable(
      "<structure><file><name>heftung1</name>" + FileElement("a.pdf", 0) + FileElement("recipient.dat", 102) +
      FileElement("sig.1", 101) +
      FileElement("b.pdf", 0) + "</file><file><name>heftung2</name>" + FileElement("Angebot.pdf", 0) +
      "<file><name>Anlagen</name><folder>true</folder>" + FileElement("Preise.pdf", 0) +
      "</file></file></structure>"
      "");
}

// The paths match the table above one for one. An entry without content would raise a warning box
// at opening, which the set-up counts as a failure.
std::vector<std::pair<std::string, std::string>> SigningEntries() {
  return {{"heftung1/a.pdf", "a"},
          {"heftung1/recipient.dat", "r"},
          {"heftung1/sig.1", "s"},
          {"heftung1/b.pdf", "b"},
          {"heftung2/Angebot.pdf", "%PDF-1.4 bid"},
          {"heftung2/Anlagen/Preise.pdf", "%PDF-1.4 prices"}};
}

class SignDialogTest : public views_test::ViewsTest {
 protected:
  // The answerer is there while the package opens, so a box cannot block the test, and any box it
  // caught is reported with its text. It ends with this function, so a test that expects a box
  // makes its own.
  void SetUp() override {
    ViewsTest::SetUp();
    views_test::BoxAnswerer answer;
    ASSERT_TRUE(Open(SigningTable(), SigningEntries()));
    for (const auto& box : answer.boxes()) ADD_FAILURE() << box.caption << ": " << box.text;
  }
  QTreeWidget* AwardView() const { return window->rootItems().item(0)->treeWidget(); }
  static std::vector<std::string> Names(const std::vector<DokuListViewItem*>& items) {
    std::vector<std::string> names;
    for (DokuListViewItem* item : items) names.push_back(item->path().toStdString());
    return names;
  }
};

TEST_F(SignDialogTest, CollectsDocumentsAndCountsFailures) {
  // A document below a signature entry (as a receipt's parts are) is never taken or counted.
  tenmark::ContentEntry inner;
  inner.name = "inner.pdf";
  inner.visitState = 1;
  // The item hangs in the tree but is owned here, so it is deleted when the test body ends, while
  // the window still exists.
  std::unique_ptr<DokuListViewItem> below(ItemProxyFactory(false).appendItem(Find(AwardView(), "sig.1"), inner));
  Find(AwardView(), "b.pdf")->entry()->visitState = 1;
  struct Case {
    int root;
    // Narrows the collected items but not the failure count: with it set, only recipient.dat is
    // taken, yet b.pdf still counts as the one failed document.
    bool code102Only;
    std::vector<std::string> paths;
    int failed;
  };
  const Case cases[] = {
      {0, false, {"heftung1/a.pdf", "heftung1/recipient.dat", "heftung1/b.pdf"}, 1},
      {0, true, {"heftung1/recipient.dat"}, 1},
      {1, false, {"heftung2/Angebot.pdf", "heftung2/Anlagen/Preise.pdf"}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.root);
    const auto selection = tenmark::collectSignableItems(window->rootItems().item(c.root), c.code102Only);
    EXPECT_EQ(Names(selection.items), c.paths);
    EXPECT_EQ(selection.failed, c.failed);
  }
}

TEST_F(SignDialogTest, RefusalsLeaveThePackageUnchanged) {
  // Root 3 is not one whose documents can be signed, so the call returns false before any answerer
  // for boxes exists.
  EXPECT_FALSE(SignDialog::sign(&operation, window.get(), window->rootItems(), 3, false));
  Find(ContractView(), "Preise.pdf")->entry()->visitState = 1;
  views_test::BoxAnswerer answer("IDNO");
  // One document at state 1 is enough to bring up the question. Answering no ends the signing
  // there, and the checks below show that nothing is pending and nothing was added under root 3.
  EXPECT_FALSE(SignDialog::sign(&operation, window.get(), window->rootItems(), SignDialog::kBid, false));
  ASSERT_EQ(answer.boxes().size(), 1u);
  EXPECT_EQ(answer.boxes()[0].caption, "Sign");
  EXPECT_EQ(answer.boxes()[0].text, "Some documents are incomplete. Do you still want to sign them?");
  EXPECT_FALSE(tenmark::TenMarkFile::instance().hasPendingChanges());
  EXPECT_EQ(window->rootItems().item(3)->childCount(), 0);
}

TEST_F(SignDialogTest, DialogShowsSummaryAndDocuments) {
  const auto selection = tenmark::collectSignableItems(window->rootItems().item(1), false);
  // The summary comes in as Latin-1 bytes, in which \xe4 is ä; the dialog gives it back as Unicode
  // text.
  SignDialog dialog(&operation, window.get(), QByteArray("Procedure No.: 1\nTotal \xe4 EUR"), selection.items);
  EXPECT_EQ(dialog.windowTitle().toStdString(), package);
  EXPECT_EQ(dialog.text(), QString::fromUtf8("Procedure No.: 1\nTotal ä EUR"));
  ASSERT_EQ(dialog.fileList()->count(), 2);
  EXPECT_EQ(dialog.fileList()->item(0)->text().toStdString(), "heftung2/Angebot.pdf");
  EXPECT_EQ(dialog.fileList()->item(1)->text().toStdString(), "heftung2/Anlagen/Preise.pdf");
  // Characters outside Latin-1 do not survive into the signed text.
  dialog.findChild<QTextEdit*>()->setPlainText(QString::fromUtf8("Summe 5 € — ä"));
  // The euro sign and the dash each become one question mark, while ä is part of Latin-1 and
  // stays.
  EXPECT_EQ(dialog.text(), QString::fromUtf8("Summe 5 ? ? ä"));
  // The click is queued before exec(), because exec() does not return until the dialog closes; the
  // timer fires inside the dialog's own event loop.
  QTimer::singleShot(0, dialog.continueButton(), &QPushButton::click);
  EXPECT_EQ(dialog.exec(), QDialog::Accepted);
  dialog.listItemSelected(7);  // outside the list: nothing
}

}  // namespace
