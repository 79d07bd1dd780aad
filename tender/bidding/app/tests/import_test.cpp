// The import of a bid file into the open tender, through the controller on the offscreen
// platform with its boxes answered by a dialog script.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMainWindow>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/gaeb/daxml/gxml_document.h"
#include "platform/gaeb/model/element.h"
#include "platform/ui/qt/dialog_script.h"
#include "platform/ui/qt/message_pump.h"
#include "tender/bidding/app/tendrix.h"
#include "tender/bidding/calc/element_values.h"

namespace tendrix {
namespace {

using platform::ui::DialogScript;
using platform::ui::DialogStep;

std::string importData(const char* name) { return std::string(QEM_GAEB_TEST_DATA) + "/" + name; }

QApplication& importApplication() {
  static int argc = 1;
  static char name[] = "tendrix_import_tests";
  static char* argv[] = {name, nullptr};
  static std::unique_ptr<QApplication> app = [] {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    auto made = std::make_unique<QApplication>(argc, argv);
    EXPECT_TRUE(platform::ui::InstallQtMessagePump());
    return made;
  }();
  return *app;
}

class BidImport : public ::testing::Test {
 protected:
  void SetUp() override {
    importApplication();
    window = std::make_unique<QMainWindow>();
    controller = std::make_unique<TenDrix>();
    controller->setMainWindow(window.get(), false);
    controller->fileOperations().settings().bidder.name1 = QStringLiteral("Musterbau GmbH");
    // Opening the tender alone: its bidder data comes from the settings.
    DialogScript::Activate(DialogScript({{"bidderData", {}, "IDOK"}}));
    // A DA XML tender without its bid: false, although the tender is open.
    EXPECT_FALSE(controller->fileOperations().openFile({}, QString::fromStdString(importData("tender.x83"))));
    ASSERT_EQ(controller->fileState().tenderFormat, GaebFormat::DaXml);
    EXPECT_TRUE(DialogScript::Failures().empty());
  }
  void TearDown() override {
    DialogScript::Deactivate();
    controller.reset();
    window.reset();
  }

  std::vector<std::unique_ptr<platform::gaeb::GaebElement>> breakdown() const {
    std::vector<std::unique_ptr<platform::gaeb::GaebElement>> levels;
    auto* info = controller->fileState().document.Find("Award/BoQ/BoQInfo");
    for (auto* level = childOf(info, "BoQBkdn"); level; level = level->NextSibling()) levels.push_back(level->Clone());
    return levels;
  }

  std::unique_ptr<QMainWindow> window;
  std::unique_ptr<TenDrix> controller;
};

TEST_F(BidImport, EachFormatTakesThePricesOverAndAGaeb90BidKeepsTheBreakdown) {
  for (const char* bid : {"bid.x84", "bid.p84", "bid.d84"}) {
    SCOPED_TRACE(bid);
    const auto before = breakdown();
    ASSERT_FALSE(before.empty());
    // The open bid has changes: "Nein" to keeping them, then the protocol.
    DialogScript::Activate(DialogScript({{"keepEntries", {}, "IDNO"}, {"Protokoll", {}, "pushOk"}}));
    ASSERT_TRUE(controller->fileOperations().importD84(QString::fromStdString(importData(bid))));
    EXPECT_TRUE(DialogScript::Failures().empty());
    EXPECT_EQ(DialogScript::StepsLeft(), 0u);
    auto& document = controller->fileState().document;
    EXPECT_EQ(rawTextOf(document.Find("Award/BoQ/BoQInfo/Totals"), "Total"), "10283.75");
    EXPECT_TRUE(controller->fileState().modified);
    const auto after = breakdown();
    ASSERT_EQ(after.size(), before.size());
    for (std::size_t i = 0; i < after.size(); ++i) EXPECT_TRUE(after[i]->SameTree(*before[i])) << i;
    // The bid's own bidder data replaces the settings' copy.
    EXPECT_EQ(rawTextOf(document.Find("Award/CTR/Address"), "Name1"), "Pflasterbau Beispiel GmbH");
  }
}

TEST_F(BidImport, CancelledQuestionEndsWithoutAFileDialog) {
  // The two-button box has no Cancel: the script's rejection closes it as the window's close
  // button would, which leads to the three-button box; its Abbrechen ends the import.
  DialogScript::Activate(DialogScript({{"keepEntries", {}, "IDCANCEL"}, {"saveBid", {}, "IDCANCEL"}}));
  controller->fileState().modified = true;
  EXPECT_FALSE(controller->fileOperations().importD84(QString::fromStdString(importData("bid.x84"))));
  EXPECT_EQ(DialogScript::StepsLeft(), 0u);
}

TEST_F(BidImport, UnreadableBidLeavesTheDocument) {
  controller->fileState().modified = false;
  const std::string before = [&] {
    std::string text;
    controller->fileState().document.Serialize(text);
    return text;
  }();
  DialogScript::Activate(DialogScript({{"Protokoll", {}, "pushOk"}}));
  EXPECT_TRUE(controller->fileOperations().importD84(QString::fromStdString(importData("tender.x83") + ".missing")));
  std::string after;
  controller->fileState().document.Serialize(after);
  EXPECT_EQ(after, before);
  EXPECT_FALSE(controller->fileState().modified);
}

}  // namespace
}  // namespace tendrix
