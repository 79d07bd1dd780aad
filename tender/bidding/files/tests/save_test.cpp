// Saving the bid: the three formats read back with equal prices, a target that cannot be
// written (protocol, old file kept), and a saving child killed at random (old or new bid,
// never a broken one).
#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/gaeb/daxml/gxml_document.h"
#include "platform/gaeb/file_kind.h"
#include "platform/gaeb/gaeb_model.h"
#include "platform/ui/qt/dialog_script.h"
#include "tender/bidding/calc/element_values.h"
#include "tender/bidding/files/bid_files.h"
#include "tender/bidding/files/file_host.h"
#include "tender/bidding/files/message_box.h"
#include "tender/bidding/files/safe_write.h"
#include "tender/bidding/files/tests/files_application.h"
#include "testing/command.h"
#include "testing/files.h"
#include "testing/killed_writer.h"

namespace tendrix {
namespace {

namespace fs = std::filesystem;

std::string saveData(const char* name) { return std::string(QEM_GAEB_TEST_DATA) + "/" + name; }

// The controller's part as the file operations see it, with a bare window.
class SaveHost final : public TX_FileHost {
 public:
  TX_FileState& fileState() override { return state; }
  QWidget* mainWindow() override {
    if (!window) window = std::make_unique<QWidget>();
    return window.get();
  }
  void releaseViews() override {}
  void rebuildViews() override {}
  void flushEdits() override { ++flushes; }
  void setCaption(const QString& bid, const QString& tender) override { caption = bid + " - " + tender; }
  BidderAddress settingsBidder() const override { return {}; }
  bool bidFileExpectedNew() const override { return false; }
  void commentsPermitted(bool) override {}

  TX_FileState state;
  std::unique_ptr<QWidget> window;  // made once the QApplication exists
  QString caption;
  int flushes = 0;
};

// The members are built before SetUp runs, host first, because files is constructed on it, and
// they are destroyed in reverse order. Every test starts with bid.x84 in the host's state and
// DaXml as its format.
class TendrixSave : public ::testing::Test {
 protected:
  void SetUp() override {
    // No widget exists yet at this point, since the host makes its window on first request; a
    // QWidget built before the application would abort the program.
    filesApplication();
    ASSERT_TRUE(host.state.document.Read(saveData("bid.x84")));
    host.state.bidFormat = GaebFormat::DaXml;
  }
  // The script is shared by the whole process, so steps left over from a failed test would
  // otherwise answer dialogs in the next one.
  void TearDown() override { platform::ui::DialogScript::Deactivate(); }

  SaveHost host;
  TX_BidFiles files{host};
  qem::testing::TempFolder folder{"tendrix_save"};
};

// Returns the stored text and not a number, so that a caller can compare the exact digits, such as
// 1.500.
std::string firstUnitPrice(platform::gaeb::GXML_GAEB& document) {
  return rawTextOf(document.Find("Award/BoQ/BoQBody/BoQCtgy/BoQBody/Itemlist/Item"), "UP");
}

TEST_F(TendrixSave, ThreeFormatsReadBackWithEqualPrices) {
  // Taken before the first save and used as the reference for all three rounds.
  const std::string price = firstUnitPrice(host.state.document);
  ASSERT_FALSE(price.empty());
  const struct {
    GaebFormat format;
    const char* name;
    const char* kind;
  } cases[] = {{GaebFormat::Gaeb90, "bid.d84", "GAEB90"},
               {GaebFormat::Gaeb2000, "bid.p84", "GAEB2000"},
               {GaebFormat::DaXml, "bid.x84", "GAEBDAXML"}};
  // The same document in memory is saved three times without being read again, so a save that
  // altered prices or totals would show up in a later round.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = folder.File(c.name);
    ASSERT_TRUE(files.save(QString::fromStdString(path), c.format));
    EXPECT_EQ(platform::gaeb::DetectFileKind(path), c.kind);
    // The prefix ends in a dot, so bid.d84 itself does not count, but a leftover such as
    // bid.d84.something would.
    EXPECT_EQ(qem::testing::FilesStartingWith(folder.path().string(), std::string(c.name) + "."), 0u);
    platform::gaeb::GXML_GAEB back;
    // The XML file is read directly. The two older formats go through the model and are
    // transferred to XML, so that the same element paths serve the checks below.
    if (c.format == GaebFormat::DaXml) {
      ASSERT_TRUE(back.Read(path));
      EXPECT_EQ(back.Find("GAEBInfo/ProgName")->Text(), "Tendrix");
      // Without a schema argument xmllint tests well-formedness, independently of the reader used
      // above.
      EXPECT_EQ(qem::testing::RunCommand({"xmllint", "--noout", path}).exitCode, 0);
    } else {
      platform::gaeb::GAEB_GAEB model;
      model.SetOption("enableGaeb90");
      ASSERT_TRUE(model.Read(path));
      ASSERT_TRUE(model.TransferToXml(back));
    }
    EXPECT_EQ(back.Find("Award/DP")->Text(), "84");
    // Compared as numbers, since a format may write a different count of decimals: 1.5 and 1.500
    // are equal here. The total below is compared as text.
    EXPECT_EQ(numberOf(back.Find("Award/BoQ/BoQBody/BoQCtgy/BoQBody/Itemlist/Item"), "UP"), std::stod(price));
    EXPECT_EQ(rawTextOf(back.Find("Award/BoQ/BoQInfo/Totals"), "Total"), "10283.75");
  }
}

TEST_F(TendrixSave, SavedBidOfATenderNamesTheBidPhaseInItsNamespace) {
  // A receiver that validates against the DA84 schema or sorts by namespace reads the root.
  for (const char* version : {"3.2", "3.3"}) {
    SCOPED_TRACE(version);
    // Replaces the bid loaded by SetUp with a tender, so the save has to change the phase itself.
    ASSERT_TRUE(host.state.document.Read(saveData("tender.x83")));
    // Setting the root's namespace by hand lets one data file stand for both versions. The save
    // must turn DA83/3.2 into DA84/3.2 and keep the version.
    host.state.document.Root().SetAttribute("xmlns", std::string("http://www.gaeb.de/GAEB_DA_XML/DA83/") + version);
    const std::string path = folder.File(std::string("bid") + version + ".x84");
    ASSERT_TRUE(files.save(QString::fromStdString(path), GaebFormat::DaXml));
    platform::gaeb::GXML_GAEB back;
    ASSERT_TRUE(back.Read(path));
    EXPECT_EQ(back.Root().AttributeText("xmlns"), std::string("http://www.gaeb.de/GAEB_DA_XML/DA84/") + version);
    EXPECT_EQ(back.Find("Award/DP")->Text(), "84");
  }
}

TEST_F(TendrixSave, UnwritableTargetShowsTheProtocolAndKeepsTheOldFile) {
  platform::ui::DialogScript::Activate(platform::ui::DialogScript({{"Protokoll", {}, "pushOk"}, {"Protokoll", {}, "pushOk"}}));
  // A folder in the target's place cannot be replaced by a file; a missing folder cannot hold one.
  const std::string occupied = folder.File("occupied.x84");
  // The inner folder makes the obstacle non-empty; that it survives shows the failed save cleared
  // nothing away.
  fs::create_directories(occupied + "/inside");
  EXPECT_FALSE(files.save(QString::fromStdString(occupied), GaebFormat::DaXml));
  EXPECT_TRUE(fs::is_directory(occupied + "/inside"));
  EXPECT_FALSE(files.save(QString::fromStdString(folder.File("missing/bid.d84")), GaebFormat::Gaeb90));
  // No step left and no failure recorded together mean that exactly the two expected dialogs
  // appeared.
  EXPECT_EQ(platform::ui::DialogScript::StepsLeft(), 0u) << "a protocol for each failure";
  EXPECT_TRUE(platform::ui::DialogScript::Failures().empty());
  EXPECT_EQ(qem::testing::FilesStartingWith(folder.path().string(), "occupied.x84."), 0u);
}

TEST_F(TendrixSave, KilledWhileSavingLeavesTheOldBidOrTheNew) {
  // 20,000 items: 40 categories of 500.
  const std::string bills = folder.File("bills");
  const auto made = qem::testing::RunCommand({"python3", QEM_MAKE_TENDER, bills, "40", "500", "--formats", "x84"});
  ASSERT_EQ(made.exitCode, 0) << made.output;
  const std::string source = bills + "/bid.x84";
  const std::string target = folder.File("target.x84");
  const std::string ready = folder.File("ready");
  platform::gaeb::GXML_GAEB original;
  ASSERT_TRUE(original.Read(source));
  const std::string oldPrice = firstUnitPrice(original);
  qem::testing::KillWhileWriting(
      std::string("\"") + QEM_SAVE_CHILD + "\" \"" + source + "\" \"" + target + "\"", ready, 12,
      std::chrono::milliseconds(400),
      [&](int round) {
        // The source is copied in the first round alone. Later rounds save over whatever the
        // previous kill left behind, so damage would carry on into them.
        if (round == 0) fs::copy_file(source, target, fs::copy_options::overwrite_existing);
      },
      [&](int) {
        platform::gaeb::GXML_GAEB back;
        ASSERT_TRUE(back.Read(target)) << "the bid is whole";
        const std::string price = firstUnitPrice(back);
        // The child alternates 1.5 and 2.5, which read back as 1.500 and 2.500. Another text would
        // mean a mixed or damaged file.
        EXPECT_TRUE(price == oldPrice || price == "1.500" || price == "2.500") << price;
        // A kill may leave one unfinished side file behind, but these must not pile up from round
        // to round.
        EXPECT_LE(qem::testing::FilesStartingWith(folder.path().string(), "target.x84."), 1u);
      });
}

TEST_F(TendrixSave, ProtocolDialogAnswersOkWithOneAndCloseWithZero) {
  platform::ui::DialogScript::Activate(
      platform::ui::DialogScript({{"Protokoll", {}, "pushOk"}, {"Protokoll", {}, "no such button"}}));
  // The constructor's argument is the name by which the script finds the dialog; the window title
  // is a different text.
  TX_MessageBox ok(host.mainWindow(), "Protokoll");
  EXPECT_EQ(ok.windowTitle(), QStringLiteral("Meldungen"));
  EXPECT_GE(ok.minimumWidth(), 600);
  // The byte \xe4 is ä in Latin-1 and, followed by a tag, invalid in UTF-8, so a wrong decoding
  // would fail the check below.
  EXPECT_EQ(ok.showText(QByteArray("<html><body><b>Auswertung: x</b><br>GAEB_FEHLER: \xe4</body></html>")), 1);
  EXPECT_TRUE(ok.text().contains(QStringLiteral("GAEB_FEHLER: ä"))) << "the text read as Latin-1";
  TX_MessageBox closed(host.mainWindow(), "Protokoll");
  // The second step names a button that does not exist, so the dialog ends without OK: the result
  // is 0 and the script records one failure.
  EXPECT_EQ(closed.showText(QStringLiteral("<html><body>x</body></html>")), 0);
  EXPECT_EQ(platform::ui::DialogScript::Failures().size(), 1u);
}

}  // namespace
}  // namespace tendrix
