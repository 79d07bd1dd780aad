// Change packages applied to their source in the main window: the numbered names, the merged
// package read back with unzip, the log window and file, refused parameters and targets.
#include <QFileDialog>
#include <QLineEdit>
#include <QPlainTextEdit>

#include <deque>

#include "tender/signer/model/package/content_xml.h"
#include "tender/signer/ui/amendments.h"
#include "tender/signer/ui/tests/views_test_support.h"

namespace {

// Answers boxes and the log window by a button's object name, file dialogs with "file:<path>".
class AmendmentDialogs {
 public:
  // One answer is used per dialog, in the order the dialogs appear. The timer also fires in the
  // event loop of a modal dialog, so the object must exist before the call that opens the dialogs,
  // as that call blocks until they are answered.
  explicit AmendmentDialogs(std::deque<std::string> answers) : m_answers(std::move(answers)) {
    QObject::connect(&m_timer, &QTimer::timeout, [this] { answer(); });
    m_timer.start(10);
  }
  const std::vector<std::string>& boxes() const { return m_boxes; }
  const std::string& log() const { return m_log; }

 private:
  void answer() {
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    // Ticks without a visible modal dialog return before an answer is taken, which keeps the queue
    // in step with the dialogs.
    if (!dialog || !dialog->isVisible()) return;
    // Once the answers run out, "cancel" stands in: a file dialog is rejected, and another dialog
    // is closed by a button of that name or by reject, so an unexpected dialog does not block the
    // run.
    const std::string next = m_answers.empty() ? std::string("cancel") : m_answers.front();
    if (!m_answers.empty()) m_answers.pop_front();
    if (auto* files = qobject_cast<QFileDialog*>(dialog)) {
      // rfind with position 0 tests only the start of the string. An answer without the prefix is
      // used up all the same and rejects the dialog.
      if (next.rfind("file:", 0) != 0) {
        // done is protected in QFileDialog but public in QDialog, hence the cast; as a virtual
        // call it still reaches the file dialog's own version.
        static_cast<QDialog*>(files)->done(QDialog::Rejected);
        return;
      }
      const QString path = QString::fromStdString(next.substr(5));
      files->setDirectory(QFileInfo(path).absolutePath());
      files->selectFile(QFileInfo(path).fileName());
      // The target may not exist yet, so its full path is also typed into the name field of Qt's
      // own dialog.
      if (auto* edit = files->findChild<QLineEdit*>("fileNameEdit")) edit->setText(path);
      // Going through done rather than accept avoids the file dialog's own question about
      // overwriting, which would need an answer of its own.
      static_cast<QDialog*>(files)->done(QDialog::Accepted);
      return;
    }
    // Read before a button closes the window; a later dialog with a log field replaces the text.
    if (auto* text = dialog->findChild<QPlainTextEdit*>("logText"))
      m_log = text->toPlainText().toStdString();
    // Kept as object name, bar, text, so a test can check the kind of box by the part before the
    // bar.
    if (auto* box = qobject_cast<QMessageBox*>(dialog))
      m_boxes.push_back(box->objectName().toStdString() + "|" + box->text().toStdString());
    // Buttons are matched by object name and not by caption, so the answers do not depend on the
    // language. Without a match the dialog is rejected below.
    for (QAbstractButton* button : dialog->findChildren<QAbstractButton*>())
      if (button->objectName().toStdString() == next) {
        button->click();
        return;
      }
    dialog->reject();
  }

  std::deque<std::string> m_answers;
  QTimer m_timer;
  std::vector<std::string> m_boxes;
  std::string m_log;
};

// The tree holds one case for each rule of the merge: old.pdf is not in the change, shared.pdf and
// LV.D83 are in both, Angebot.D84 is a bid tied to LV.D83 by name_83, and mine.pdf lies in a
// placeholder folder.
std::string SourceTable(const std::string& version = "3", const std::string& lvId = "LV-7") {
  return views_test::KeyTable(
      "<common><version_nr>" + version + "</version_nr><lv_id>" + lvId +
      "</lv_id></common><structure>"
      "<file><name>heftung1</name><file><name>old.pdf</name></file><file><name>shared.pdf</name></"
      "file>"
      " <file><name>LV.D83</name><dattyp>1</dattyp></file>"
      " <file><name>Angebot.D84</name><dattyp>14</dattyp><name_83>LV.D83</name_83></file></file>"
      "<file><name>heftung2</name><file><name>Eigene</name><placeholder>true</placeholder>"
      "  <file><name>mine.pdf</name></file></file></file>"
      "</structure>");
}

// Carries change_nr where the source has version_nr. Compared with the source, new.pdf is added
// and old.pdf is absent; the bid and mine.pdf are absent too, yet the merge has to keep them.
std::string ChangeTable(const std::string& change, const std::string& lvId = "LV-7") {
  return views_test::KeyTable("<common><change_nr>" + change + "</change_nr><lv_id>" + lvId +
                              "</lv_id></common><structure>"
                              "<file><name>heftung1</name><file><name>shared.pdf</name></"
                              "file><file><name>new.pdf</name></file>"
                              " <file><name>LV.D83</name><dattyp>1</dattyp></file></file>"
                              "<file><name>heftung2</name><file><name>Eigene</"
                              "name><placeholder>true</placeholder></file></file>"
                              "</structure>");
}

class Amendments : public views_test::ViewsTest {
 protected:
  // The texts tell the packages apart: "request 3" here against "request 4" in the change shows
  // which one a merged entry came from.
  void MakeSource(const std::string& version = "3", const std::string& lvId = "LV-7") {
    views_test::MakePackage(source, SourceTable(version, lvId),
                            {{"heftung1/old.pdf", "old"},
                             {"heftung1/shared.pdf", "shared, first issue"},
                             {"heftung1/LV.D83", "request 3"},
                             {"heftung1/Angebot.D84", "my bid"},
                             {"heftung2/Eigene/mine.pdf", "bidder's file"}});
  }
  // Writes to the same path at each call, so a test can go through several parameters with one
  // file name.
  void MakeChange(const std::string& change = "4", const std::string& lvId = "LV-7") {
    views_test::MakePackage(changePackage, ChangeTable(change, lvId),
                            {{"heftung1/shared.pdf", "shared, second issue"},
                             {"heftung1/new.pdf", "new"},
                             {"heftung1/LV.D83", "request 4"}});
  }
  // unzip -p prints the bare bytes of the entry, so the result is checked without the program's
  // own package reader.
  std::string Entry(const std::string& zip, const std::string& name) {
    return qem::testing::RunCommand({"unzip", "-p", zip, name}).output;
  }

  // The names fit the numbering that AmendmentName parses: Tender4c is change 4, its source
  // Tender_3 and its result Tender_4. The inherited folder exists before these members are
  // initialized.
  std::string source = folder.File("Tender_3.tenmark");
  std::string changePackage = folder.File("Tender4c.tenmark");
  std::string result = folder.File("Tender_4.tenmark");
};

TEST_F(Amendments, NamesFollowTheNumbering) {
  // The source carries the number before the c less one: 12 gives Tender_11, while 1 gives plain
  // Tender without a number. No digits act like 0 for the source, hence Tender_-1, and leave the
  // number in the new name empty. A capital C, a missing extension or an empty stem is refused.
  const struct {
    const char* path;
    bool ok;
    const char* source;
    const char* next;
    const char* log;
  } cases[] = {
      {"/d/Tender1c.tenmark", true, "/d/Tender.tenmark", "/d/Tender_1.tenmark", "/d/Tender_1.log"},
      {"/d/Tender12c.tenmark", true, "/d/Tender_11.tenmark", "/d/Tender_12.tenmark",
       "/d/Tender_12.log"},
      {"/d/Tenderc.tenmark", true, "/d/Tender_-1.tenmark", "/d/Tender_.tenmark", "/d/Tender_.log"},
      {"/d/Tender1C.tenmark", false, "", "", ""},
      {"/d/Tender1c", false, "", "", ""},
      {".tenmark", false, "", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    tenmark::AmendmentName name;
    ASSERT_EQ(name.parse(c.path), c.ok);
    if (!c.ok) continue;
    EXPECT_EQ(name.sourcePath().toStdString(), c.source);
    EXPECT_EQ(name.newPath().toStdString(), c.next);
    EXPECT_EQ(name.logPath().toStdString(), c.log);
  }
}

TEST_F(Amendments, ChangeFourOnVersionThreeGivesTenderFour) {
  MakeSource();
  MakeChange();
  // Answers a question with yes, the file dialog with the target path and a last dialog with OK.
  // It has to stand before openFile, which runs these dialogs.
  AmendmentDialogs dialogs({"IDYES", "file:" + result, "IDOK"});
  ASSERT_TRUE(window->openFile(operation, QString::fromStdString(changePackage), false));
  // The merged result is now the open package, not the change package passed to openFile.
  EXPECT_EQ(tenmark::TenMarkFile::instance().archivePath().toStdString(), result);

  const std::string listing = ZipListing(result);
  // The change's table does not list old.pdf, so the merge drops it.
  EXPECT_EQ(listing.find("heftung1/old.pdf"), std::string::npos) << listing;
  EXPECT_EQ(Entry(result, "heftung1/shared.pdf"), "shared, second issue");
  EXPECT_EQ(Entry(result, "heftung1/new.pdf"), "new");
  EXPECT_EQ(Entry(result, "heftung1/LV.D83"), "request 4");
  EXPECT_EQ(Entry(result, "heftung1/Angebot.D84"), "my bid") << "the bid file stays";
  EXPECT_EQ(Entry(result, "heftung2/Eigene/mine.pdf"), "bidder's file") << "placeholder files stay";
  EXPECT_EQ(listing.find("rules.xml"), std::string::npos);

  tenmark::ContentXml merged;
  ASSERT_TRUE(merged.read(QString::fromStdString(Entry(result, "content.xml"))));
  // The change number 4 has become the version, and change_nr is empty, so the result reads as a
  // full package and not as a change.
  EXPECT_EQ(merged.version_nr.toStdString(), "4");
  EXPECT_TRUE(merged.change_nr.isEmpty());
  // Asserted first, because the lines below walk through these pointers.
  ASSERT_TRUE(merged.structure && merged.structure->findChild("heftung1"));
  const tenmark::ContentNode* bid =
      merged.structure->findChild("heftung1")->findChild("Angebot.D84");
  ASSERT_NE(bid, nullptr) << "the bid file takes the bill file's place in the tree";
  // The bid still refers to the bill by name, although the bill's content was replaced.
  EXPECT_EQ(bid->entry.name_83.toStdString(), "LV.D83");
  EXPECT_EQ(bid->entry.dattyp, 14);

  // The log shows the folder heftung1 under its title "Award documents", so the expected lines use
  // that title and not the package path.
  const std::string& log = dialogs.log();
  for (const char* line :
       {"Replace : Award documents/shared.pdf", "Adding : Award documents/new.pdf",
        "remove : Award documents/old.pdf", "version : 4", "version : 3"})
    EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
  // The log file lies beside the result, under the name that logPath gives for change 4.
  const std::string saved = qem::testing::ReadFileOrEmpty(folder.File("Tender_4.log"));
  EXPECT_NE(saved.find("Changes were successfully added and saved under " + result),
            std::string::npos)
      << saved;
  EXPECT_EQ(qem::testing::ReadFileOrEmpty(changePackage).empty(), false)
      << "the change package is only read";
}

TEST_F(Amendments, MismatchedParametersAndRefusedTargetsWriteNothing) {
  const struct {
    const char* what;
    // Version 3 takes only change 4: 3 is one too low and 5 one too high. The last case shows that
    // lv_id is compared with regard to case.
    std::string change, lvId;
  } mismatches[] = {
      {"change 3", "3", "LV-7"}, {"change 5", "5", "LV-7"}, {"lv_id in another case", "4", "lv-7"}};
  MakeSource();
  // Read before the runs, to prove at the end that choosing the source as target left its bytes
  // alone.
  const std::string sourceBytes = qem::testing::ReadFileOrEmpty(source);
  for (const auto& c : mismatches) {
    SCOPED_TRACE(c.what);
    MakeChange(c.change, c.lvId);
    // Made anew in each round, so log() and the answers belong to this round only.
    AmendmentDialogs dialogs({"IDYES", "file:" + result, "IDOK"});
    window->openFile(operation, QString::fromStdString(changePackage), false);
    EXPECT_NE(dialogs.log().find("Change parameters do not match the original file."),
              std::string::npos)
        << dialogs.log();
    EXPECT_FALSE(std::filesystem::exists(result));
  }

  SCOPED_TRACE("the source as target");
  MakeChange();
  {
    // The inner block ends this object before the next is made; two at once would both answer the
    // same dialogs.
    AmendmentDialogs dialogs({"IDYES", "file:" + source, "IDOK"});
    window->openFile(operation, QString::fromStdString(changePackage), false);
    ASSERT_FALSE(dialogs.boxes().empty());
    // Only the object name before the bar is tested, and back() takes the last box shown.
    EXPECT_EQ(dialogs.boxes().back().rfind("targetIsSource|", 0), 0u) << dialogs.boxes().back();
  }
  EXPECT_EQ(qem::testing::ReadFileOrEmpty(source), sourceBytes);

  SCOPED_TRACE("the change package loses its content.xml during the run");
  tenmark::TenMarkFile& file = tenmark::TenMarkFile::instance();
  QString error;
  // The content is read while the package is still whole. Only then is the file rebuilt without
  // content.xml, so applyAmendments starts with a valid change and finds the gap in the file
  // itself.
  ASSERT_TRUE(file.open(&operation, changePackage.c_str(), error)) << error.toStdString();
  QString text;
  ASSERT_TRUE(file.readContentXml(&operation, text));
  tenmark::ContentXml change;
  ASSERT_TRUE(change.read(text));
  const auto remade =
      qem::testing::RunCommand({"python3", MAKE_PACKAGE_SCRIPT, changePackage, "--no-content",
                                "heftung1/shared.pdf=x", "heftung1/new.pdf=y"});
  ASSERT_EQ(remade.exitCode, 0) << remade.output;
  AmendmentDialogs dialogs({"IDYES", "file:" + result, "IDOK"});
  EXPECT_FALSE(window->applyAmendments(operation, change));
  EXPECT_NE(dialogs.log().find("Modification file does not contain a <content.xml>."),
            std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(result)) << "no partial package";
  // The hidden .part file beside the target must not stay behind either.
  EXPECT_FALSE(std::filesystem::exists(folder.File(".Tender_4.tenmark.part")));
}

}  // namespace
