// A newer package from the loopback service: the update box, the download beside the package,
// the contract documents carried over, and the import ids refused as file names.
#include <QDomDocument>

#include "tender/signer/service/tests/lerf_service_fixture.h"
#include "tender/signer/ui/tests/leb_test_support.h"

namespace {

using leb_test::LebTest;
using leb_test::Sheet;
using platform::ui::DialogStep;

// One step of a dialog script: the dialog's name, the values for its fields, and the button to
// press. The tests below put it first, since the service asks for the login before it answers.
DialogStep ServiceLogin() {
  return {"LoginDlg", {{"lineEditName", lerf_test::kUser}, {"lineEditPwd", lerf_test::kPassword}}, "buttonOk"};
}

// The sheets of a key table's heftung2 element: name, caption, status and number of each.
std::vector<std::string> ContractSheets(const std::string& contentXml) {
  // Text that does not parse leaves the document empty, and the result is then an empty list and
  // no error.
  QDomDocument document;
  document.setContent(QByteArray::fromStdString(contentXml));
  const QDomElement structure = document.documentElement().firstChildElement("structure");
  std::vector<std::string> sheets;
  for (QDomElement folder = structure.firstChildElement("file"); !folder.isNull();
       folder = folder.nextSiblingElement("file")) {
    // Looks at direct children on both levels: other folders are passed over, and files in
    // subfolders of heftung2 are not listed.
    if (folder.firstChildElement("name").text() != "heftung2") continue;
    for (QDomElement file = folder.firstChildElement("file"); !file.isNull(); file = file.nextSiblingElement("file"))
      sheets.push_back((file.firstChildElement("name").text() + "|" + file.firstChildElement("printed_string").text() +
                        "|" + file.firstChildElement("status").text() + "|" + file.firstChildElement("number").text())
                           .toStdString());
  }
  return sheets;
}

// Both packages have a heftung2/1.leb and a catalogue with different contents, so the result shows
// which side won: heftung2 must come from the user's package, heftung1 from the service's. The
// import id in the scripted answer also names the downloaded file.
TEST_F(LebTest, NewPackageFromTheServiceTakesOverTheContractDocuments) {
  lerf_test::LerfServiceFixture service("update");
  service.setScript("checkUpdate answer NEW_42\n");
  // The service's package: a heftung2 of its own and a new award document.
  const std::vector<Sheet> fresh = {{"1.leb", "Fresh", "new", "", "<leb>fresh</leb>"}};
  views_test::MakePackage(service.package(), leb_test::SheetKeyTable(service.entryPoint().toStdString(), fresh, "NEW_42"),
                          {{"heftung1/award.pdf", "new award"}, {"heftung2/1.leb", "<leb>fresh</leb>"},
                           {"heftung2/kat.x31", "new catalogue"}});
  // The control byte in the second sheet shows that entries are carried over byte for byte and not
  // as cleaned-up text.
  const std::vector<Sheet> mine = {{"1.leb", "Mine", "in process", "", "<leb>my work</leb>"},
                                   {"2.leb", "Second", "committed", "77", "<leb>second\x01</leb>"}};
  ASSERT_TRUE(OpenSheets(mine, service.entryPoint().toStdString()));
  // Read before the update starts, as the state the merged key table is compared with.
  const std::string oldContent = SavedEntry(package, "content.xml");
  // The script must be active before updatePackage, since its steps answer the dialogs in this
  // order: login, the update box accepted, the last dialog cancelled. After that cancel the merged
  // package stays under the download's name.
  platform::ui::DialogScript::Activate(platform::ui::DialogScript({ServiceLogin(), {"updateInfo", {}, "IDOK"},
                                                                   {"", {}, "IDCANCEL"}}));
  window->updatePackage();
  const std::string downloaded = folder.File("NEW_42.tenmark");
  ASSERT_TRUE(ProcessUntil([&] {
    return platform::ui::DialogScript::StepsLeft() == 0 && tenmark::TenMarkFile::instance().archivePath().endsWith("NEW_42.tenmark");
  }));
  // A second wait, because the new path can already be in place while the operation still runs;
  // the files are read once the record is cleared.
  ASSERT_TRUE(ProcessUntil([&] { return !window->currentOperation(); }));
  EXPECT_FALSE(std::filesystem::exists(downloaded + ".part"));
  for (const char* entry : {"heftung2/1.leb", "heftung2/2.leb", "heftung2/kat.x31"})
    EXPECT_EQ(SavedEntry(downloaded, entry), SavedEntry(package, entry)) << entry;
  EXPECT_EQ(SavedEntry(downloaded, "heftung1/award.pdf"), "new award");
  EXPECT_EQ(ContractSheets(SavedEntry(downloaded, "content.xml")), ContractSheets(oldContent));
  // Two empty lists would be equal as well, so the number shows that there was something to
  // compare.
  EXPECT_EQ(ContractSheets(oldContent).size(), 3u);
}

// The same update, but the save dialog gets a name of its own. The merged content must be in that
// file, and the downloaded one must be gone.
TEST_F(LebTest, MergedPackageSavedUnderAnotherNameRemovesTheDownload) {
  lerf_test::LerfServiceFixture service("update_save_as");
  service.setScript("checkUpdate answer NEW_43\n");
  views_test::MakePackage(service.package(),
                          leb_test::SheetKeyTable(service.entryPoint().toStdString(), {}, "NEW_43"),
                          {{"heftung1/award.pdf", "new award"}, {"heftung2/kat.x31", "new catalogue"}});
  ASSERT_TRUE(OpenSheets({{"1.leb", "Mine", "in process", "", "<leb>my work</leb>"}}, service.entryPoint().toStdString()));
  const std::string merged = folder.File("Merged.tenmark");
  platform::ui::DialogScript::Activate(platform::ui::DialogScript(
      {ServiceLogin(), {"updateInfo", {}, "IDOK"}, {"getSaveFileName", {{"fileNameEdit", merged}}, "IDOK"}}));
  window->updatePackage();
  // Three conditions have to hold together: all dialogs answered, the operation over, and the open
  // package the renamed one. One of them alone could be true too early.
  ASSERT_TRUE(ProcessUntil([&] {
    return platform::ui::DialogScript::StepsLeft() == 0 && !window->currentOperation() &&
           tenmark::TenMarkFile::instance().archivePath().endsWith("Merged.tenmark");
  }));
  EXPECT_FALSE(std::filesystem::exists(folder.File("NEW_43.tenmark"))) << "the download gives way to the saved name";
  EXPECT_EQ(SavedEntry(merged, "heftung2/1.leb"), "<leb>my work</leb>");
  EXPECT_EQ(SavedEntry(merged, "heftung1/award.pdf"), "new award");
}

// The id becomes a file name beside the package, so ../x, which leads out of the folder, and a b,
// which has a blank, must both be turned down before a download starts.
TEST_F(LebTest, ImportIdsThatAreNoPlainFileNamesAreRefused) {
  lerf_test::LerfServiceFixture service("refused_ids");
  service.setScript("checkUpdate answer ../x\ncheckUpdate answer a b\n");
  ASSERT_TRUE(OpenSheets({{"1.leb", "One", "new", "", "<leb/>"}}, service.entryPoint().toStdString()));
  platform::ui::DialogScript::Activate(platform::ui::DialogScript({ServiceLogin(), {"", {}, "IDOK"}, {"", {}, "IDOK"}}));
  // The login is asked for once. Of the three steps the first update uses two, login and refusal
  // box, which leaves 1; the second uses the remaining box, which leaves 0.
  for (std::size_t left : {1u, 0u}) {
    window->updatePackage();
    ASSERT_TRUE(ProcessUntil([&] { return platform::ui::DialogScript::StepsLeft() == left; }));
  }
  QApplication::processEvents();
  const auto requests = service.requests();
  // A download would follow the check it belongs to, so with a checkUpdate as the last request
  // none came after the second answer.
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests.back().rfind("checkUpdate", 0), 0u) << "nothing was downloaded";
  // Looks through the package folder for a partial download, which would carry this ending.
  for (const auto& entry : std::filesystem::directory_iterator(folder.path()))
    EXPECT_EQ(entry.path().string().find(".tenmark.part"), std::string::npos) << entry.path();
}

}  // namespace
