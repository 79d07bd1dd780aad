// The print dialog on an open package: what the main window's print command lists, the two
// groups' states, and a list printed through the dialog into the private cupsd.
#include <QCheckBox>
#include <QGroupBox>
#include <QPushButton>
#include <QTabWidget>

#include <functional>

#include "tender/signer/ui/print_dialog.h"

namespace {

using views_test::KeyTable;

// Stands in for the user's pick: it writes "B" and reports success without looking at the parent
// widget, so the tests need no printer dialog of the system.
bool ChooseB(QWidget*, QString& printer) {
  printer = QStringLiteral("B");
  return true;
}

// Runs act on the modal dialog that open shows.
void WithModal(const std::function<void()>& open, const std::function<void(tenmark::PrintDialog&)>& act) {
  // open() is expected to block in the dialog's own event loop, so the work on the dialog has to
  // come from a timer that ticks inside that loop. The timer is started before open() for the same
  // reason.
  QTimer poll;
  bool done = false;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* dialog = qobject_cast<tenmark::PrintDialog*>(QApplication::activeModalWidget());
    if (!dialog || done) return;
    // Set before act runs: act may process events itself, and a further tick would otherwise run
    // it a second time on the same dialog.
    done = true;
    act(*dialog);
    // A dialog still open would keep open() from returning. When act has already closed it, as
    // pressing the print button does, there is nothing left to reject.
    if (dialog->isVisible()) dialog->reject();
  });
  poll.start(10);
  open();
  // If open() returned without a modal dialog, none of the checks inside act would have run; this
  // line turns that into a failure.
  EXPECT_TRUE(done) << "no print dialog";
}

// Reads column 0 of the top-level rows in their order on screen; rows nested below them are left
// out.
std::vector<std::string> Texts(QTreeWidget* list) {
  std::vector<std::string> texts;
  for (int i = 0; i < list->topLevelItemCount(); ++i) texts.push_back(list->topLevelItem(i)->text(0).toStdString());
  return texts;
}

class PrintDialogTest : public PrintJobs {
 protected:
  void SetUp() override {
    PrintJobs::SetUp();
    // A skip in the base class only leaves the base SetUp, so it has to be asked for here. Without
    // this line a window would be built although there is no print server.
    if (IsSkipped()) return;
    window = std::make_unique<MainWindow>();
    window->resize(1000, 700);
    window->show();
    // The chooser is set through a static call and outlives the window, which is why TearDown puts
    // nullptr back before another suite runs.
    tenmark::PrintListView::setPrinterChooser(&ChooseB);
  }
  void TearDown() override {
    tenmark::PrintListView::setPrinterChooser(nullptr);
    // The window goes before the package it shows is closed, and the base class runs last because
    // it gives HOME back. This also runs after a skipped SetUp, when window is still null.
    window.reset();
    tenmark::TenMarkFile::instance().close(&operation);
    PrintJobs::TearDown();
  }
  // A fresh window with the package (the one before is closed unsaved).
  bool Open(const std::string& table, const std::vector<std::pair<std::string, std::string>>& entries) {
    window.reset();
    tenmark::TenMarkFile::instance().close(&operation);
    window = std::make_unique<MainWindow>();
    window->resize(1000, 700);
    window->show();
    // Written after the close above, since every package of a test has the same path: a second
    // Open replaces the file that the first one had open.
    views_test::MakePackage(package, table, entries);
    return window->openFile(operation, QString::fromStdString(package), false);
  }

  // Uses the files folder of the base class, which is constructed before this initialiser runs.
  std::string package = files.File("P.tenmark");
  ALock operation{"test"};
  std::unique_ptr<MainWindow> window;
};

TEST_F(PrintDialogTest, TheProtocolComesFirstThenAwardAndContractDocumentsAndTheTickedPdfsPrint) {
  const std::string table = KeyTable(
      "<structure><file><name>heftung1</name><file><name>award.pdf</name></file>"
      "<file><name>notes.txt</name></file></file>"
      "<file><name>heftung2</name><file><name>Anlagen</name><folder>true</folder>"
      "<file><name>bid.pdf</name></file><file><name>skipped.pdf</name></file></file></file></structure>");
  ASSERT_TRUE(Open(table, {{"heftung1/award.pdf", print_test::TextPdf("Award text")},
                           {"heftung1/notes.txt", "notes"},
                           {"heftung2/Anlagen/bid.pdf", print_test::TextPdf("Bid text")},
                           {"heftung2/Anlagen/skipped.pdf", print_test::TextPdf("Skipped")},
                           {"signaturpruefung.pdf", print_test::TextPdf("Protocol text")}}));
  // The server is shared by the tests of the suite and keeps their jobs, so new jobs are counted
  // from here and not from zero.
  const size_t before = cups->JobFiles().size();
  WithModal([&] { window->printList(); },
            [&](tenmark::PrintDialog& dialog) {
              EXPECT_EQ(Texts(dialog.pdfList()),
                        (std::vector<std::string>{"Validation protocol", "award.pdf", "bid.pdf", "skipped.pdf"}));
              EXPECT_EQ(Texts(dialog.otherList()), std::vector<std::string>{"notes.txt"});
              EXPECT_FALSE(dialog.otherGroup()->isHidden());
              // Row 3 is skipped.pdf, because the protocol takes row 0 ahead of the documents.
              // Four rows with one unticked leave the three jobs expected below.
              dialog.pdfList()->topLevelItem(3)->setCheckState(0, Qt::Unchecked);
              // Emits the button's signal directly, with no mouse event, and so runs the connected
              // print code at once.
              dialog.pdfPrintButton()->pressed();
              EXPECT_FALSE(dialog.isVisible()) << "printing closes the dialog";
            });
  // Jobs reach the server's folder some time after the dialog has closed; listing them without
  // waiting could find too few. The exact count is checked afterwards, as the wait alone would not
  // show a job too many.
  ASSERT_TRUE(cups->WaitForJobs(before + 3));
  const auto jobs = cups->JobFiles();
  ASSERT_EQ(jobs.size(), before + 3) << "the unticked entry stays out";
  const char* texts[] = {"Protocol text", "Award text", "Bid text"};
  // The protocol's job carries its file name, signaturpruefung.pdf, although the dialog lists it
  // as "Validation protocol".
  const char* titles[] = {"signaturpruefung.pdf", "award.pdf", "bid.pdf"};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(qem::testing::CupsServer::TitleOf(jobs[before + i]), titles[i]);
    EXPECT_NE(qem::testing::RunCommand({"pdftotext", jobs[before + i], "-"}).output.find(texts[i]), std::string::npos);
  }
  EXPECT_EQ(tenmark::defaultPrinter().toStdString(), "B") << "the chosen printer is the default";
  // The first default stays remembered beside the new one: A was in force before the choice and B
  // after it. askReselectDefaultPrinter works from this pair.
  EXPECT_EQ(tenmark::initialDefaultPrinter().toStdString(), "A");
  EXPECT_EQ(tenmark::changedDefaultPrinter().toStdString(), "B");
}

TEST_F(PrintDialogTest, AListWithoutEntriesIsDisabledOrHidden) {
  struct GroupCase {
    const char* entry;
    bool pdfRowEnabled;
    bool otherGroupShown;
  };
  // The packages hold no signaturpruefung.pdf, so no protocol row fills the PDF list. With
  // notes.txt alone the PDF row is disabled and the other group shown; with only.pdf it is the
  // reverse. The content "x" is enough because nothing is printed.
  const GroupCase cases[] = {{"notes.txt", false, true}, {"only.pdf", true, false}};
  for (const GroupCase& c : cases) {
    const std::string table =
        KeyTable(std::string("<structure><file><name>heftung1</name><file><name>") + c.entry +
                 "</name></file></file></structure>");
    ASSERT_TRUE(Open(table, {{std::string("heftung1/") + c.entry, "x"}})) << c.entry;
    WithModal([&] { window->printList(); },
              [&](tenmark::PrintDialog& dialog) {
                // The state is read from the button's parent, the widget that holds the whole row,
                // and not from the button alone.
                EXPECT_EQ(dialog.pdfPrintButton()->parentWidget()->isEnabled(), c.pdfRowEnabled) << c.entry;
                // isHidden() tells whether the group itself was hidden; isVisible() would also
                // depend on its parents being on screen.
                EXPECT_EQ(!dialog.otherGroup()->isHidden(), c.otherGroupShown) << c.entry;
              });
  }
}

}  // namespace

namespace {

TEST_F(PrintDialogTest, TheItemMenusPrintUsesTheChosenPrinterAsDefault) {
  const std::string table = KeyTable("<structure><file><name>heftung1</name><file><name>one.pdf</name></file></file></structure>");
  ASSERT_TRUE(Open(table, {{"heftung1/one.pdf", print_test::TextPdf("Menu print")}}));
  ASSERT_TRUE(window->currentTab());
  const auto found = window->currentTab()->view()->findItems("one.pdf", Qt::MatchExactly | Qt::MatchRecursive);
  // Guards found.first() below, which must not be called on an empty list, and makes sure that the
  // name is not matched twice.
  ASSERT_EQ(found.size(), 1);
  const size_t before = cups->JobFiles().size();
  // The choice comes from ChooseB, installed in SetUp, so this runs through without a dialog to
  // answer. The job must land in queue B although the server's default is A.
  DokuListViewItem::fromItem(found.first())->printWithPrinterChoice(operation);
  ASSERT_TRUE(cups->WaitForJobs(before + 1));
  EXPECT_EQ(qem::testing::CupsServer::QueueOf(cups->JobFiles().back()), "B");
  EXPECT_EQ(tenmark::defaultPrinter().toStdString(), "B");
  EXPECT_EQ(tenmark::initialDefaultPrinter().toStdString(), "A");
}

}  // namespace
