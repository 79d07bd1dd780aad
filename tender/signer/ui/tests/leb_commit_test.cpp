// Committing sheets to the loopback service: the service's "6" lets the commit go on, every
// answer marks its sheet, and the package is written once, after the last answer.
#include <QCryptographicHash>

#include "tender/signer/service/lerf_soap_interface.h"
#include "tender/signer/service/tests/lerf_service_fixture.h"
#include "tender/signer/ui/tests/leb_test_support.h"

namespace {

using leb_test::LebTest;
using leb_test::Sheet;

// Drives one commit from the selection in the list to the saved package. The scripted service
// answers the update check and then three sheets, while a scripted dialog fills in the login. A
// slot on the answer signal hashes the package file each time, and comparing those hashes with one
// taken beforehand shows at which answer the file changed.
TEST_F(LebTest, CommittingThreeSheetsWritesThePackageOnceAfterTheLastAnswer) {
  lerf_test::LerfServiceFixture service("commit_three");
  service.setScript("checkUpdate fault ns:6 Kein neues Paket\nputLeb answer 101\nputLeb answer 102\nputLeb answer 103\n");
  const std::vector<Sheet> sheets = {{"1.leb", "One", "in process", "", "<leb>1</leb>"},
                                     {"2.leb", "Two", "in process", "", "<leb>2</leb>"},
                                     {"3.leb", "Three", "in process", "", "<leb>3</leb>"},
                                     {"4.leb", "Four", "new", "", "<leb>4</leb>"}};
  ASSERT_TRUE(OpenSheets(sheets, service.entryPoint().toStdString()));
  // The script must be active before the commit starts, because the login dialog opens on the way
  // and would otherwise wait for a user.
  platform::ui::DialogScript::Activate(platform::ui::DialogScript(
      {{"LoginDlg", {{"lineEditName", lerf_test::kUser}, {"lineEditPwd", lerf_test::kPassword}}, "buttonOk"}}));
  // Connected after the list, so each record sees the package as the list's handling left it.
  std::vector<QByteArray> packageAtAnswer;
  QObject::connect(window->lerfService(), &tenmark::LerfSoapInterface::putLebResponsed,
                   [&](QString&, QString&, void*&) {
                     packageAtAnswer.push_back(QCryptographicHash::hash(
                         QByteArray::fromStdString(qem::testing::ReadWholeFile(package)), QCryptographicHash::Sha256));
                   });
  // Taken after the sheets are opened and before the commit, so the hash covers the file exactly
  // as the commit finds it.
  const QByteArray original =
      QCryptographicHash::hash(QByteArray::fromStdString(qem::testing::ReadWholeFile(package)), QCryptographicHash::Sha256);
  // The fourth sheet is selected too, but its status is "new", so it has to be left out: three
  // answers arrive and it keeps its status.
  for (const char* name : {"1.leb", "2.leb", "3.leb", "4.leb"}) SheetItem(name)->setSelected(true);
  ContractView()->commitSelectedLebs();
  ASSERT_TRUE(ProcessUntil([&] { return packageAtAnswer.size() == 3; }));
  EXPECT_EQ(packageAtAnswer[0], original);
  EXPECT_EQ(packageAtAnswer[1], original);
  EXPECT_NE(packageAtAnswer[2], original) << "written after the third answer";
  for (const auto& [name, number] : {std::pair{"1.leb", "101"}, {"2.leb", "102"}, {"3.leb", "103"}}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(SheetItem(name)->text(1).toStdString(), "committed");
    EXPECT_EQ(SheetItem(name)->text(2).toStdString(), number);
  }
  EXPECT_EQ(SheetItem("4.leb")->proxy()->entry().status.toStdString(), "new");
  // Read from the package file, not from the list, so it proves that the number was saved.
  const std::string content = SavedEntry(package, "content.xml");
  EXPECT_NE(content.find("<number>103</number>"), std::string::npos) << content;
  const auto requests = service.requests();
  // One request comes before checkUpdate, which is at index 1 and already carries a session; the
  // remaining three match the three sheets.
  ASSERT_EQ(requests.size(), 5u);
  EXPECT_EQ(requests[1], "checkUpdate\tsession-1\tIMP_7");
  EXPECT_EQ(service.recorded("leb-2.bin"), "<leb>2</leb>");
}

}  // namespace
