// The SIA verification with a stand-in verifier (sia.jar built from SiaDouble.java beside the
// test): its command line, the dialog's pages and summaries, the checked import and the
// refused drops.
#include <QMimeData>
#include <QPushButton>
#include <QTabWidget>
#include <QTextEdit>
#include <QUrl>

#include "platform/ui/qt/registry_settings.h"
#include "tender/signer/ui/application_texts.h"
#include "tender/signer/ui/file_hierarchy.h"
#include "tender/signer/ui/item_proxies.h"
#include "tender/signer/ui/sia_verify.h"
#include "tender/signer/ui/tests/views_test_support.h"

#include <filesystem>
#include <functional>

namespace {

// Covers all the dialog's pages in one answer. The errors come as A, B, C so that their order in
// the list can be told, and Brutto and Filename are treated differently on the Info page and in
// the returned information.
const char kGoodAnswer[] =
    "<SIA451><Info><Filename>x.01s</Filename><Brutto>1234.50</Brutto><Project>Bridge</Project></Info>"
    "<Changes><Chapter I='2' T='Earthworks'><Change L='12' I='4' T='Price' new='5.00'/></Chapter></Changes>"
    "<Errors><E L='1' I='1' T='A'/><E L='2' I='2' T='B'/><E L='3' I='3' T='C'/></Errors>"
    "<Warnings><W T='careful'/></Warnings></SIA451>";

// The same file name stands in both parts: the copy in heftung1 is the original to compare with,
// the one in heftung2 is the bid's copy that an import replaces.
std::string SiaKeyTable() {
  return views_test::KeyTable(
      "<structure><file><name>heftung1</name><file><name>lv.01s</name><dattyp>110</dattyp></file></file>"
      "<file><name>heftung2</name><file><name>lv.01s</name><dattyp>110</dattyp></file></file></structure>");
}

std::vector<std::string> TabLabels(QTabWidget* tabs) {
  std::vector<std::string> labels;
  for (int i = 0; i < tabs->count(); ++i) labels.push_back(tabs->tabText(i).toStdString());
  return labels;
}

// The verifier is replaced through the settings and steered through the environment: it writes its
// call to log and returns the content of answer. A test writes answer first, then starts the
// verification by RunDialog, a drop or startSIAVerify, and checks what the program made of it.
class Sia : public views_test::ViewsTest {
 protected:
  void SetUp() override {
    ViewsTest::SetUp();
    platform::ui::OpenRegistrySettings(QSettings::UserScope, tenmark::kSettingsOrganisation, tenmark::kSettingsProduct)
        ->setValue("siaMainClass", "SiaDouble");
    // Environment variables pass to the started process, so the double learns its files without
    // extra arguments, which would show up in the command line under test.
    setenv("SIA_DOUBLE_LOG", log.c_str(), 1);
    setenv("SIA_DOUBLE_ANSWER", answer.c_str(), 1);
    qem::testing::WriteWholeFile(changed, "changed SIA file");
  }
  void TearDown() override {
    // Includes SIA_DOUBLE_EXIT, which SetUp does not set: the test of failures does, and its last
    // value must not reach the next test.
    for (const char* name : {"SIA_DOUBLE_LOG", "SIA_DOUBLE_ANSWER", "SIA_DOUBLE_EXIT"}) unsetenv(name);
    ViewsTest::TearDown();
  }
  // Runs the dialog until its General page exists, hands it to look, then presses the button.
  int RunDialog(SIAInfo& info, const QByteArray& reference, const std::function<void(SIAVerifyDialog&)>& look,
                const char* button = "yes") {
    SIAVerifyDialog dialog(window.get(), &info, QString::fromStdString(changed), reference);
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
      // The pages are built after the verifier has ended, so until "General" is the first one
      // there is nothing to look at; an empty tab widget is ruled out before tabText(0) is read.
      if (!dialog.isVisible() || dialog.tabs()->count() == 0 || dialog.tabs()->tabText(0) != "General") return;
      // Stopped before look and the click, so that no further tick comes while they run.
      poll.stop();
      look(dialog);
      // The click comes last because it ends exec() below, whose result tells the button: "yes"
      // gives Accepted.
      dialog.findChild<QPushButton*>(button)->click();
    });
    poll.start(20);
    return dialog.exec();
  }
  std::string SummaryOf(SIAVerifyDialog& dialog) {
    const auto texts = dialog.tabs()->widget(0)->findChildren<QTextEdit*>();
    // The summary is the first of at least two text fields. With fewer the result is empty, which
    // matches none of the expected texts.
    return texts.size() >= 2 ? texts[0]->toPlainText().toStdString() : std::string();
  }

  std::string log = folder.File("sia.log");
  std::string answer = folder.File("answer.xml");
  std::string changed = folder.File("changed.01s");
};

TEST_F(Sia, AGoodAnswerShowsItsPagesAndTheInfoComesBack) {
  qem::testing::WriteWholeFile(answer, kGoodAnswer);
  SIAInfo info;
  // Kept outside the callback because the dialog, and with it workFolder(), is gone once RunDialog
  // returns.
  std::string workFolder;
  const int result = RunDialog(info, "reference bytes", [&](SIAVerifyDialog& dialog) {
    workFolder = dialog.workFolder().toStdString();
    EXPECT_EQ(TabLabels(dialog.tabs()), (std::vector<std::string>{"General", "Info", "Changes", "Errors", "Warnings"}));
    EXPECT_EQ(SummaryOf(dialog), "SIA-Verification : critical errors found.");
    EXPECT_TRUE(dialog.findChild<QPushButton*>("no")->isDefault()) << "errors: No is the answer at hand";
    EXPECT_FALSE(dialog.findChild<QPushButton*>("yes")->isDefault());
    auto* changes = dialog.tabs()->widget(2)->findChild<QTreeWidget*>("changes");
    ASSERT_TRUE(changes);
    ASSERT_EQ(changes->topLevelItemCount(), 1);
    EXPECT_EQ(changes->topLevelItem(0)->text(0).toStdString(), "Price[4]");
    EXPECT_EQ(changes->topLevelItem(0)->data(0, Qt::UserRole).toString().toStdString(),
              "Price[4]\n2  Earthworks\nLine : 12\nPosition : 4\nText   : Price\nafter : 5.00");
    auto* errors = dialog.tabs()->widget(3)->findChild<QTreeWidget*>("messages");
    ASSERT_TRUE(errors);
    ASSERT_EQ(errors->topLevelItemCount(), 3);
    EXPECT_EQ(errors->topLevelItem(0)->text(0).toStdString(), "C") << "reverse order";
    EXPECT_EQ(errors->topLevelItem(2)->text(0).toStdString(), "A");
    const QString infoText = dialog.tabs()->widget(1)->findChildren<QTextEdit*>().last()->toPlainText();
    // Filename is kept from the page but still returned in info, as the check after the dialog
    // shows.
    EXPECT_FALSE(infoText.contains("Filename")) << infoText.toStdString();
    EXPECT_TRUE(infoText.contains("Brutto : 1234.50")) << infoText.toStdString();
  });
  EXPECT_EQ(result, QDialog::Accepted);
  // The page shows the element's own name, Brutto, while the information stores the value under
  // "BruttoSum".
  EXPECT_EQ(info.value("BruttoSum").toStdString(), "1234.50");
  EXPECT_EQ(info.value("Filename").toStdString(), "x.01s");
  // The first line is the working directory, which has no slash at its end, so the last character
  // of workFolder is cut. The "-o" pair is there because reference bytes were given; compare the
  // test without them below.
  EXPECT_EQ(qem::testing::ReadFileOrEmpty(log),
            workFolder.substr(0, workFolder.size() - 1) + "\n-i\n" + workFolder + "test.01s\n-x\n" + workFolder +
                "test.xml\n-o\n" + workFolder + "test.org\n");
  EXPECT_FALSE(std::filesystem::exists(workFolder + "test.01s")) << "the dialog's files go with it";
}

TEST_F(Sia, FailuresEndInTheGeneralPage) {
  struct FailureCase {
    const char* answer;
    const char* exit;
    const char* summary;
  };
  // One row for each way to fail, in turn: a wrong root element, an exit code other than 0
  // although the answer is well formed, and XML that breaks off. The last row succeeds, as
  // warnings alone do not count as errors.
  const FailureCase cases[] = {
      {"<X/>", "0", "wrong SIAFile : X"},
      {"<SIA451/>", "3", "SIA-Verification was not possible."},
      {"<SIA451>", "0", "Errors reading xml-file : "},
      {"<SIA451><Info><P>v</P></Info><Warnings><W T='w'/></Warnings></SIA451>", "0", "SIA-Verification successful"},
  };
  for (const FailureCase& c : cases) {
    qem::testing::WriteWholeFile(answer, c.answer);
    setenv("SIA_DOUBLE_EXIT", c.exit, 1);
    SIAInfo info;
    RunDialog(info, QByteArray(), [&](SIAVerifyDialog& dialog) {
      // Searching backwards from position 0 is a test for the beginning of the text; the message
      // about unreadable XML goes on with details that are not compared.
      EXPECT_EQ(SummaryOf(dialog).rfind(c.summary, 0), 0u) << c.answer << ": " << SummaryOf(dialog);
      const bool success = std::string(c.summary) == "SIA-Verification successful";
      EXPECT_EQ(dialog.findChild<QPushButton*>("yes")->isDefault(), success) << c.answer;
    }, "no");
    EXPECT_EQ(qem::testing::ReadFileOrEmpty(log).find("-o"), std::string::npos) << "no reference, no -o";
  }
}

TEST_F(Sia, AnAcceptedImportStoresTheFileAndItsRowsAndDropsAreChecked) {
  qem::testing::WriteWholeFile(answer, "<SIA451><Info><Brutto>99.00</Brutto></Info></SIA451>");
  ASSERT_TRUE(Open(SiaKeyTable(), {{"heftung1/lv.01s", "tender copy"}, {"heftung2/lv.01s", "bid copy"}}));
  auto* item = Find(ContractView(), "lv.01s");
  ASSERT_TRUE(item);
  auto* sia = dynamic_cast<SiaItemProxy*>(item->proxy().get());
  ASSERT_TRUE(sia);
  QByteArray original;
  ASSERT_TRUE(sia->readOriginal(original));
  // The item belongs to heftung2, yet its original is the tender's copy from heftung1 and not its
  // own content.
  EXPECT_EQ(original.toStdString(), "tender copy");

  // Builds a drop the way a file manager delivers it, as local file URLs. The result is returned
  // by value, so it does not need the mime data after the call.
  const auto dropped = [&](std::vector<std::string> paths) {
    QMimeData data;
    QList<QUrl> urls;
    for (const auto& path : paths) urls << QUrl::fromLocalFile(QString::fromStdString(path));
    data.setUrls(urls);
    FileHierarchy files;
    files.fromMimeSource(&data);
    return files;
  };
  const std::string second = folder.File("second.01s");
  qem::testing::WriteWholeFile(second, "second");
  EXPECT_FALSE(sia->dropFiles(operation, dropped({changed, second}))) << "two files";
  sia->setEditMode(false);
  EXPECT_FALSE(sia->dropFiles(operation, dropped({changed}))) << "outside edit mode";
  sia->setEditMode(true);
  // Has to be checked before the accepted drop below, which does start the verifier and fills the
  // log.
  EXPECT_TRUE(qem::testing::ReadFileOrEmpty(log).empty()) << "refused drops start no verifier";

  QTimer yes;
  // dropFiles opens the dialog itself and blocks in it, so the test cannot use RunDialog. The
  // timer looks for the active modal dialog and presses "yes" when its result page is there.
  QObject::connect(&yes, &QTimer::timeout, [&] {
    auto* dialog = qobject_cast<SIAVerifyDialog*>(QApplication::activeModalWidget());
    if (dialog && dialog->tabs()->count() && dialog->tabs()->tabText(0) == "General")
      dialog->findChild<QPushButton*>("yes")->click();
  });
  yes.start(20);
  EXPECT_TRUE(sia->dropFiles(operation, dropped({changed})));
  QByteArray stored;
  // Read back from the package and not from the item, to show that the import really replaced the
  // "bid copy".
  ASSERT_TRUE(tenmark::TenMarkFile::instance().readFile(&operation, "heftung2/lv.01s", stored, false));
  EXPECT_EQ(stored.toStdString(), "changed SIA file");
  EXPECT_EQ(sia->information().value("BruttoSum").toStdString(), "99.00");
  ItemInfo rows;
  sia->fillInfo(operation, rows);
  // The answer holds one piece of information, Brutto, and so gives one row.
  ASSERT_EQ(rows.rows.size(), 1u);
}

TEST_F(Sia, TheBackgroundCheckFillsTheItemsInformation) {
  qem::testing::WriteWholeFile(answer, "<SIA451><Info><Brutto>10.00</Brutto><Lots>2</Lots></Info></SIA451>");
  ASSERT_TRUE(Open(SiaKeyTable(), {{"heftung1/lv.01s", "tender copy"}, {"heftung2/lv.01s", "bid copy"}}));
  auto* sia = dynamic_cast<SiaItemProxy*>(Find(ContractView(), "lv.01s")->proxy().get());
  ASSERT_TRUE(sia);
  startSIAVerify(operation, sia);
  // The call has returned while the check is still under way: "Info" holds a placeholder, and the
  // results arrive when events are processed below.
  EXPECT_EQ(sia->information().value("Info").toStdString(), "in process");
  ASSERT_TRUE(ProcessUntil([&] { return sia->information().contains("BruttoSum"); }));
  EXPECT_EQ(sia->information().value("Lots").toStdString(), "2");
  const std::string recorded = qem::testing::ReadFileOrEmpty(log);
  // Here the files carry the item's own name, lv.01s and lv.org, and "-o" comes before "-x",
  // whereas the dialog uses test.* and puts "-o" last.
  EXPECT_NE(recorded.find("lv.01s\n-o\n"), std::string::npos) << recorded;
  EXPECT_NE(recorded.find("lv.org\n-x\n"), std::string::npos) << recorded;
}

}  // namespace
